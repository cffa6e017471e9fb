#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

// Watches for modal message boxes while it lives: records each box as it finds it open, then
// closes it with OK, or with the button an answer names. Works from inside the box's own event
// loop, as a user would.
class MessageBoxCloser : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MessageBoxCloser)

public:
    struct Box {
        QString text;
        Qt::TextFormat format = Qt::AutoText;
        int openBoxes = 0;   // message boxes open at that moment, this one included
        QStringList buttons; // the texts of its buttons, mnemonics left out
    };

    MessageBoxCloser();

    // Runs once, inside the first box's loop, before that box is closed.
    void setWhileFirstOpen(std::function<void()> action) { m_whileFirstOpen = std::move(action); }
    // Closes each box with the button of this text (mnemonic left out) where it has one.
    void setAnswer(const QString& button) { m_answer = button; }
    // The boxes found so far, oldest first.
    const QList<Box>& boxes() const { return m_boxes; }

private:
    void poll();

    QTimer m_timer;
    QList<Box> m_boxes;
    std::function<void()> m_whileFirstOpen;
    QString m_answer;
};
