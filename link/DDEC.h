#pragma once

#include "CHThreadTimer.h"
#include "DdeClientConv.h"
#include "DdeClientItem.h"
#include "Form.h"
#include "MainReadouts.h"

#include <QLabel>
#include <array>

// The link module: a hidden window that owns the five conversations with the rig-control
// server, supervises them, sends the macro commands and turns item changes into readouts. Its
// labels are the link's status fields. Fields are public and constant, created in this order.
class TDDECommander : public TForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDDECommander)

public:
    // Creates the module hidden and makes the first connection attempt at once.
    explicit TDDECommander(const MainReadouts& readouts);
    // Stops and joins the retry timer, closes the conversations without reacting to the close,
    // then lets the labels go.
    ~TDDECommander() override;

    TDdeClientConv* const FreqConv = new TDdeClientConv(this);
    TDdeClientItem* const FreqItem = new TDdeClientItem(this);
    TDdeClientConv* const RadioModeConv = new TDdeClientConv(this);
    TDdeClientItem* const RadioModeItem = new TDdeClientItem(this);
    TDdeClientConv* const SMeterConv = new TDdeClientConv(this);
    TDdeClientItem* const SMeterItem = new TDdeClientItem(this);
    QLabel* const lbStatus = label(QStringLiteral("lbStatus"), 8, 8);
    TCHThreadTimer* const RetryTimer = new TCHThreadTimer(this);
    QLabel* const lbTimer = label(QStringLiteral("lbTimer"), 8, 24);
    QLabel* const lbFrequency = label(QStringLiteral("lbFrequency"), 120, 40);
    QLabel* const lbMode = label(QStringLiteral("lbMode"), 120, 56);
    QLabel* const lbSmeter = label(QStringLiteral("lbSmeter"), 120, 72);
    QLabel* const Status = label(QStringLiteral("Status:"), 80, 8);
    QLabel* const Timer = label(QStringLiteral("Timer:"), 80, 24);
    QLabel* const Label4 = label(QStringLiteral("Last frequency"), 8, 40);
    QLabel* const Label5 = label(QStringLiteral("Last mode"), 8, 56);
    QLabel* const Label6 = label(QStringLiteral("Last S-meter"), 8, 72);
    QLabel* const lbSMeterBar = label(QStringLiteral("lbSMeterBar"), 120, 88);
    QLabel* const lbSMeterValue = label(QStringLiteral("lbSMeterValue"), 120, 104);
    QLabel* const Label1 = label(QStringLiteral("SMeterbar (calc)"), 8, 88);
    QLabel* const Label2 = label(QStringLiteral("SMeterVal (calc)"), 8, 104);
    TDdeClientConv* const DDETransceiverControlConv = new TDdeClientConv(this);
    TDdeClientItem* const DDETransceiverControlItem = new TDdeClientItem(this);
    QLabel* const Label3 = label(QStringLiteral("Label3"), 8, 120);
    TDdeClientConv* const SMeterStringConv = new TDdeClientConv(this);
    TDdeClientItem* const SMeterStringItem = new TDdeClientItem(this);

    // Connects all five conversations and binds all five items; the outcome of the last
    // connect, that of the command conversation.
    bool SetLinks();
    // One connection attempt, which also decides the retry timer.
    void ConnectToServer();
    // Reaction to the closing of the frequency conversation.
    void LinkBroken();
    // Asks the server to run command sequence `index` ("0" to "15"), without waiting.
    void ExecuteSequence(const QString& index);

    // The main window's readouts that the refresh writes.
    const MainReadouts& readouts() const { return m_readouts; }

    // Event handlers.
    void FormCreate();
    void RetryTimerTimer();
    void FreqConvClose(TDdeClientConv* sender);
    void RetryTimerStopTimer();
    void FreqItemChange(TDdeClientItem* sender);
    void RadioModeItemChange(TDdeClientItem* sender);
    void SMeterItemChange(TDdeClientItem* sender);

protected:
    void changeEvent(QEvent* event) override;

private:
    QLabel* label(const QString& text, int left, int top);
    std::array<TDdeClientConv*, 5> conversations() const;
    void connectHandlers();

    MainReadouts m_readouts;
    bool m_shuttingDown = false;
};

// The one link module, from its creation at start-up to the end of the program.
extern TDDECommander* DDECommander;

// Rewrites every readout from the current item texts.
void UpdateReadouts();
// The bar position for the current S-meter item text; throws a conversion error.
quint16 CalcSMeterBar();
