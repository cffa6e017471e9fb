#include "BusCost.h"

namespace
{
constexpr double kBitsPerByte = 10; // start bit, eight data bits, stop bit
// A typical pause of a CI-V radio before it answers a read.
constexpr double kCivAnswerMs = 2;

double frameMs(int bytes, int baud)
{
    return bytes * kBitsPerByte * 1000 / baud;
}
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
        return {6, 11, kCivAnswerMs};
    case RadioReading::Mode: // 04; answer 04, mode and filter
        return {6, 8, kCivAnswerMs};
    case RadioReading::Strength: // 15 02; answer 15 02 and two BCD bytes
        return {7, 9, kCivAnswerMs};
    }
    return {};
}
