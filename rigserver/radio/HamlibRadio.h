#pragma once

#include "BusCost.h"
#include "Radio.h"
#include "SerialLines.h"

#include <cstdint>

struct s_rig;

// A radio that hamlib drives: any model by number, on a serial device or a network address
// (model 2 talks to a running rigctld at host:port). Hamlib's cache timeouts are 0, so reads
// ask the radio. Where hamlib can take changes the radio reports by itself (its async data:
// CI-V transceive and the like), it does, and hands them to the announce function; hamlib 4.5
// then answers every later read of the frequency and the mode from those reports (without it,
// reads fail while a radio with transceive on reports a turning knob), and such a read takes no
// bus time. The S-meter is always asked, so a radio that stops answering is noticed. Each
// exchange is charged the bus time its frames take (BusModel): on a serial line at its speed,
// for a radio behind rigctld as a CI-V radio at 19200 baud would carry it. The controls of its
// setup (VFO, PTT, split, power) are read once at the open, where the model can tell them, and then
// follow what is set through it, as hamlib's own cache would.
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
    // True when hamlib knows the VFO name ("VFOA", "Main", "currVFO", ...).
    static bool isKnownVfo(const QString& vfo);
    // True when two VFO names mean one VFO: hamlib names VFO A Main and VFO B Sub on radios
    // with a main and a sub receiver, and its client may use either name.
    static bool sameVfo(const QString& one, const QString& other);

    QString description() const override;
    void open() override;
    void close() override;
    bool isOpen() const override { return m_rig != nullptr; }
    double read(RadioReading reading, RadioState& state, Clock::time_point notBefore = {}) override;
    double setFrequency(qint64 hz, Clock::time_point notBefore = {}) override;
    double setMode(const QString& mode, int passbandHz, Clock::time_point notBefore = {}) override;
    void setPtt(int ptt) override;
    void setVfo(const QString& vfo) override;
    void setSplit(bool on, const QString& txVfo) override;
    void setSplitFrequency(qint64 hz) override;
    void setSplitMode(const QString& mode, int passbandHz) override;
    void setFrequencyOf(const QString& vfo, qint64 hz) override;
    void setModeOf(const QString& vfo, const QString& mode, int passbandHz) override;
    void setPowerstat(int status) override;
    RadioSetup setup() const override { return m_setup; }

    // How the radio's exchanges are charged, from the model's port and protocol: nothing for a
    // radio without a bus to share (hamlib's dummy rig).
    BusModel busModel() const { return m_bus; }

private:
    void configure(const char* token, const QString& value);
    void configureLines();
    void takeReports();
    double readStrength(s_rig* rig, RadioState& state);
    void readSetup();
    void readOtherVfo();
    void readSplit();
    // The VFO in use is vfo; what was known of the other one is not any more.
    void takeVfo(unsigned int vfo);
    void takeOtherMode(std::uint64_t mode, int passbandHz);
    BusModel chooseBusModel() const;
    s_rig* requireOpen() const;

    int m_model = 0;
    QString m_device;
    int m_speed = 0;
    int m_civAddress = 0;
    SerialLines m_lines;
    s_rig* m_rig = nullptr;
    bool m_hasStrength = false;
    RadioSetup m_setup;
    BusModel m_bus;
};
