#pragma once

#include "Radio.h"

#include <optional>
#include <random>

// The built-in transceiver: it tunes, changes band and mode, and its S-meter fades slowly
// with some noise on every read. A fixed seed makes the readings repeatable. For scripts and
// tests its S-meter can be held at a value and it can be switched off and on.
class SimulatedRadio : public Radio
{
public:
    // seed: fixed seed for the fading, or a random one.
    explicit SimulatedRadio(std::optional<quint32> seed = std::nullopt);

    QString description() const override;
    void open() override;
    void close() override;
    bool isOpen() const override { return m_open; }
    RadioState read() override;
    void setFrequency(qint64 hz) override;
    void setMode(const QString& mode, int passbandHz) override;

    // Holds the S-meter at dbOverS9, or lets it fade again with nullopt.
    void holdStrength(std::optional<int> dbOverS9);
    // Off: the radio stops answering, as if switched off or unplugged.
    void setPowered(bool on);

private:
    void requireAnswer() const;
    int fadedStrength();

    std::mt19937 m_random;
    RadioState m_state{14074000, QStringLiteral("USB"), -54};
    int m_passbandHz = 2400;
    quint64 m_reads = 0;
    std::optional<int> m_heldStrength;
    bool m_open = false;
    bool m_powered = true;
};
