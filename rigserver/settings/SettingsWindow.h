#pragma once

#include "ConfigFile.h"
#include "RadioCheck.h"
#include "RadioSettings.h"
#include "RigctlSettings.h"

#include <QStringList>
#include <QWidget>
#include <optional>

class MessageLabel;
class QPushButton;
class QTabWidget;
class RadioPage;
class SequencePage;
class ServerStatus;
class SharingPage;

// The settings window of the rig-control server: its radio and the sharing of the radio with
// other programs through hamlib's network protocol (written to the config file, which the
// running server then takes without a restart) and its sixteen command sequences (written to
// the registry, where Vandrel's macro buttons read them), with the server's status below.
// Works from the keyboard: mnemonics, Ctrl+S saves, Escape closes.
class SettingsWindow : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsWindow)

public:
    // serverProgram: civ-commander, which tests radios and which the start button starts.
    explicit SettingsWindow(const QString& serverProgram, QWidget* parent = nullptr);
    ~SettingsWindow() override;

    // Saves what changed: the sequences at once; another radio once the Test's check of it
    // has answered, or, when it does not, if the user wants it all the same, and then the
    // running server switches to it, and takes the sharing settings. False, with the reason shown,
    // when saving could not begin; otherwise the radio's part may still be under way (isSaving()).
    bool save();
    // A save waits for the radio's check or for the server's switch.
    bool isSaving() const { return m_saving; }
    // Something on screen differs from what is stored.
    bool isModified() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void fitToScreen();
    void loadConfig();
    void loadSequences();
    bool configModified() const;
    bool needsCheck(const RadioSettings& radio) const;
    void takeCheck(const RadioCheck::Result& result);
    bool askSaveAnyway(const RadioCheck::Result& result);
    void writeConfig(const RadioSettings& radio, const std::optional<RadioCheck::Result>& failed);
    void finishSave(bool ok, const QString& text);
    void onEdited();
    void showModified();

    ServerStatus* m_status = nullptr;
    QTabWidget* m_tabs = nullptr;
    RadioPage* m_radio = nullptr;
    SequencePage* m_sequences = nullptr;
    SharingPage* m_sharing = nullptr;
    MessageLabel* m_message = nullptr;
    QPushButton* m_save = nullptr;
    ConfigFile m_config;
    RadioSettings m_savedRadio;
    RigctlSettings m_savedSharing;
    QStringList m_configProblems;           // lines of the file that the server refuses
    std::optional<RadioSettings> m_checked; // the radio whose check a save waits for
    bool m_saving = false;
    bool m_closeAfterSave = false;
    bool m_outcomeShown = false; // the message line tells how the last save went
};
