#pragma once

#include "KnobTurn.h"

#include <QByteArray>
#include <QtGlobal>
#include <optional>

// An Icom IC-7300 as its CI-V port sees it, for tests and benchmarks: two VFOs, a mode, an
// S-meter, the CI-V transceive setting and a knob that can turn by itself. It answers the
// frames a controller sends (FE FE, its address, the controller's, the command, data, FD) as
// the radio does: the data asked for, FB for a command carried out, FA for one it does not
// know. No I/O and no clock of its own: times come from the caller, so the dial can be read at
// the moment a question has arrived.
class CivRadio
{
public:
    using Clock = KnobTurn::Clock;

    // Icom's mode codes.
    enum Mode : quint8 { Lsb = 0x00, Usb = 0x01, Am = 0x02, Cw = 0x03, Rtty = 0x04, Fm = 0x05 };

    static constexpr quint8 defaultAddress = 0x94; // the IC-7300's
    static constexpr quint8 broadcastAddress = 0x00;

    explicit CivRadio(quint8 address = defaultAddress);

    quint8 address() const { return m_address; }
    // The answer to a frame heard on the bus, the question complete at `at`; empty when the
    // frame is not for this radio or is no frame.
    QByteArray answer(const QByteArray& frame, Clock::time_point at);

    // The selected VFO's frequency at `at` (the knob may be turning).
    qint64 frequencyAt(Clock::time_point at) const;
    // The knob moved the selected VFO to hz at `at`.
    void tune(qint64 hz, Clock::time_point at);
    // The knob turns by itself from `at` on, stepHz every periodMs.
    KnobTurn turnKnob(int stepHz, int periodMs, Clock::time_point at);
    // The knob stops where it stands at `at`.
    void holdKnob(Clock::time_point at);
    // When the turning knob makes its next step after `after`; nothing while it stands.
    std::optional<Clock::time_point> nextKnobStep(Clock::time_point after) const;
    // The mode selected on the front panel.
    void setMode(Mode mode, bool data = false);
    // The S-meter's raw reading, 0 (S0) to 255; 120 is S9.
    void setMeter(int raw) { m_meter = qBound(0, raw, 255); }
    // CI-V transceive: the radio reports changes made on its front panel by itself.
    bool transceive() const { return m_transceive; }
    void setTransceive(bool on) { m_transceive = on; }

    // What the radio sends by itself when its frequency or mode changed (transceive).
    QByteArray frequencyReport(Clock::time_point at) const;
    QByteArray modeReport() const;

    // Reads answered so far, of the frequency and of the mode.
    int frequencyReads() const { return m_frequencyReads; }
    int modeReads() const { return m_modeReads; }

private:
    QByteArray handle(quint8 command, const QByteArray& data, Clock::time_point at);
    QByteArray handleFrequency(quint8 command, const QByteArray& data, Clock::time_point at);
    bool setFrequency(int which, const QByteArray& data, Clock::time_point at);
    QByteArray handleMode(quint8 command, const QByteArray& data);
    QByteArray handleVfo(const QByteArray& data, Clock::time_point at);
    QByteArray handleSetting(quint8 command, const QByteArray& data);
    QByteArray modeBytes(bool withData) const;
    bool takeMode(const QByteArray& data, bool withData);
    QByteArray frame(quint8 to, const QByteArray& payload) const;

    quint8 m_address = defaultAddress;
    quint8 m_controller = 0xE0; // the last controller heard; answers go to it
    qint64 m_vfoHz[2] = {14074000, 7074000};
    int m_selected = 0; // VFO A
    std::optional<KnobTurn> m_knob;
    quint8 m_mode = Usb;
    bool m_data = false;
    quint8 m_filter = 1;
    quint8 m_width = 31; // filter width index (2400 Hz in SSB)
    int m_meter = 0;
    bool m_transceive = true;
    int m_frequencyReads = 0;
    int m_modeReads = 0;
};
