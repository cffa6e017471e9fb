#include "SettingsWindow.h"

#include "AsyncControlRequest.h"
#include "CommanderError.h"
#include "MessageLabel.h"
#include "RadioPage.h"
#include "RegistryStore.h"
#include "SequencePage.h"
#include "SequenceStore.h"
#include "ServerStatus.h"
#include "StatusArea.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace
{
// A switch waits for the old radio to close, which a silent radio can delay.
constexpr int kReloadTimeoutMs = 30000;
} // namespace

SettingsWindow::SettingsWindow(const QString& serverProgram, QWidget* parent)
    : QWidget(parent), m_status(new ServerStatus(1000, this)), m_tabs(new QTabWidget),
      m_radio(new RadioPage(*m_status, serverProgram)), m_sequences(new SequencePage),
      m_message(new MessageLabel("message")), m_config(CommanderOptions::defaultConfigPath())
{
    setWindowTitle(QStringLiteral("CI-V Commander settings[*]"));
    m_tabs->addTab(m_radio, QStringLiteral("&Radio"));
    m_tabs->addTab(m_sequences, QStringLiteral("Command se&quences"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Close);
    m_save = buttons->button(QDialogButtonBox::Save);
    m_save->setObjectName(QStringLiteral("save"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs, 1);
    layout->addWidget(new StatusArea(*m_status, serverProgram));
    layout->addWidget(m_message);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsWindow::save);
    connect(buttons, &QDialogButtonBox::rejected, this, &QWidget::close);
    connect(m_radio, &RadioPage::edited, this, &SettingsWindow::showModified);
    connect(m_sequences, &SequencePage::edited, this, &SettingsWindow::showModified);
    loadRadio();
    loadSequences();
    showModified();
}

SettingsWindow::~SettingsWindow() = default;

void SettingsWindow::loadRadio()
{
    try {
        m_radio->setSettings(m_config.read(&m_configProblems).radio);
    } catch (const CommanderError& error) {
        m_message->showOutcome(false, error.message());
    }
    // What the page makes of the file counts as saved, also where it leaves out what the radio
    // cannot use.
    m_savedRadio = m_radio->settings();
    if (!m_configProblems.isEmpty())
        m_message->showOutcome(
            false, QStringLiteral("The server refuses lines of %1: %2. Save "
                                  "sets them aside as comments.")
                       .arg(m_config.path(), m_configProblems.join(QStringLiteral("; "))));
}

void SettingsWindow::loadSequences()
{
    QList<Sequence> sequences;
    QList<QStringList> problems(SequenceStore::count);
    try {
        const SequenceStore store(RegistryStore::currentUser());
        for (int index = 0; index < SequenceStore::count; ++index)
            sequences.append(store.read(index, &problems[index]));
    } catch (const CommanderError& error) {
        m_message->showOutcome(false, QStringLiteral("The command sequences cannot be read: ") +
                                          error.message());
        m_sequences->setEnabled(false);
        return;
    }
    m_sequences->load(sequences, problems);
}

bool SettingsWindow::save()
{
    const QString radioProblem = m_radio->problem();
    const QString sequenceProblem = radioProblem.isEmpty() ? m_sequences->problem() : QString();
    if (!radioProblem.isEmpty() || !sequenceProblem.isEmpty()) {
        m_tabs->setCurrentWidget(radioProblem.isEmpty() ? static_cast<QWidget*>(m_sequences)
                                                        : m_radio);
        m_message->showOutcome(false,
                               QStringLiteral("Not saved: ") + radioProblem + sequenceProblem);
        return false;
    }
    const bool radio = radioModified();
    try {
        if (const QMap<int, Sequence> changed = m_sequences->changed(); !changed.isEmpty()) {
            SequenceStore(RegistryStore::currentUser()).write(changed);
            m_sequences->markSaved();
        }
        if (radio) {
            m_config.write(m_radio->settings());
            m_savedRadio = m_radio->settings();
            m_configProblems.clear();
        }
    } catch (const CommanderError& error) {
        m_message->showOutcome(false, QStringLiteral("Not saved: ") + error.message());
        showModified();
        return false;
    }
    showModified();
    if (radio)
        applyRadio();
    else
        m_message->showOutcome(true, QStringLiteral("Saved."));
    return true;
}

void SettingsWindow::applyRadio()
{
    if (!m_status->current().running) {
        m_message->showOutcome(
            true, QStringLiteral("Saved. The server takes this radio when it starts."));
        return;
    }
    m_message->showNote(QStringLiteral("Saved. The server is switching to the radio ..."));
    AsyncControlRequest::send(
        {QStringLiteral("reload")}, kReloadTimeoutMs, this,
        [this](const ControlClient::Answer& answer) {
            m_status->refresh();
            const QString text =
                QString(answer.text).replace(QLatin1Char('\n'), QStringLiteral("; "));
            m_message->showOutcome(answer.ok,
                                   (answer.ok ? QStringLiteral("Saved. The server answers: ")
                                              : QStringLiteral("Saved, but the server keeps "
                                                               "its radio: ")) +
                                       text);
        });
}

bool SettingsWindow::radioModified() const
{
    return m_radio->settings() != m_savedRadio || !m_configProblems.isEmpty();
}

bool SettingsWindow::isModified() const
{
    return radioModified() || !m_sequences->changed().isEmpty();
}

void SettingsWindow::showModified()
{
    m_save->setEnabled(isModified());
    setWindowModified(isModified());
}

void SettingsWindow::closeEvent(QCloseEvent* event)
{
    if (isModified() &&
        QMessageBox::question(this, windowTitle(),
                              QStringLiteral("Close without saving the changes?")) !=
            QMessageBox::Yes) {
        event->ignore();
        return;
    }
    event->accept();
}
