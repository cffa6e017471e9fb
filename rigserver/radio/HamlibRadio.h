#pragma once

#include "Radio.h"
#include "SerialLines.h"

#include <cstdint>

struct s_rig;

// A radio that hamlib drives: any model by number, on a serial device or a network address
// (model 2 talks to a running rigctld at host:port). Its caches are off, so every read asks
// the radio, and a radio that stops answering is noticed at the next poll. Where hamlib can
// take changes the radio reports by itself (its async data: CI-V transceive and the like), it
// does, and hands them to the announce function. The controls of its setup (VFO, PTT, split,
// power) are read once at the open, where the model can tell them, and then follow what is
// set through it, as hamlib's own cache would.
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
    void read(RadioReading reading, RadioState& state) override;
    void setFrequency(qint64 hz) override;
    void setMode(const QString& mode, int passbandHz) override;
    void setPtt(int ptt) override;
    void setVfo(const QString& vfo) override;
    void setSplit(bool on, const QString& txVfo) override;
    void setSplitFrequency(qint64 hz) override;
    void setSplitMode(const QString& mode, int passbandHz) override;
    void setFrequencyOf(const QString& vfo, qint64 hz) override;
    void setModeOf(const QString& vfo, const QString& mode, int passbandHz) override;
    void setPowerstat(int status) override;
    RadioSetup setup() const override { return m_setup; }

private:
    void configure(const char* token, const QString& value);
    void configureLines();
    void takeReports();
    void readStrength(s_rig* rig, RadioState& state);
    void readSetup();
    void readOtherVfo();
    void readSplit();
    // The VFO in use is vfo; what was known of the other one is not any more.
    void takeVfo(unsigned int vfo);
    void takeOtherMode(std::uint64_t mode, int passbandHz);
    s_rig* requireOpen() const;

    int m_model = 0;
    QString m_device;
    int m_speed = 0;
    int m_civAddress = 0;
    SerialLines m_lines;
    s_rig* m_rig = nullptr;
    bool m_hasStrength = false;
    RadioSetup m_setup;
};
