#pragma once

#include "CivRadio.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// A CI-V transceiver (CivRadio) on a pseudo-terminal, as hamlib's Icom backends meet a radio
// on a serial port, for tests and benchmarks. Its bus is one wire at a fixed speed: everything
// sent on it is heard by all, the controller's own questions too (the echo), and every frame
// takes its time at ten bits a byte. The radio answers a question once it has arrived and
// `answerMs` have passed; when its frequency or mode changes on the front panel (tune(),
// setMode(), the knob turning by itself) and CI-V transceive is on, it reports the change by
// itself as soon as the bus is free. Frames sent at another line speed are not understood.
// A controller's frame that arrives while the radio is sending is heard after it (no
// collisions). It runs on a thread of its own; its methods may be called from any thread.
class CivTransceiver
{
public:
    using Clock = CivRadio::Clock;

    static constexpr int defaultBaud = 19200;
    static constexpr double defaultAnswerMs = 2;

    explicit CivTransceiver(int baud = defaultBaud, quint8 address = CivRadio::defaultAddress,
                            double answerMs = defaultAnswerMs);
    // Stops the thread and closes the pseudo-terminal.
    ~CivTransceiver();
    Q_DISABLE_COPY_MOVE(CivTransceiver)

    // Opens the pseudo-terminal and starts answering; false (see errorString()) on failure.
    bool start();
    QString errorString() const { return m_error; }
    // The serial device a controller opens.
    QString device() const { return m_device; }
    int baud() const { return m_baud; }

    // Front panel: the knob moves to hz.
    void tune(qint64 hz);
    // The knob turns by itself, stepHz every periodMs; returns the turn (its start).
    KnobTurn turnKnob(int stepHz, int periodMs);
    // The knob stops.
    void holdKnob();
    // Front panel: another mode.
    void setMode(CivRadio::Mode mode, bool data = false);
    // The S-meter's raw reading, 0 to 255 (120 is S9).
    void setMeter(int raw);
    // The CI-V transceive setting of the radio's menu.
    void setTransceive(bool on);
    // Off: the radio answers nothing (the bus still echoes the controller), as if switched off.
    void setAnswering(bool on);

    // The selected VFO's frequency now.
    qint64 frequencyHz() const;
    // Reads answered so far, of the frequency and of the mode.
    int frequencyReads() const;
    int modeReads() const;
    // Changes the radio reported by itself so far.
    int reports() const;
    // How long the bus has carried frames so far: questions, answers and reports.
    Clock::duration busyTime() const;

    // A frame a controller sent, and when it began on the wire (the moment the radio's side of
    // the line received its first bytes).
    struct Heard {
        Clock::time_point at;
        QByteArray frame;
    };
    // The controller's frames heard since the last call, oldest first (at most the last 256).
    std::vector<Heard> takeHeard();

private:
    struct Output {
        Clock::time_point at; // when its last byte has passed the bus
        QByteArray bytes;
    };

    void run();
    void wake();
    void readFromController(Clock::time_point now);
    void hear(const QByteArray& frame, Clock::time_point now);
    void reportChanges(Clock::time_point now);
    void flush(Clock::time_point now);
    Clock::time_point book(const QByteArray& bytes, Clock::time_point earliest);
    Clock::time_point nextEvent(Clock::time_point now) const;
    // When a change on the front panel takes effect: now, or later when the radio has already
    // answered for a later moment (a question arrives when the bus lets it), so that no answer
    // already given tells of a dial the change has since moved.
    Clock::time_point panelTime() const;
    bool lineSpeedMatches() const;
    Clock::duration wireTime(qsizetype bytes) const;

    int m_baud = defaultBaud;
    double m_answerMs = defaultAnswerMs;
    QString m_device;
    QString m_error;
    int m_master = -1;
    int m_slave = -1; // held open, so that the line stays up between the controller's opens
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    std::atomic<bool> m_stop = false;

    mutable std::mutex m_mutex; // guards everything below
    CivRadio m_radio;
    bool m_answering = true;
    QByteArray m_heard;               // the controller's bytes not yet a whole frame
    std::deque<Output> m_outputs;     // in time order
    Clock::time_point m_busFreeAt;    // the end of the last frame booked on the bus
    Clock::time_point m_reportedAt;   // the knob's position reported last
    Clock::time_point m_answeredUpTo; // the latest moment an answer told the dial at
    bool m_frequencyChanged = false;  // not yet reported
    bool m_modeChanged = false;       // not yet reported
    int m_reports = 0;
    Clock::duration m_busyTime{};
    std::deque<Heard> m_heardFrames;
};
