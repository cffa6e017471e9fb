#pragma once

#include "Sequence.h"

#include <QList>
#include <QMap>
#include <QStringList>
#include <QWidget>

class QGroupBox;
class MessageLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// The sixteen command sequences behind Vandrel's macro buttons: a table of names, functions
// and steps, and an editor for the chosen one whose steps the server's own parser checks as
// they are typed, with its message at the bad line. "Run" runs the steps on screen now.
class SequencePage : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SequencePage)

public:
    explicit SequencePage(QWidget* parent = nullptr);

    // Shows sequences 0 to 15 as stored; problems[i] names what of sequence i could not be
    // read, which Save writes anew.
    void load(const QList<Sequence>& sequences, const QList<QStringList>& problems);
    // The sequences that differ from what was loaded or saved last, by index.
    QMap<int, Sequence> changed() const;
    // What keeps the sequences from being saved, as "button 4, line 2: ..."; it shows that
    // sequence. Empty when nothing does.
    QString problem();
    // What is on screen has been stored.
    void markSaved();

signals:
    // The user changed a sequence.
    void edited();

private:
    QWidget* buildEditor();
    void show(int index);
    void editText(QString Sequence::*field, const QString& text);
    void editSteps();
    // Shows an edit of the sequence in the editor.
    void takeEdit();
    void showRow(int index);
    void markBadLine();
    QString problemOf(int index) const;
    void run();

    QTableWidget* m_table = nullptr;
    QGroupBox* m_editor = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_function = nullptr;
    QPlainTextEdit* m_steps = nullptr;
    MessageLabel* m_problem = nullptr;
    QPushButton* m_run = nullptr;
    MessageLabel* m_runResult = nullptr;
    QList<Sequence> m_stored;
    QList<Sequence> m_sequences;
    QStringList m_stepTexts; // the steps as typed, blank lines included
    QList<QStringList> m_readProblems;
    int m_index = -1;       // the sequence in the editor
    bool m_showing = false; // the editor is being filled, not edited
};
