#include "BusCost.h"

namespace
{
constexpr double kBitsPerByte = 10; // start bit, eight data bits, stop bit
// A typical pause of a radio before it answers a question.
constexpr double kAnswerMs = 2;

double frameMs(int bytes, int baud)
{
    return bytes * kBitsPerByte * 1000 / baud;
}

// CI-V frames: FE FE to from, the command and data, FD; FB or FA is six bytes.
constexpr int kCivFrame = 5;
constexpr int kCivAck = 6;
} // namespace

double BusCost::questionMs(int baud) const
{
    return frameMs(bytesOut, baud);
}

double BusCost::replyMs(int baud) const
{
    return answerMs + frameMs(bytesIn, baud);
}

BusCost BusCost::civ(RadioReading reading)
{
    switch (reading) {
    case RadioReading::Frequency: // 03; answer 03 and five BCD bytes
        return {kCivFrame + 1, kCivFrame + 6, kAnswerMs};
    case RadioReading::Mode: // 04; answer 04, mode and filter
        return {kCivFrame + 1, kCivFrame + 3, kAnswerMs};
    case RadioReading::Strength: // 15 02; answer 15 02 and two BCD bytes
        return {kCivFrame + 2, kCivFrame + 4, kAnswerMs};
    }
    return {};
}

BusCost BusModel::cost(RadioReading reading) const
{
    switch (m_protocol) {
    case Protocol::None:
        return {};
    case Protocol::Civ:
        return BusCost::civ(reading);
    case Protocol::HamlibIcom:
        switch (reading) {
        case RadioReading::Frequency: // 25 00; answer 25 00 and five BCD bytes
            return {kCivFrame + 2, kCivFrame + 7, kAnswerMs};
        case RadioReading::Mode: // 26 00, answer mode, data and filter; 1A 03, answer the width
            return {2 * (kCivFrame + 2), kCivFrame + 5 + kCivFrame + 3, 2 * kAnswerMs};
        case RadioReading::Strength:
            return BusCost::civ(reading);
        }
        break;
    case Protocol::TextCat:
        switch (reading) {
        case RadioReading::Frequency: // FA; answer FA00014074000;
            return {3, 14, kAnswerMs};
        case RadioReading::Mode: // MD; answer MD2;
            return {3, 4, kAnswerMs};
        case RadioReading::Strength: // SM0; answer SM00015;
            return {4, 8, kAnswerMs};
        }
        break;
    }
    return {};
}

BusCost BusModel::cost(RigStep::Kind set) const
{
    const bool frequency = set == RigStep::Kind::Frequency;
    switch (m_protocol) {
    case Protocol::None:
        return {};
    case Protocol::Civ: // 05 and five BCD bytes, or 06 mode filter; FB
        return {frequency ? kCivFrame + 6 : kCivFrame + 3, kCivAck, kAnswerMs};
    case Protocol::HamlibIcom: {
        if (frequency) { // the read before it, then 25 00 and five BCD bytes; FB
            const BusCost read = cost(RadioReading::Frequency);
            return {read.bytesOut + kCivFrame + 7, read.bytesIn + kCivAck, 2 * kAnswerMs};
        }
        // the mode and the filter read, then 26 00 mode data filter and 1A 03 width; FB each
        const BusCost read = cost(RadioReading::Mode);
        return {read.bytesOut + kCivFrame + 5 + kCivFrame + 3, read.bytesIn + 2 * kCivAck,
                4 * kAnswerMs};
    }
    case Protocol::TextCat: // FA00014074000; or MD2;, not answered
        return {frequency ? 14 : 4, 0, 0};
    }
    return {};
}
