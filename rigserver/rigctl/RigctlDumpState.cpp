#include "RigctlDumpState.h"

#include <QList>
#include <hamlib/rig.h>

namespace
{
// The modes programs look for, where the radio's own are not known yet.
constexpr quint64 kCommonModes = RIG_MODE_AM | RIG_MODE_CW | RIG_MODE_USB | RIG_MODE_LSB |
                                 RIG_MODE_RTTY | RIG_MODE_FM | RIG_MODE_WFM | RIG_MODE_CWR |
                                 RIG_MODE_RTTYR | RIG_MODE_PKTLSB | RIG_MODE_PKTUSB |
                                 RIG_MODE_PKTFM;
// Answers to a command take as long as the radio's bus and queue; hamlib's client adds 500 ms.
constexpr int kTimeoutMs = 1000;

QByteArray hex(quint64 value)
{
    return "0x" + QByteArray::number(value, 16);
}
} // namespace

QByteArray RigctlDumpState::text(const std::optional<RadioSetup>& setup, int model)
{
    const RadioSetup known = setup.value_or(RadioSetup{});
    const QByteArray modes = hex(known.modes ? known.modes : kCommonModes);
    // VFO A and B whatever the radio calls them: told of Main and Sub, hamlib's client takes
    // the VFO in use for another one and refuses to set the mode without selecting VFOs.
    const QByteArray vfos = hex(RIG_VFO_A | RIG_VFO_B);
    // The client keeps PTT with microphone and data input unless told the radio has less.
    const int pttType = setup ? known.pttType : int(RIG_PTT_RIG_MICDATA);
    const QByteArray range = "1.000000 100000000000.000000 " + modes + " -1 -1 " + vfos + " 0x1";
    const QByteArray rangesEnd = "0 0 0 0 0 0 0";
    const QList<QByteArray> lines{
        "1", // protocol version
        QByteArray::number(model),
        "0", // ITU region
        range,
        rangesEnd, // receive ranges
        range,
        rangesEnd, // transmit ranges
        modes + " 1",
        "0 0", // tuning steps
        "0 0", // filters
        "0",
        "0",
        "0", // RIT, XIT, IF shift
        "0", // announces
        "",
        "", // preamplifier, attenuator
        "0x0",
        "0x0",                                        // functions to get, to set
        hex(known.strength ? RIG_LEVEL_STRENGTH : 0), // levels to get
        "0x0",                                        // levels to set
        "0x0",
        "0x0", // parameters to get, to set
        "vfo_ops=0x0",
        "ptt_type=" + hex(quint64(pttType)),
        // hamlib 4.5's client reads the other VFO, at its open and before each split frequency,
        // by selecting it and back where it may select VFOs, which would flip the radio and
        // every program's readout; where it may address VFOs directly it reads the VFO in use
        // instead (commands name no VFO) and skips a split frequency it takes as set. Told
        // neither, it leaves the VFOs alone and uses the split commands, which this server
        // answers for the VFO split transmits on. V itself is served all the same.
        "targetable_vfo=0x0",
        "has_set_vfo=0",
        "has_get_vfo=1",
        "has_set_freq=1",
        "has_get_freq=1",
        "has_set_conf=0",
        "has_get_conf=0",
        "has_power2mW=0",
        "has_mW2power=0",
        "timeout=" + QByteArray::number(kTimeoutMs),
        "rig_model=" + QByteArray::number(model),
        "rigctld_version=civ-commander",
        "done",
    };
    QByteArray text;
    for (const QByteArray& line : lines)
        text += line + '\n';
    text.chop(1);
    return text;
}
