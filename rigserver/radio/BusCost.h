#pragma once

#include "RadioReading.h"
#include "RigStep.h"

// What one exchange with a radio costs on a serial bus at 8N1 (ten bits a byte): the frames
// that carry the question and the answer, and the radio's pauses before it answers. An
// exchange may take several question-and-answer pairs.
struct BusCost {
    int bytesOut = 0;    // the question frames
    int bytesIn = 0;     // the answer frames
    double answerMs = 0; // the radio's pauses between questions and answers

    // Time to send the questions at baud; the radio takes its reading once it has them.
    double questionMs(int baud) const;
    // Time from the end of the questions to the end of the answers.
    double replyMs(int baud) const;
    // The whole exchange: the time nothing else can use the bus.
    double busMs(int baud) const { return questionMs(baud) + replyMs(baud); }

    // Reading one value from a CI-V radio (Icom's bus) with the classic commands: FE FE to
    // from command [sub] FD, and an answer with the data. On CI-V's single wire the host also
    // hears its own question (the echo); that is the question itself and takes no bus time of
    // its own.
    static BusCost civ(RadioReading reading);
};

// How a radio's protocol uses its bus: the cost of each read and each set at the line's speed.
class BusModel
{
public:
    enum class Protocol {
        None, // no bus to share (hamlib's dummy rig): exchanges cost nothing
        Civ,  // CI-V with the classic commands: 03, 04, 15 02 to read; 05, 06 to set, FB back
        // CI-V as hamlib's Icom backend speaks it: 25 and 26 for the selected VFO, the filter
        // read with the mode (1A 03), the frequency read before a set, the mode and filter
        // read before they are set
        HamlibIcom,
        // text commands ended by ';' (Kenwood, Elecraft, Yaesu's newer radios): FA; MD; SM0;
        // to read, a set is not answered
        TextCat,
    };

    BusModel() = default;
    BusModel(Protocol protocol, int baud) : m_protocol(protocol), m_baud(baud) {}

    Protocol protocol() const { return m_protocol; }
    int baud() const { return m_baud; }
    BusCost cost(RadioReading reading) const;
    BusCost cost(RigStep::Kind set) const;
    double busMs(RadioReading reading) const { return busMs(cost(reading)); }
    double busMs(RigStep::Kind set) const { return busMs(cost(set)); }

private:
    double busMs(const BusCost& cost) const { return m_baud > 0 ? cost.busMs(m_baud) : 0; }

    Protocol m_protocol = Protocol::None;
    int m_baud = 0;
};
