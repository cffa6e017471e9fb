#pragma once

#include "RadioReading.h"

// What one question to a radio and its answer cost on a serial bus at 8N1 (ten bits a byte).
struct BusCost {
    int bytesOut = 0;    // the question frame
    int bytesIn = 0;     // the answer frame
    double answerMs = 0; // the radio's pause between question and answer

    // Time to send the question at baud; the radio takes its reading once it has it all.
    double questionMs(int baud) const;
    // Time from the end of the question to the end of the answer.
    double replyMs(int baud) const;
    // The whole exchange: the time nothing else can use the bus.
    double busMs(int baud) const { return questionMs(baud) + replyMs(baud); }

    // Reading one value from a CI-V radio (Icom's bus): FE FE to from command [sub] FD, and an
    // answer with the data. On CI-V's single wire the host also hears its own question (the
    // echo); that is the question itself and takes no bus time of its own.
    static BusCost civ(RadioReading reading);
};
