#include "Ravix.h"

#include "Application.h"
#include "DDEC.h"

#include <QKeyEvent>
#include <QWindow>

TRavix* Ravix = nullptr;

namespace
{
// "MS Sans Serif" and "System" are Windows raster fonts; Liberation Sans (metric-compatible
// with Arial, a Debian package) is the closest sans face, at the same pixel heights.
const QString kFontFamily = QStringLiteral("Liberation Sans");

QFont pixelFont(int pixels, bool bold)
{
    QFont font(kFontFamily);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}
} // namespace

TRavix::TRavix()
{
    setUpWindow();
    FormPosSave1->setNameKey(QStringLiteral("\\Software\\Vandrel"));
    FormPosSave1->setUseIniFile(false);
    FormPosSave1->Loaded();
    CHThreadTimer1->setInterval(1000);
    CHThreadTimer1->setEnabled(true);
    Application::guard(HandlerKind::Creation, [this] { FormCreate(); });
}

TRavix::~TRavix()
{
    DoDestroy();
    delete CHThreadTimer1;
}

void TRavix::setUpWindow()
{
    setObjectName(QStringLiteral("Ravix"));
    setWindowTitle(QStringLiteral("Vandrel 1.1.6"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // A topmost readout is rarely the active window: its hints show all the same.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setFixedSize(414, 118);
    move(189, 106);
    setFont(pixelFont(11, false));
    LEDMeter1->setObjectName(QStringLiteral("LEDMeter1"));
    LEDMeter1->setGeometry(8, 56, 153, 17);
    LEDMeter1->setToolTip(QStringLiteral("S-Meter reading"));
    setTabOrder(cbMacro, cbAlwaysOnTop);
    mRegistry1->setRootKey(TmRegistry::Hive::CurrentUser);
    mRegistry1->setKey(QStringLiteral(
        "\\software\\VB and VBA Program Settings\\CI-V Commander\\CommandSequences\\"));
    mRegistry1->setCanCreate(false);
    CHThreadTimer1->setOnTimer([this] { CHThreadTimer1Timer(); });
    connect(cbMacro, &QCheckBox::clicked, this,
            [this] { Application::guard(HandlerKind::Control, [this] { cbMacroClick(); }); });
    connect(cbAlwaysOnTop, &QCheckBox::clicked, this,
            [this] { Application::guard(HandlerKind::Control, [this] { cbAlwaysOnTopClick(); }); });
    for (std::size_t i = 0; i < sbMacro.size(); ++i) {
        connect(sbMacro[i], &QAbstractButton::clicked, this, [i] {
            Application::guard(HandlerKind::Control, [i] {
                if (DDECommander)
                    DDECommander->ExecuteSequence(QString::number(i));
            });
        });
    }
}

QLabel* TRavix::readout(const QString& text, const QRect& bounds, int fontPixels,
                        const QString& hint)
{
    auto* label = new QLabel(text, this);
    // The server's texts are shown as received, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(text);
    label->setGeometry(bounds);
    label->setFont(pixelFont(fontPixels, true));
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, QColor(0, 255, 0));
    label->setPalette(palette);
    label->setToolTip(hint);
    return label;
}

std::array<TSpeedButton*, 16> TRavix::macroButtons()
{
    std::array<TSpeedButton*, 16> buttons{};
    for (int n = 0; n < 16; ++n) {
        const int k = n % 8; // place within its bank: two rows of four
        auto* button = new TSpeedButton(this);
        button->setObjectName(QStringLiteral("sbMacro%1").arg(n + 1));
        button->setGeometry(8 + 48 * (k % 4), 80 + 16 * (k / 4), 49, 17);
        buttons[n] = button;
    }
    return buttons;
}

QCheckBox* TRavix::checkBox(const QString& name, int top, const QString& hint)
{
    auto* box = new QCheckBox(this);
    box->setObjectName(name);
    box->setGeometry(208, top, 17, 17);
    box->setToolTip(hint);
    box->setFocusPolicy(Qt::StrongFocus);
    return box;
}

MainReadouts TRavix::readouts() const
{
    return {lbMode, lbFrequency, lbSmeter, LEDMeter1};
}

void TRavix::FormCreate()
{
    LoadMacros();
    ShowMacroBank();
}

void TRavix::LoadMacros()
{
    for (std::size_t i = 0; i < sbMacro.size(); ++i)
        sbMacro[i]->setHint(mRegistry1->ReadString(QStringLiteral("SequenceFunction_%1").arg(i)));
    for (std::size_t i = 0; i < sbMacro.size(); ++i)
        sbMacro[i]->setCaption(mRegistry1->ReadString(QStringLiteral("SequenceName_%1").arg(i)));
}

void TRavix::ShowMacroBank()
{
    // Bank 1 is handled first either way: hidden before bank 2 shows, shown before it hides.
    const bool second = cbMacro->isChecked();
    for (int bank : {0, 1}) {
        const bool shown = (bank == 1) == second;
        for (int k = 0; k < 8; ++k)
            sbMacro[bank * 8 + k]->setVisible(shown);
    }
}

void TRavix::cbMacroClick()
{
    ShowMacroBank();
}

void TRavix::CHThreadTimer1Timer()
{
    LoadMacros();
}

void TRavix::cbAlwaysOnTopClick()
{
    // QWidget::setWindowFlag would re-create the native window (unmapped, mapped again, a new
    // id): the flag goes to the widget and to its native window as it is.
    const Qt::WindowFlags flags =
        windowFlags().setFlag(Qt::WindowStaysOnTopHint, cbAlwaysOnTop->isChecked());
    overrideWindowFlags(flags);
    if (QWindow* native = windowHandle())
        native->setFlags(flags);
}

void TRavix::keyPressEvent(QKeyEvent* event)
{
    // A plain character that no control took clicks the visible button it underlines.
    const QString typed = event->text();
    const bool plain = (event->modifiers() & ~Qt::ShiftModifier) == Qt::NoModifier;
    if (typed.size() == 1 && plain) {
        for (TSpeedButton* button : sbMacro) {
            if (button->isVisible() && button->isAccelerator(typed[0])) {
                button->click();
                return;
            }
        }
    }
    QWidget::keyPressEvent(event);
}
