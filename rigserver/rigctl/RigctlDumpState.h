#pragma once

#include "RadioSetup.h"

#include <QByteArray>
#include <optional>

// The answer to "\dump_state" in the form hamlib 4.5's NET rigctl client reads when a program
// opens it (protocol version 1): the radio's frequency range with its modes and VFOs, tuning
// steps, filters, what it has of functions, levels and parameters, then key=value lines and
// "done". It offers what this server serves: of the levels the S-meter only, PTT with the
// microphone or the data input, and the split commands for the transmitting VFO.
class RigctlDumpState
{
public:
    // The lines, without the last line end; setup: what the hub read of the radio, nullopt
    // before it has read it; model: the radio's hamlib model number.
    static QByteArray text(const std::optional<RadioSetup>& setup, int model);
};
