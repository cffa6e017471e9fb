#pragma once

#include "Radio.h"
#include "SerialLines.h"

struct s_rig;

// A radio that hamlib drives: any model by number, on a serial device or a network address
// (model 2 talks to a running rigctld at host:port). Its caches are off, so every read asks
// the radio, and a radio that stops answering is noticed at the next poll. Where hamlib can
// take changes the radio reports by itself (its async data: CI-V transceive and the like), it
// does, and hands them to the announce function.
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
    void read(RadioReading reading, RadioState& state) override;
    void setFrequency(qint64 hz) override;
    void setMode(const QString& mode, int passbandHz) override;

private:
    void configure(const char* token, const QString& value);
    void configureLines();
    void takeReports();
    void readStrength(s_rig* rig, RadioState& state);
    s_rig* requireOpen() const;

    int m_model = 0;
    QString m_device;
    int m_speed = 0;
    int m_civAddress = 0;
    SerialLines m_lines;
    s_rig* m_rig = nullptr;
    bool m_hasStrength = false;
};
