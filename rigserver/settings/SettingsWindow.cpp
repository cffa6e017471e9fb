/*
 * Ties three settings pages and a status area into one window and carries their edits to storage.
 * save() checks the pages, writes changed sequences, and then either writes the config file at
 * once or waits for a test of the radio, whose result takeCheck() picks up. writeConfig() stores
 * the file and asks the server to reload, and finishSave() ends the save with its outcome. So a
 * save can outlast the call that began it: m_saving bars a second one meanwhile, and a close asked
 * for in that time is put off until the end.
 */
#include "SettingsWindow.h"

#include "AsyncControlRequest.h"
#include "CommanderError.h"
#include "MessageLabel.h"
#include "RadioPage.h"
#include "RegistryStore.h"
#include "SequencePage.h"
#include "SequenceStore.h"
#include "ServerStatus.h"
#include "SharingPage.h"
#include "StatusArea.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

namespace
{
// A switch waits for the old radio to close, which a silent radio can delay.
constexpr int kReloadTimeoutMs = 30000;
const char* const kTitle = "CI-V Commander settings";
// The order must match the addTab() calls in the constructor, because save() passes these values
// to setCurrentIndex().
enum Tab { kRadioTab, kSequenceTab, kSharingTab };
// Room left for a window manager's frame and title bar.
constexpr QSize kFrame(16, 48);

// A page that scrolls where the window is too small for it, so that no control is out of reach.
QScrollArea* scrolled(QWidget* page)
{
    auto* area = new QScrollArea;
    area->setWidget(page);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    return area;
}

// The settings that decide whether the radio answers: not the poll interval, nor the seed.
RadioSettings reached(RadioSettings radio)
{
    // Both fields are set to fixed values, so that two radios which differ only in them compare
    // equal.
    radio.pollMs = RadioSettings{}.pollMs;
    radio.seed.reset();
    return radio;
}
} // namespace

// Two pages take *m_status while they are built, so m_status must stay declared before them in the
// class: members are initialised in the order of their declaration.
SettingsWindow::SettingsWindow(const QString& serverProgram, QWidget* parent)
    : QWidget(parent), m_status(new ServerStatus(1000, this)), m_tabs(new QTabWidget),
      m_radio(new RadioPage(*m_status, serverProgram)), m_sequences(new SequencePage),
      m_sharing(new SharingPage(*m_status)), m_message(new MessageLabel("message")),
      m_config(CommanderOptions::defaultConfigPath())
{
    // Qt shows the "[*]" as a mark of unsaved changes while setWindowModified(true) holds, and
    // hides it otherwise.
    setWindowTitle(QLatin1String(kTitle) + QStringLiteral("[*]"));
    m_tabs->addTab(scrolled(m_radio), QStringLiteral("&Radio"));
    m_tabs->addTab(scrolled(m_sequences), QStringLiteral("Command se&quences"));
    m_tabs->addTab(scrolled(m_sharing), QStringLiteral("Net&work sharing"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Close);
    m_save = buttons->button(QDialogButtonBox::Save);
    m_save->setObjectName(QStringLiteral("save"));
    m_save->setText(QStringLiteral("&Save"));
    m_save->setToolTip(
        QStringLiteral("Save (%1)")
            .arg(QKeySequence(QKeySequence::Save).toString(QKeySequence::NativeText)));
    buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("close"));
    auto* status = new StatusArea(*m_status, serverProgram);
    // The pages and the message line are made without a parent. The scroll areas, the tabs and
    // this layout adopt them, so they are deleted with the window.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs, 1);
    layout->addWidget(status);
    layout->addWidget(m_message);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsWindow::save);
    connect(buttons, &QDialogButtonBox::rejected, this, &QWidget::close);
    connect(new QShortcut(QKeySequence::Save, this), &QShortcut::activated, this,
            &SettingsWindow::save);
    connect(new QShortcut(Qt::Key_Escape, this), &QShortcut::activated, this, &QWidget::close);
    connect(m_radio, &RadioPage::edited, this, &SettingsWindow::onEdited);
    connect(m_radio, &RadioPage::tested, this, &SettingsWindow::takeCheck);
    connect(m_sequences, &SequencePage::edited, this, &SettingsWindow::onEdited);
    connect(m_sharing, &SharingPage::edited, this, &SettingsWindow::onEdited);
    connect(status, &StatusArea::startFailed, this, [this](const QString& why) {
        m_message->showOutcome(false, QStringLiteral("The server did not start: ") + why);
    });
    // Both loads come before showModified(), which compares the pages with what the loads recorded
    // as saved.
    loadConfig();
    loadSequences();
    showModified();
    fitToScreen();
}

SettingsWindow::~SettingsWindow() = default;

void SettingsWindow::fitToScreen()
{
    // A scroll area asks for little room: the window opens as large as its pages would like,
    // within the screen.
    QSize pages;
    QSize areas;
    for (int tab = 0; tab < m_tabs->count(); ++tab) {
        const auto* area = qobject_cast<const QScrollArea*>(m_tabs->widget(tab));
        pages = pages.expandedTo(area->widget()->sizeHint());
        areas = areas.expandedTo(area->sizeHint());
    }
    // The window grows by what the largest page wants beyond its scroll area, never by less than
    // nothing. With a hint of 450x420, pages of 900x700 and areas of 400x300, it wants 950x820; a
    // screen of 1366x768 leaves 1350x720 after the frame, so it opens at 950x720.
    const QSize wanted = sizeHint() + (pages - areas).expandedTo(QSize(0, 0));
    resize(wanted.boundedTo(screen()->availableGeometry().size() - kFrame));
}

void SettingsWindow::loadConfig()
{
    try {
        const CommanderOptions options = m_config.read(&m_configProblems);
        m_radio->setSettings(options.radio);
        m_sharing->setSettings(options.rigctl);
    } catch (const CommanderError& error) {
        m_message->showOutcome(false, error.message());
    }
    // What the pages make of the file counts as saved, also where they leave out what the radio
    // cannot use.
    m_savedRadio = m_radio->settings();
    // Read back from the page instead of from the file, so that configModified() compares like
    // with like: the page trims the address, for one.
    m_savedSharing = m_sharing->settings();
    if (!m_configProblems.isEmpty())
        m_message->showOutcome(
            false, QStringLiteral("The server refuses lines of %1: %2. Save "
                                  "sets them aside as comments.")
                       .arg(m_config.path(), m_configProblems.join(QStringLiteral("; "))));
}

void SettingsWindow::loadSequences()
{
    QList<Sequence> sequences;
    // One list for each sequence, made beforehand because read() is handed a pointer to the entry
    // at its index.
    QList<QStringList> problems(SequenceStore::count);
    try {
        const SequenceStore store(RegistryStore::currentUser());
        for (int index = 0; index < SequenceStore::count; ++index)
            sequences.append(store.read(index, &problems[index]));
    } catch (const CommanderError& error) {
        m_message->showOutcome(false, QStringLiteral("The command sequences cannot be read: ") +
                                          error.message());
        // An error in any one read drops the sequences already read: the page gets the full set,
        // or none and is disabled.
        m_sequences->setEnabled(false);
        return;
    }
    m_sequences->load(sequences, problems);
}

// Nothing is written until every page is free of problems and a needed test has started. The
// sequences are then stored at once and stay stored even if the radio is refused later.
bool SettingsWindow::save()
{
    if (m_saving)
        return false;
    m_outcomeShown = false;
    // All three problem() calls run while the array is built; the loop then reports the first
    // problem in tab order and brings its tab to the front.
    const std::pair<Tab, QString> problems[] = {{kRadioTab, m_radio->problem()},
                                                {kSequenceTab, m_sequences->problem()},
                                                {kSharingTab, m_sharing->problem()}};
    for (const auto& [tab, problem] : problems) {
        if (problem.isEmpty())
            continue;
        m_tabs->setCurrentIndex(tab);
        finishSave(false, QStringLiteral("Not saved: ") + problem);
        return false;
    }
    // This one copy is what gets tested, kept in m_checked and written, so the radio stored is the
    // radio tested.
    const RadioSettings radio = m_radio->settings();
    const bool check = needsCheck(radio);
    // The check runs where the Test button's would; one at a time.
    if (check && !m_radio->check(radio)) {
        finishSave(false, QStringLiteral("Not saved: a test of the radio is running; save "
                                         "again when it has ended."));
        return false;
    }
    // Stays false when only sequences changed. The save then ends within this call, with no reload
    // of the server.
    m_saving = configModified();
    try {
        if (const QMap<int, Sequence> changed = m_sequences->changed(); !changed.isEmpty()) {
            SequenceStore(RegistryStore::currentUser()).write(changed);
            // Marked right after the write, so that a radio refused later leaves only the radio as
            // unsaved, and the next save does not write the sequences again.
            m_sequences->markSaved();
        }
    } catch (const CommanderError& error) {
        // A test started above may still be running. m_checked is not set yet, so takeCheck() will
        // pass over its result.
        m_saving = false;
        finishSave(false, QStringLiteral("Not saved: ") + error.message());
        return false;
    }
    if (check) {
        // A filled m_checked tells takeCheck() that the coming result belongs to this save. It is
        // set after check() has returned, so the result must arrive later through the event loop;
        // one delivered inside check() would be ignored and the save would never end.
        m_checked = radio;
        m_message->showNote(QStringLiteral("Testing the radio before it is saved ..."));
        showModified();
    } else if (m_saving) {
        writeConfig(radio, std::nullopt);
    } else {
        finishSave(true, QStringLiteral("Saved."));
    }
    return true;
}

bool SettingsWindow::needsCheck(const RadioSettings& radio) const
{
    // Only a Hamlib radio is tested, and only when something that decides its answering has
    // changed. A new poll interval alone makes both sides equal and is written without a test.
    return radio.kind == RadioSettings::Kind::Hamlib && reached(radio) != reached(m_savedRadio);
}

void SettingsWindow::takeCheck(const RadioCheck::Result& result)
{
    if (!m_checked)
        return; // the Test button's
    // Emptied before the question below runs its own event loop, so that one save takes exactly
    // one result.
    const RadioSettings radio = *std::exchange(m_checked, std::nullopt);
    if (result.ok) {
        writeConfig(radio, std::nullopt);
    } else if (askSaveAnyway(result)) {
        // The failed result goes along so that the final message does not report plain success.
        writeConfig(radio, result);
    } else {
        finishSave(false, QStringLiteral("The radio is not saved: the test says: ") + result.text);
    }
}

bool SettingsWindow::askSaveAnyway(const RadioCheck::Result& result)
{
    // Both texts go into one arg() call: with two calls, a "%2" inside the test's text would be
    // replaced as well.
    QMessageBox box(
        QMessageBox::Warning, QLatin1String(kTitle),
        QStringLiteral("The test of this radio says: %1\n\nSave it all the same? %2")
            .arg(result.text, m_status->current().running
                                  ? QStringLiteral("The server switches to it at once and has no "
                                                   "radio until it answers.")
                                  : QStringLiteral("The server takes it when it starts, and has "
                                                   "no radio until it answers.")),
        QMessageBox::NoButton, this);
    // The test's text may hold characters such as "<", which Qt could otherwise take for rich
    // text.
    box.setTextFormat(Qt::PlainText);
    QPushButton* anyway = box.addButton(QStringLiteral("Save an&yway"), QMessageBox::AcceptRole);
    QPushButton* keep = box.addButton(QStringLiteral("&Don't save"), QMessageBox::RejectRole);
    // Enter and Escape both lead to not saving; storing a silent radio takes a deliberate choice.
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    box.exec();
    return box.clickedButton() == anyway;
}

void SettingsWindow::writeConfig(const RadioSettings& radio,
                                 const std::optional<RadioCheck::Result>& failed)
{
    m_saving = true;
    const RigctlSettings sharing = m_sharing->settings();
    CommanderOptions stored;
    try {
        stored = m_config.write(radio, sharing);
    } catch (const CommanderError& error) {
        // The saved copies are still the old ones here, so the edits go on counting as unsaved and
        // can be tried again.
        finishSave(false, QStringLiteral("Not saved: ") + error.message());
        return;
    }
    // What another program wrote to the file meanwhile, in settings left alone here, stays;
    // the page shows what is stored now.
    if (stored.radio != radio)
        m_radio->setSettings(stored.radio);
    // std::exchange stores the page's radio as the saved one and returns the former, so the
    // comparison and the update happen in one step. It must follow the setSettings() above to see
    // what the file holds now.
    const bool newRadio = m_radio->settings() != std::exchange(m_savedRadio, m_radio->settings());
    m_savedSharing = sharing;
    // The refused lines are now comments in the file. Left in the list, they would keep the window
    // modified for ever.
    m_configProblems.clear();
    // A radio saved although it does not answer is never told as a success.
    const QString silent =
        failed ? QStringLiteral("Saved, but the radio does not answer (%1)").arg(failed->text)
               : QString();
    // Asked whatever the last status said: a server too slow to answer it, or one started
    // since, runs all the same.
    m_message->showNote(newRadio ? QStringLiteral("Saved. The server is switching to the radio ...")
                                 : QStringLiteral("Saved. The server takes the settings ..."));
    showModified();
    AsyncControlRequest::send(
        {QStringLiteral("reload")}, kReloadTimeoutMs, this,
        [this, silent, sharing, newRadio](const ControlClient::Answer& answer) {
            // Lets the status area follow the switch without waiting for the next tick of its
            // timer.
            m_status->refresh();
            // The server's line about the protocol: its address, or why it does not serve.
            const QString rigctl = answer.text.section(QStringLiteral("\nrigctl: "), 1, 1)
                                       .section(QLatin1Char('\n'), 0, 0);
            // Off by the server's command line, which the answer notes, is no failure.
            const bool unserved = sharing.enabled &&
                                  rigctl.startsWith(QLatin1String("not serving: ")) &&
                                  rigctl != QLatin1String("not serving: off");
            const QString text =
                QString(answer.text).replace(QLatin1Char('\n'), QStringLiteral("; "));
            // An absent server is known only by the exact wording of this text. The branches below
            // go by the first match: absence comes before refusal, because settings saved for a
            // server that is not running are no failure in themselves.
            const bool absent = answer.text == ControlClient::unreachableText(true, QString());
            if (absent && silent.isEmpty())
                finishSave(true, newRadio ? QStringLiteral("Saved. The server takes this radio "
                                                           "when it starts.")
                                          : QStringLiteral("Saved. The server takes the settings "
                                                           "when it starts."));
            else if (absent)
                finishSave(false, silent + QStringLiteral("; the server takes it when it starts."));
            else if (!answer.ok)
                finishSave(false, QStringLiteral("Saved, but the server keeps its radio: ") + text);
            else if (!silent.isEmpty())
                finishSave(false,
                           silent + QStringLiteral("; the server has switched to it: ") + text);
            else if (unserved)
                finishSave(false, QStringLiteral("Saved, but other programs cannot reach the "
                                                 "radio; the server answers: ") +
                                      text);
            else
                finishSave(true, QStringLiteral("Saved. The server answers: ") + text);
        });
}

// Every save that was begun ends here, whether it succeeded, failed or was declined.
void SettingsWindow::finishSave(bool ok, const QString& text)
{
    // Must come before close() below, or closeEvent() would see a save under way and put the
    // closing off again.
    m_saving = false;
    m_message->showOutcome(ok, text);
    m_outcomeShown = true;
    showModified();
    // The wish to close is dropped in any case, but the window closes only if nothing is left
    // unsaved. After a failed save it stays open with its message.
    if (std::exchange(m_closeAfterSave, false) && !isModified())
        close();
}

bool SettingsWindow::configModified() const
{
    // Refused lines count as a change, so that Save is available to set them aside even when no
    // page was touched.
    return m_radio->settings() != m_savedRadio || m_sharing->settings() != m_savedSharing ||
           !m_configProblems.isEmpty();
}

bool SettingsWindow::isModified() const
{
    return configModified() || !m_sequences->changed().isEmpty();
}

// Only the outcome of a save is cleared by an edit. Progress notes and the messages from loading
// do not set m_outcomeShown, so they stay.
void SettingsWindow::onEdited()
{
    // What the last save said is about what was on screen then.
    if (std::exchange(m_outcomeShown, false) && !m_saving)
        m_message->clear();
    showModified();
}

void SettingsWindow::showModified()
{
    // Disabled during a save even if there are new edits; finishSave() calls this again to enable
    // it.
    m_save->setEnabled(isModified() && !m_saving);
    setWindowModified(isModified());
}

void SettingsWindow::closeEvent(QCloseEvent* event)
{
    // Refused by default, so each path that may close the window has to accept the event itself.
    event->ignore();
    if (m_saving) {
        m_closeAfterSave = true; // when the save has ended
        return;
    }
    if (!isModified()) {
        event->accept();
        return;
    }
    QMessageBox box(QMessageBox::Question, QLatin1String(kTitle),
                    QStringLiteral("Save the changes before closing?"),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    const int answer = box.exec();
    if (answer == QMessageBox::Discard) {
        event->accept();
    } else if (answer == QMessageBox::Save && save()) {
        // save() has returned true, so it either goes on in the background, and finishSave()
        // closes the window later, or it has ended already. In the second case finishSave() ran
        // before m_closeAfterSave could be set, so the event is accepted here.
        if (m_saving)
            m_closeAfterSave = true;
        else if (!isModified())
            event->accept();
    }
}
