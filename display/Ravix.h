#pragma once

#include "CHThreadTimer.h"
#include "FmPosIni.h"
#include "Form.h"
#include "LEDMeter.h"
#include "MainReadouts.h"
#include "SpeedButton.h"
#include "mRegistry.h"

#include <QCheckBox>
#include <QLabel>
#include <array>

// The main window: the readout panel, the LED bar, two banks of eight macro buttons and the
// two check boxes. Fields are public and constant, created in this order.
class TRavix : public TForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TRavix)

public:
    // Builds the window hidden, in two stages: the members with their settings (the saved
    // position restored, the refresh timer counting), then the creation handler.
    TRavix();
    // Runs the destroy handler while the window still has its bounds, then stops and joins
    // the refresh timer before any macro button goes.
    ~TRavix() override;

    QLabel* const lbMode = readout(QStringLiteral("lbMode"), {8, 8, 209, 17}, 13,
                                   QStringLiteral("Current transceiver mode"));
    QLabel* const lbFrequency = readout(QStringLiteral("lbFrequency"), {8, 24, 209, 32}, 27,
                                        QStringLiteral("Current transceiver frequency"));
    QLabel* const lbSmeter =
        readout(QStringLiteral("lbSmeter"), {152, 56, 65, 17}, 13, QStringLiteral("S-Meter value"));
    TLEDMeter* const LEDMeter1 = new TLEDMeter(this);
    // sbMacro[0] is the button the design calls sbMacro1, and so on to sbMacro16.
    const std::array<TSpeedButton*, 16> sbMacro = macroButtons();
    QCheckBox* const cbMacro = checkBox(QStringLiteral("cbMacro"), 80,
                                        QStringLiteral("Check / uncheck for second macro bank"));
    QCheckBox* const cbAlwaysOnTop =
        checkBox(QStringLiteral("cbAlwaysOnTop"), 96, QStringLiteral("Check for always on top"));
    TmRegistry* const mRegistry1 = new TmRegistry(this);
    TCHThreadTimer* const CHThreadTimer1 = new TCHThreadTimer(this);
    TFormPosSave* const FormPosSave1 = new TFormPosSave(this);

    // The readouts that the link module's refresh writes.
    MainReadouts readouts() const;

    // Creation handler: the macro texts, then the bank that cbMacro selects.
    void FormCreate();
    // Reads the 32 command-sequence values: all hints first, then the captions. An error ends
    // it at once, the buttons after the failed read keeping their texts.
    void LoadMacros();
    // Shows the bank that cbMacro selects and hides the other.
    void ShowMacroBank();
    // Click handler of cbMacro.
    void cbMacroClick();
    // Tick handler of the refresh timer.
    void CHThreadTimer1Timer();
    // Click handler of cbAlwaysOnTop: topmost while checked, the native window kept as it is.
    void cbAlwaysOnTopClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* readout(const QString& text, const QRect& bounds, int fontPixels, const QString& hint);
    std::array<TSpeedButton*, 16> macroButtons();
    QCheckBox* checkBox(const QString& name, int top, const QString& hint);
    void setUpWindow();
};

// The one main window, from its creation at start-up to the end of the program.
extern TRavix* Ravix;
