#pragma once

#include "ConfigFile.h"
#include "RadioSettings.h"

#include <QStringList>
#include <QWidget>

class MessageLabel;
class QDialogButtonBox;
class QPushButton;
class QTabWidget;
class RadioPage;
class SequencePage;
class ServerStatus;

// The settings window of the rig-control server: its radio (written to the config file, which
// the running server then takes without a restart) and its sixteen command sequences (written
// to the registry, where Vandrel's macro buttons read them), with the server's status below.
class SettingsWindow : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsWindow)

public:
    // serverProgram: civ-commander, which tests radios and which the start button starts.
    explicit SettingsWindow(const QString& serverProgram, QWidget* parent = nullptr);
    ~SettingsWindow() override;

    // Saves what changed; false, with the reason shown, when nothing could be saved.
    bool save();
    // Something on screen differs from what is stored.
    bool isModified() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void loadRadio();
    void loadSequences();
    bool radioModified() const;
    void applyRadio();
    void showModified();

    ServerStatus* m_status = nullptr;
    QTabWidget* m_tabs = nullptr;
    RadioPage* m_radio = nullptr;
    SequencePage* m_sequences = nullptr;
    MessageLabel* m_message = nullptr;
    QPushButton* m_save = nullptr;
    ConfigFile m_config;
    RadioSettings m_savedRadio;
    QStringList m_configProblems; // lines of the file that the server refuses
};
