#pragma once

#include "RigctlSettings.h"

#include <QWidget>

class MessageLabel;
class QCheckBox;
class QLineEdit;
class QSpinBox;
class ServerStatus;

// The radio shared with the station's other programs (WSJT-X, fldigi, loggers) through
// hamlib's network protocol, which the server serves: on or off, the address and port, with a
// warning for an address beyond this computer and for a port that something else holds; and
// what the running server says of it, with the programs connected.
class SharingPage : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SharingPage)

public:
    // server: whose listener and clients are shown.
    explicit SharingPage(const ServerStatus& server, QWidget* parent = nullptr);

    // The settings on screen.
    RigctlSettings settings() const;
    // Shows settings.
    void setSettings(const RigctlSettings& settings);
    // What keeps the settings on screen from being saved; empty when nothing does.
    QString problem() const;

signals:
    // The user changed a setting.
    void edited();

private:
    void changed();
    void showServer();
    void showWarnings();
    QString portTaken() const;

    const ServerStatus& m_server;
    QCheckBox* m_enabled = nullptr;
    QLineEdit* m_address = nullptr;
    QSpinBox* m_port = nullptr;
    MessageLabel* m_warning = nullptr;
    MessageLabel* m_state = nullptr;
    MessageLabel* m_clients = nullptr;
    bool m_loading = false; // settings are being shown, not edited
};
