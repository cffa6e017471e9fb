/*
 * Builds the radio that the settings ask for, and composes two operations from its virtual
 * methods: a full reading and one step of a command sequence.
 */
#include "Radio.h"

#include "HamlibRadio.h"
#include "SimulatedRadio.h"

std::unique_ptr<Radio> Radio::create(const RadioSettings& settings)
{
    if (settings.kind == RadioSettings::Kind::Hamlib)
        return std::make_unique<HamlibRadio>(settings.model, settings.device, settings.speed,
                                             settings.civAddress, settings.lines);
    // A speed of 0 or less selects the simulator's default.
    return std::make_unique<SimulatedRadio>(
        settings.seed, settings.speed > 0 ? settings.speed : SimulatedRadio::defaultBaud);
}

RadioState Radio::readAll()
{
    RadioState state;
    state.setup = setup();
    // A read that throws ends the loop, so the caller gets no partial state.
    for (RadioReading reading :
         {RadioReading::Frequency, RadioReading::Mode, RadioReading::Strength})
        read(reading, state);
    return state;
}

double Radio::apply(const RigStep& step, Clock::time_point notBefore)
{
    if (step.kind == RigStep::Kind::Frequency)
        return setFrequency(step.frequencyHz, notBefore);
    return setMode(step.mode, step.passbandHz, notBefore);
}
