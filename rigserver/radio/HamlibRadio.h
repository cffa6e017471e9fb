#pragma once

#include "BusCost.h"
#include "Radio.h"
#include "SerialLines.h"

struct s_rig;

// A radio that hamlib drives: any model by number, on a serial device or a network address
// (model 2 talks to a running rigctld at host:port). Hamlib's cache timeouts are 0, so reads
// ask the radio. Where hamlib can take changes the radio reports by itself (its async data:
// CI-V transceive and the like), it does, and hands them to the announce function; hamlib 4.5
// then answers every later read of the frequency and the mode from those reports (without it,
// reads fail while a radio with transceive on reports a turning knob), and such a read takes no
// bus time. The S-meter is always asked, so a radio that stops answering is noticed. Each
// exchange is charged the bus time its frames take (BusModel): on a serial line at its speed,
// for a radio behind rigctld as a CI-V radio at 19200 baud would carry it.
class HamlibRadio : public Radio
{
public:
    // model: hamlib model number; device: rig path or host:port, empty for the default;
    // speed: serial speed in baud, 0 for the default; civAddress: the CI-V address, 0 for the
    // model's; lines: the serial control lines. Sets the process's LC_NUMERIC to "C",
    // which hamlib needs; construct it before other threads use the C locale.
    HamlibRadio(int model, QString device, int speed, int civAddress = 0, SerialLines lines = {});
    ~HamlibRadio() override;
    Q_DISABLE_COPY_MOVE(HamlibRadio)

    // True when hamlib knows the mode name ("USB", "PKTUSB", ...); names are case-sensitive.
    static bool isKnownMode(const QString& mode);
    // Lets hamlib write its own messages to stderr for the log level Verbose only. Hamlib's
    // level is the process's, and counts also without a hamlib radio: steps are checked
    // against hamlib's modes whatever the radio.
    static void followLogLevel();

    QString description() const override;
    void open() override;
    void close() override;
    bool isOpen() const override { return m_rig != nullptr; }
    double read(RadioReading reading, RadioState& state, Clock::time_point notBefore = {}) override;
    double setFrequency(qint64 hz, Clock::time_point notBefore = {}) override;
    double setMode(const QString& mode, int passbandHz, Clock::time_point notBefore = {}) override;

    // How the radio's exchanges are charged, from the model's port and protocol: nothing for a
    // radio without a bus to share (hamlib's dummy rig).
    BusModel busModel() const { return m_bus; }

private:
    void configure(const char* token, const QString& value);
    void configureLines();
    void takeReports();
    double readStrength(s_rig* rig, RadioState& state);
    BusModel chooseBusModel() const;
    s_rig* requireOpen() const;

    int m_model = 0;
    QString m_device;
    int m_speed = 0;
    int m_civAddress = 0;
    SerialLines m_lines;
    s_rig* m_rig = nullptr;
    bool m_hasStrength = false;
    BusModel m_bus;
};
