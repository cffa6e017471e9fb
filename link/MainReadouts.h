#pragma once

class QLabel;
class TLEDMeter;

// The main window's readouts that the refresh writes. The main window hands them to the link
// module when it creates it, since the link module may not depend on the window's class.
struct MainReadouts {
    QLabel* lbMode = nullptr;
    QLabel* lbFrequency = nullptr;
    QLabel* lbSmeter = nullptr;
    TLEDMeter* LEDMeter1 = nullptr;
};
