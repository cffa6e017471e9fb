#include "DDEC.h"

#include "AnsiCodec.h"
#include "Application.h"
#include "Exception.h"
#include "LEDMeter.h"
#include "LocaleDecimalSeparator.h"
#include "SMeterBarPosition.h"

#include <QEvent>

TDDECommander* DDECommander = nullptr;

namespace
{
const QString kService = QStringLiteral("CI-V Commander");
const QString kUiTopic = QStringLiteral("CIV_CommanderUI");
const QString kServerTopic = QStringLiteral("DDEServer");

// Read at start and again when the system announces a change of the regional settings.
QChar g_decimalSeparator = QLatin1Char('.');

// Characters of code 32 or below are trimmed from both ends.
QString trimControls(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].unicode() <= 32)
        ++first;
    while (last > first && text[last - 1].unicode() <= 32)
        --last;
    return text.mid(first, last - first);
}
} // namespace

TDDECommander::TDDECommander(const MainReadouts& readouts) : m_readouts(readouts)
{
    // The refreshes of the first attempt, inside this constructor, reach the module through
    // the program-wide object, so it names the module from the start.
    DDECommander = this;
    setWindowTitle(QStringLiteral("DDECommander"));
    g_decimalSeparator = LocaleDecimalSeparator();
    resize(260, 140);
    RetryTimer->setInterval(2500);
    RetryTimer->setEnabled(false);
    FreqItem->setDdeConv(FreqConv);
    RadioModeItem->setDdeConv(RadioModeConv);
    SMeterItem->setDdeConv(SMeterConv);
    DDETransceiverControlItem->setDdeConv(DDETransceiverControlConv);
    SMeterStringItem->setDdeConv(SMeterStringConv);
    // A program started after a stop request would outlive the program that asked for it.
    for (TDdeClientConv* conv : conversations())
        conv->setProgramStartAllowed([] { return !Application::terminated(); });
    connectHandlers();
    Application::guard(HandlerKind::Creation, [this] { FormCreate(); });
}

TDDECommander::~TDDECommander()
{
    m_shuttingDown = true;
    // The worker must be gone before any label: its stop notice may only reach a living one.
    delete RetryTimer;
    for (TDdeClientConv* conv : conversations())
        conv->CloseLink();
    if (DDECommander == this)
        DDECommander = nullptr;
}

std::array<TDdeClientConv*, 5> TDDECommander::conversations() const
{
    return {FreqConv, RadioModeConv, SMeterConv, DDETransceiverControlConv, SMeterStringConv};
}

QLabel* TDDECommander::label(const QString& text, int left, int top)
{
    auto* created = new QLabel(text, this);
    // Item texts come from the server: shown as received, never as markup.
    created->setTextFormat(Qt::PlainText);
    created->move(left, top);
    return created;
}

void TDDECommander::connectHandlers()
{
    // Every handler runs under the guard: nothing may unwind into the DDE layer.
    const auto control = [this](auto handler) {
        return [this, handler](auto* sender) {
            Application::guard(HandlerKind::Control, [&] { (this->*handler)(sender); });
        };
    };
    connect(FreqConv, &TDdeClientConv::OnClose, this, control(&TDDECommander::FreqConvClose));
    connect(FreqItem, &TDdeClientItem::OnChange, this, control(&TDDECommander::FreqItemChange));
    connect(RadioModeItem, &TDdeClientItem::OnChange, this,
            control(&TDDECommander::RadioModeItemChange));
    connect(SMeterItem, &TDdeClientItem::OnChange, this, control(&TDDECommander::SMeterItemChange));
    RetryTimer->setOnTimer([this] { RetryTimerTimer(); });
    RetryTimer->setOnStopTimer([this] { RetryTimerStopTimer(); });
}

bool TDDECommander::SetLinks()
{
    FreqConv->SetLink(kService, kUiTopic);
    RadioModeConv->SetLink(kService, kServerTopic);
    SMeterConv->SetLink(kService, kServerTopic);
    SMeterStringConv->SetLink(kService, kServerTopic);
    const bool connected = DDETransceiverControlConv->SetLink(kService, kServerTopic);
    DDETransceiverControlItem->setDdeItem(QStringLiteral("DDECommand"));
    FreqItem->setDdeItem(QStringLiteral("FreqDisplay"));
    RadioModeItem->setDdeItem(QStringLiteral("RadioMode"));
    SMeterItem->setDdeItem(QStringLiteral("RadioSMeter"));
    SMeterStringItem->setDdeItem(QStringLiteral("RadioSMeterString"));
    return connected;
}

void TDDECommander::ConnectToServer()
{
    RetryTimer->setEnabled(false);
    if (SetLinks()) {
        lbStatus->setText(QStringLiteral("Connected"));
        RetryTimer->setEnabled(false);
        // Only a missing S-meter value keeps the attempts going.
        const bool settled = !lbSmeter->text().isEmpty();
        RetryTimer->setEnabled(!settled);
        lbTimer->setText(settled ? QStringLiteral("Timer stopped")
                                 : QStringLiteral("Timer started"));
    } else {
        lbStatus->setText(QStringLiteral("Not Connected"));
        RetryTimer->setEnabled(true);
        lbTimer->setText(QStringLiteral("Timer started"));
    }
}

void TDDECommander::LinkBroken()
{
    lbStatus->setText(QStringLiteral("Link broken"));
    RetryTimer->setEnabled(true);
}

void TDDECommander::ExecuteSequence(const QString& index)
{
    DDETransceiverControlConv->ExecuteMacro(
        AnsiCodec::encode(QStringLiteral("000seqindex") + index), false);
}

void TDDECommander::FormCreate()
{
    ConnectToServer();
}

void TDDECommander::RetryTimerTimer()
{
    ConnectToServer();
}

void TDDECommander::FreqConvClose(TDdeClientConv*)
{
    if (!m_shuttingDown)
        LinkBroken();
}

void TDDECommander::RetryTimerStopTimer()
{
    // Raised on the timer's worker while the module is being destroyed: the text is handed to
    // the GUI thread, and Qt drops it if the label is gone by then.
    QMetaObject::invokeMethod(
        lbTimer, [label = lbTimer] { label->setText(QStringLiteral("Timer stopped")); },
        Qt::QueuedConnection);
}

void TDDECommander::FreqItemChange(TDdeClientItem*)
{
    RadioModeItem->setDdeItem(QStringLiteral("RadioMode"));
    UpdateReadouts();
}

void TDDECommander::RadioModeItemChange(TDdeClientItem*)
{
    UpdateReadouts();
}

void TDDECommander::SMeterItemChange(TDdeClientItem*)
{
    SMeterStringItem->setDdeItem(QStringLiteral("RadioSMeterString"));
    UpdateReadouts();
}

void TDDECommander::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LocaleChange)
        g_decimalSeparator = LocaleDecimalSeparator();
    TForm::changeEvent(event);
}

quint16 CalcSMeterBar()
{
    return SMeterBarPosition(DDECommander->SMeterItem->Text(), g_decimalSeparator);
}

void UpdateReadouts()
{
    TDDECommander& link = *DDECommander;
    const MainReadouts& main = link.readouts();
    link.lbFrequency->setText(link.FreqItem->Text());
    link.lbMode->setText(link.RadioModeItem->Text());
    link.lbSmeter->setText(link.SMeterItem->Text());
    try {
        link.lbSMeterBar->setText(QString::number(CalcSMeterBar()));
    } catch (const Exception& error) {
        // The rest of the readouts keep what they showed; the next change refreshes again.
        Application::showError(error.message());
        return;
    }
    link.lbSMeterValue->setText(link.SMeterStringItem->Text());
    main.lbMode->setText(link.RadioModeItem->Text());
    const QString frequency = link.FreqItem->Text();
    main.lbFrequency->setText(frequency.size() < 5 ? QString()
                                                   : frequency + QStringLiteral(" MHz"));
    main.LEDMeter1->setPosition(link.lbSMeterBar->text().toInt());
    const QString smeter = trimControls(link.SMeterStringItem->Text());
    main.lbSmeter->setText(smeter);
    QPalette palette = main.lbSmeter->palette();
    palette.setColor(QPalette::WindowText,
                     smeter.size() < 3 ? QColor(0, 255, 0) : QColor(255, 0, 0));
    main.lbSmeter->setPalette(palette);
}
