#pragma once

#include "RadioCheck.h"
#include "RadioSettings.h"

#include <QWidget>
#include <optional>

class HamlibModels;
class MessageLabel;
class ModelFilter;
class QComboBox;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTableView;
class RadioTester;
class ServerStatus;

// The radio the server owns: the simulated transceiver, a radio from hamlib's list of models
// with its serial port, speed, control lines and CI-V address, or a rigctld by host and port;
// the poll interval; and the Test button, which reads the radio with the settings on screen.
// A model is chosen only by an explicit choice of its row (a click, Space or Enter on it, or
// Enter in the filter when one row is left); filtering, scrolling and moving through the list
// leave the choice alone.
class RadioPage : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RadioPage)

public:
    // server: what the Test button asks whether the server holds the port; serverProgram:
    // civ-commander, which runs the check.
    RadioPage(const ServerStatus& server, const QString& serverProgram, QWidget* parent = nullptr);
    ~RadioPage() override;

    // The settings on screen.
    RadioSettings settings() const;
    // Shows settings.
    void setSettings(const RadioSettings& settings);
    // What keeps the settings on screen from being used; empty when nothing does.
    QString problem() const;
    // Checks settings as the Test button does, with its result shown below it; false when a
    // check runs already. tested() follows.
    bool check(const RadioSettings& settings);

signals:
    // The user changed a setting.
    void edited();
    // A check has ended with this result.
    void tested(const RadioCheck::Result& result);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Choice { Simulated, Hamlib, Rigctld };

    QWidget* buildRadioChoice();
    QWidget* buildConnection();
    QWidget* buildSerialPage();
    QWidget* buildTest();
    QWidget* buildNetworkPage();
    void connectEdits();
    void changed();
    Choice choice() const;
    void chooseRow(const QModelIndex& index);
    void chooseModel(int number);
    void showModel(int number);
    void showConnection();
    void fillSpeeds(int slowest, int fastest, int keep);
    void fillPorts();
    void showDevice();
    void showHandshake();
    QString serialDevice() const;
    QString networkDevice() const;
    void setNetworkDevice(const QString& device);
    void test();
    void showResult(const RadioCheck::Result& result);

    const ServerStatus& m_server;
    RadioTester* m_tester = nullptr;
    HamlibModels* m_models = nullptr;
    ModelFilter* m_filter = nullptr;
    QRadioButton* m_simulated = nullptr;
    QRadioButton* m_hamlib = nullptr;
    QRadioButton* m_rigctld = nullptr;
    QLineEdit* m_find = nullptr;
    QTableView* m_modelView = nullptr;
    MessageLabel* m_chosen = nullptr;
    QStackedWidget* m_connection = nullptr;
    QComboBox* m_port = nullptr;
    MessageLabel* m_device = nullptr;
    QComboBox* m_speed = nullptr;
    QComboBox* m_dtr = nullptr;
    QComboBox* m_rts = nullptr;
    QComboBox* m_handshake = nullptr;
    QSpinBox* m_civAddress = nullptr;
    QLineEdit* m_host = nullptr;
    QSpinBox* m_networkPort = nullptr;
    QSpinBox* m_poll = nullptr;
    QPushButton* m_test = nullptr;
    MessageLabel* m_result = nullptr;
    int m_model = 0;               // the hamlib model chosen, also while filtered out
    std::optional<quint32> m_seed; // kept as loaded: the window does not show it
    bool m_loading = false;        // settings are being shown, not edited
};
