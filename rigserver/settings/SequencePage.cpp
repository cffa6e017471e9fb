/*
 * Lets the user edit a fixed set of sequences, with a table that lists them and an editor below it
 * for the selected row. An edit goes into the working copies at m_index, then refreshes that table
 * row and the problem marks, and edited() is emitted. load() sets the state that changes are
 * measured against, changed() gives the sequences to write, and markSaved() makes the working
 * copies the new baseline. The lists of sequences, step texts and read problems run in parallel,
 * indexed by table row.
 */
#include "SequencePage.h"

#include "AsyncControlRequest.h"
#include "CompactTable.h"
#include "MessageLabel.h"
#include "SequenceStore.h"
#include "StepLines.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

namespace
{
// The order is that of the table from left to right. kColumns counts the columns and so has to
// stay last.
enum Column { kName, kFunction, kSteps, kCheck, kColumns };
constexpr int kRunTimeoutMs = 15000;
constexpr int kShortestTable = 4; // rows
const QColor kBad(0xc0, 0, 0);

// Returns an empty string when the text can be encoded; otherwise a message that starts with the
// field's name and quotes what cannot.
QString lacking(const char* field, const QString& text)
{
    const QString missing = SequenceStore::unencodable(text);
    if (missing.isEmpty())
        return QString();
    return QStringLiteral("%1: \"%2\" is not in Windows-1252, the code page Vandrel reads; "
                          "please use other characters")
        .arg(QLatin1String(field), missing);
}
} // namespace

SequencePage::SequencePage(QWidget* parent) : QWidget(parent)
{
    m_table = new CompactTable<QTableWidget>(kShortestTable, SequenceStore::count, kColumns);
    m_table->setObjectName(QStringLiteral("sequences"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Function"),
                                        QStringLiteral("Steps"), QStringLiteral("Check")});
    m_table->horizontalHeader()->setSectionResizeMode(kSteps, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(kCheck, QHeaderView::Stretch);
    m_table->setColumnWidth(kName, 110);
    m_table->setColumnWidth(kFunction, 160);
    for (int index = 0; index < SequenceStore::count; ++index) {
        auto* header = new QTableWidgetItem(QString::number(index + 1));
        header->setToolTip(
            QStringLiteral("Vandrel's button %1, sequence index %2").arg(index + 1).arg(index));
        m_table->setVerticalHeaderItem(index, header);
        // showRow() writes through item() without a null test, so the cells must have their items
        // before load() runs.
        for (int column = 0; column < kColumns; ++column)
            m_table->setItem(index, column, new QTableWidgetItem);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table, 1);
    layout->addWidget(buildEditor());
    connect(m_table, &QTableWidget::currentCellChanged, this, [this](int row) { show(row); });
    // Gives the lists their full length with blank sequences, so the page can be used before real
    // ones are loaded. It comes after the connection and the editor, because load() selects a row
    // and fills the editor's fields.
    load(QList<Sequence>(SequenceStore::count), QList<QStringList>(SequenceStore::count));
}

QWidget* SequencePage::buildEditor()
{
    m_editor = new QGroupBox;
    auto* form = new QFormLayout(m_editor);
    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("name"));
    m_name->setPlaceholderText(QStringLiteral("the button's caption, such as FT8 20m"));
    m_function = new QLineEdit;
    m_function->setObjectName(QStringLiteral("function"));
    m_function->setPlaceholderText(QStringLiteral("the button's tooltip"));
    m_steps = new QPlainTextEdit;
    m_steps->setObjectName(QStringLiteral("steps"));
    m_steps->setPlaceholderText(
        QStringLiteral("one step per line:\nF 14074000        (or set_freq: tune, in hertz)\n"
                       "M USB 3000        (or set_mode: mode and passband in hertz, 0 normal, "
                       "none unchanged)"));
    m_steps->setTabChangesFocus(true);
    m_steps->setMaximumHeight(8 * m_steps->fontMetrics().lineSpacing());
    m_problem = new MessageLabel("problem");
    m_run = new QPushButton(QStringLiteral("R&un now"));
    m_run->setObjectName(QStringLiteral("run"));
    m_runResult = new MessageLabel("runResult");
    auto* runRow = new QHBoxLayout;
    runRow->addWidget(m_run);
    runRow->addWidget(m_runResult, 1);
    form->addRow(QStringLiteral("&Name:"), m_name);
    form->addRow(QStringLiteral("&Function:"), m_function);
    form->addRow(QStringLiteral("S&teps:"), m_steps);
    form->addRow(m_problem);
    form->addRow(runRow);
    // These signals also fire when show() fills the fields from code; m_showing tells the two
    // cases apart.
    connect(m_name, &QLineEdit::textChanged, this,
            [this](const QString& text) { editText(&Sequence::name, text); });
    connect(m_function, &QLineEdit::textChanged, this,
            [this](const QString& text) { editText(&Sequence::function, text); });
    connect(m_steps, &QPlainTextEdit::textChanged, this, &SequencePage::editSteps);
    connect(m_run, &QPushButton::clicked, this, &SequencePage::run);
    return m_editor;
}

// Replaces the working copies and the baseline, dropping edits not yet saved. Both lists must hold
// at least SequenceStore::count entries, as they are indexed up to that count.
void SequencePage::load(const QList<Sequence>& sequences, const QList<QStringList>& problems)
{
    m_stored = sequences;
    m_sequences = sequences;
    m_readProblems = problems;
    m_stepTexts.clear();
    for (int index = 0; index < SequenceStore::count; ++index) {
        // The text has to be in place before showRow(), which checks the steps through
        // m_stepTexts.
        m_stepTexts.append(StepLines::text(sequences[index].steps));
        showRow(index);
    }
    // Forgetting the row makes show() refill the editor even if row 0 was shown before. Selecting
    // the cell emits nothing when it is current already, hence the direct call; if the signal did
    // come, that call returns at once.
    m_index = -1;
    m_table->setCurrentCell(0, 0);
    show(0);
}

QMap<int, Sequence> SequencePage::changed() const
{
    QMap<int, Sequence> changed;
    for (int index = 0; index < SequenceStore::count; ++index) {
        // A sequence that had problems when read counts as changed even without an edit, so that
        // saving writes it anew.
        if (m_sequences[index] != m_stored[index] || !m_readProblems[index].isEmpty())
            changed.insert(index, m_sequences[index]);
    }
    return changed;
}

QString SequencePage::problem()
{
    for (int index = 0; index < SequenceStore::count; ++index) {
        if (const QString problem = problemOf(index); !problem.isEmpty()) {
            m_table->setCurrentCell(index, kCheck);
            return QStringLiteral("button %1, %2").arg(index + 1).arg(problem);
        }
    }
    return QString();
}

// To be called once the changes are stored: from then on changed() is empty until the next edit.
// The rows are redrawn because their Check column may still show read problems.
void SequencePage::markSaved()
{
    m_stored = m_sequences;
    m_readProblems = QList<QStringList>(SequenceStore::count);
    for (int index = 0; index < SequenceStore::count; ++index)
        showRow(index);
}

// Ignores a negative row, which the table reports when no cell is current, and the row already
// shown, so moving between columns does not reset the cursor or clear the run result.
void SequencePage::show(int index)
{
    if (index < 0 || index == m_index)
        return;
    m_index = index;
    // Without this flag, filling the fields would run the edit handlers, and edited() would be
    // emitted for a mere change of row.
    m_showing = true;
    m_editor->setTitle(QStringLiteral("Button %1 (sequence index %2)").arg(index + 1).arg(index));
    m_name->setText(m_sequences[index].name);
    m_function->setText(m_sequences[index].function);
    m_steps->setPlainText(m_stepTexts[index]);
    m_runResult->clear();
    m_showing = false;
    markBadLine();
}

// Serves both single-line fields: the member pointer says which string of the current sequence
// takes the text.
void SequencePage::editText(QString Sequence::*field, const QString& text)
{
    if (m_showing)
        return;
    m_sequences[m_index].*field = text;
    takeEdit();
}

void SequencePage::editSteps()
{
    if (m_showing)
        return;
    // The text is kept as typed beside the parsed steps. Returning to the row restores it
    // unchanged, and the line numbers of problems refer to it.
    m_stepTexts[m_index] = m_steps->toPlainText();
    m_sequences[m_index].steps = StepLines::steps(m_stepTexts[m_index]);
    takeEdit();
}

void SequencePage::takeEdit()
{
    showRow(m_index);
    markBadLine();
    emit edited();
}

void SequencePage::showRow(int index)
{
    const Sequence& sequence = m_sequences[index];
    m_table->item(index, kName)->setText(sequence.name);
    m_table->item(index, kFunction)->setText(sequence.function);
    m_table->item(index, kSteps)->setText(sequence.steps.join(QStringLiteral("; ")));
    QString check = problemOf(index);
    const bool bad = !check.isEmpty();
    // A problem in the present content takes precedence over what was found on reading. The latter
    // is shown in the normal colour, since it does not keep the sequence from being saved.
    if (!bad && !m_readProblems[index].isEmpty())
        check = m_readProblems[index].join(QStringLiteral("; ")) +
                QStringLiteral("; Save writes it anew");
    QTableWidgetItem* item = m_table->item(index, kCheck);
    item->setText(check);
    // A tooltip would guess rich text, and the check quotes the steps as written.
    item->setToolTip(check.isEmpty() ? QString() : Qt::convertFromPlainText(check));
    // An empty brush returns the cell to its default colour after a problem is mended.
    item->setForeground(bad ? QBrush(kBad) : QBrush());
}

// The editor shows the first problem of the sequence and marks the step line it is in.
void SequencePage::markBadLine()
{
    m_problem->showOutcome(false, problemOf(m_index));
    QList<QTextEdit::ExtraSelection> marks;
    if (const StepLines::Problem bad = StepLines::check(m_stepTexts[m_index]); bad.line > 0) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(m_steps->document()->findBlockByNumber(bad.line - 1));
        mark.format.setBackground(QColor(0xff, 0xd0, 0xd0));
        // The cursor has no selection of its own; this property extends the background over the
        // whole width of the line.
        mark.format.setProperty(QTextFormat::FullWidthSelection, true);
        mark.format.setToolTip(bad.message);
        marks.append(mark);
    }
    m_steps->setExtraSelections(marks);
}

// Checks the name, then the function, then the steps, and returns the first problem found, or an
// empty string. The table, the editor, problem() and run() all rely on it, so they agree on what
// is wrong.
QString SequencePage::problemOf(int index) const
{
    const Sequence& sequence = m_sequences[index];
    if (const QString problem = lacking("name", sequence.name); !problem.isEmpty())
        return problem;
    if (const QString problem = lacking("function", sequence.function); !problem.isEmpty())
        return problem;
    const StepLines::Problem bad = StepLines::check(m_stepTexts[index]);
    return bad.line > 0 ? QStringLiteral("line %1: %2").arg(bad.line).arg(bad.message) : QString();
}

// Sends the steps as they stand in the editor, saved or not. A problem in the name or function
// stops the run too, although neither is sent.
void SequencePage::run()
{
    if (const QString problem = problemOf(m_index); !problem.isEmpty()) {
        m_runResult->showOutcome(false, QStringLiteral("Not run: ") + problem);
        return;
    }
    if (m_sequences[m_index].steps.isEmpty()) {
        m_runResult->showOutcome(false, QStringLiteral("Not run: there are no steps."));
        return;
    }
    m_runResult->showNote(QStringLiteral("Running ..."));
    // The request carries the word "steps" followed by one word per step. The answer arrives later
    // in the callback, which replaces the "Running ..." note with the outcome.
    AsyncControlRequest::send(
        QStringList{QStringLiteral("steps")} + m_sequences[m_index].steps, kRunTimeoutMs, this,
        [this](const ControlClient::Answer& answer) {
            m_runResult->showOutcome(answer.ok,
                                     answer.ok ? QStringLiteral("Ran on the radio.") : answer.text);
        });
}
