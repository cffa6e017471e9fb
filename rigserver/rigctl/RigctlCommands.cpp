/*
 * Carries out the commands of hamlib's rigctl protocol for a client's session. find() looks a
 * request up in kCommands, whose entry names the handler. Handlers that read answer straight from
 * the state the hub read last, through fromState(), and cause no exchange with the radio. Handlers
 * that change something check their arguments first, then give session.change() a function to run
 * on the radio. Handlers index request.args without looking at its size, so a request must carry
 * the number of arguments its table entry states before the handler is called.
 */
#include "RigctlCommands.h"

#include "HamlibRadio.h"
#include "RigHub.h"
#include "RigctlDumpState.h"
#include "RigctlSession.h"
#include "StepParser.h"

#include <cmath>
#include <hamlib/rig.h>
#include <optional>

namespace
{
// What a read answers while the hub has no reading of the radio (none opened, or it was lost).
constexpr int kNoRadio = -RIG_EIO;

// A frequency as hamlib's client writes it ("14074000.000000"), to whole hertz.
std::optional<qint64> hertz(const QByteArray& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    // The range is checked before rounding, so llround() can't overflow. NaN would slip through
    // both comparisons and needs isfinite().
    if (!ok || !std::isfinite(value) || value < 1 || value > double(StepParser::highestHz))
        return std::nullopt;
    // Halves round away from zero: "7074000.5" becomes 7074001.
    return qint64(std::llround(value));
}

// Gives nothing for text that is no integer, for one too large for an int and for one outside the
// bounds, so callers need a single check.
std::optional<int> whole(const QByteArray& text, int lowest, int highest)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < lowest || value > highest)
        return std::nullopt;
    return value;
}

std::optional<int> passband(const QByteArray& text)
{
    // -1 leaves the passband as it is and 0 asks for the radio's normal one, so both must pass.
    return whole(text, -1, StepParser::widestPassbandHz);
}

// A name hamlib knows; hamlib reads names up to a NUL, the server whole.
std::optional<QString> knownName(const QByteArray& text, bool (*known)(const QString&))
{
    const QString name = QString::fromLatin1(text);
    if (text.contains('\0') || !known(name))
        return std::nullopt;
    return name;
}

std::optional<QString> mode(const QByteArray& text)
{
    return knownName(text, HamlibRadio::isKnownMode);
}

std::optional<QString> vfo(const QByteArray& text)
{
    return knownName(text, HamlibRadio::isKnownVfo);
}

QByteArray number(qint64 value)
{
    return QByteArray::number(value);
}

// Which of the radio's VFOs a command names: the one in use (also when it names none, or the
// radio cannot tell its VFOs), the other one of its pair, or one the server knows nothing of.
enum class Which { InUse, Other, Unknown };

// Places a name against the pair of VFOs in setup. With VFOA in use and VFOB as the other, an
// empty name, "VFOA" and "currVFO" give InUse and "VFOB" gives Other.
Which which(const RadioSetup& setup, const QByteArray& vfo)
{
    const QString name = QString::fromLatin1(vfo);
    // The empty cases come first: when the radio does not tell its VFOs there is nothing to
    // compare with, and any name counts as the one in use.
    if (vfo.isEmpty() || setup.vfo.isEmpty() || HamlibRadio::sameVfo(name, setup.vfo) ||
        name == QLatin1String("currVFO"))
        return Which::InUse;
    return HamlibRadio::sameVfo(name, setup.otherVfo) ? Which::Other : Which::Unknown;
}

// The frequency, mode and passband of a VFO: the dial and mode read, or what is known of the
// other VFO; RIG_OK or -RIG_ENAVAIL.
int addFrequency(const RadioState& radio, Which vfo, const char* key, RigctlReply& values)
{
    // A value is added only when it is known, so on -RIG_ENAVAIL values is as it was.
    if (vfo == Which::InUse)
        values.add(key, number(radio.frequencyHz));
    else if (vfo == Which::Other && radio.setup.otherFrequencyHz)
        values.add(key, number(*radio.setup.otherFrequencyHz));
    else
        return -RIG_ENAVAIL;
    return RIG_OK;
}

int addMode(const RadioState& radio, Which vfo, const char* modeKey, const char* passbandKey,
            RigctlReply& values)
{
    // An empty mode means the other VFO's mode is not known. Checked before either value is added,
    // so mode and passband come together or not at all.
    if (vfo == Which::Unknown || (vfo == Which::Other && radio.setup.otherMode.isEmpty()))
        return -RIG_ENAVAIL;
    const bool inUse = vfo == Which::InUse;
    values.add(modeKey, (inUse ? radio.mode : radio.setup.otherMode).toLatin1());
    values.add(passbandKey, number(inUse ? radio.passbandHz : radio.setup.otherPassbandHz));
    return RIG_OK;
}

Which txVfo(const RadioState& radio)
{
    // The empty name has to be caught here, because which() would take it for the VFO in use and
    // the dial would pass for the transmit frequency.
    return radio.setup.txVfo.isEmpty() ? Which::Unknown
                                       : which(radio.setup, radio.setup.txVfo.toLatin1());
}

// Answers from what the hub read last: fill adds the values and gives the status.
template <typename Fill> void fromState(RigctlSession& session, RigctlReply reply, Fill fill)
{
    // reply is the function's own copy, so fill can add values while the handler's reply stays
    // const. Without a reading fill is not called, and the status is kNoRadio with no values.
    const std::optional<RadioState>& radio = session.radio();
    session.answer(reply, radio ? fill(*radio, reply) : kNoRadio);
}

void invalid(RigctlSession& session, const RigctlReply& reply)
{
    session.answer(reply, -RIG_EINVAL);
}

// A VFO that is neither of the radio's pair gets -RIG_ENAVAIL from addFrequency() rather than the
// dial of another one.
void getFreq(RigctlSession& session, const RigctlRequest& request, const RigctlReply& reply)
{
    fromState(session, reply, [&request](const RadioState& radio, RigctlReply& values) -> int {
        return addFrequency(radio, which(radio.setup, request.vfo), "Frequency", values);
    });
}

// Whether a change is for the VFO in use; while the hub has not read the radio, it is.
bool inUse(RigctlSession& session, const RigctlRequest& request)
{
    const std::optional<RadioState>& radio = session.radio();
    // Without a reading there is no setup to hold the name against, so the change goes out by the
    // call that names no VFO.
    return !radio || which(radio->setup, request.vfo) == Which::InUse;
}

void setFreq(RigctlSession& session, const RigctlRequest& request, const RigctlReply& reply)
{
    const std::optional<qint64> hz = hertz(request.args[0]);
    if (!hz)
        return invalid(session, reply);
    if (inUse(session, request))
        return session.change(reply, [hz](Radio& radio) { radio.setFrequency(*hz); });
    // Reached for the other VFO and for names the setup does not list; the radio decides whether
    // it has such a VFO and throws if not. The name is copied into the function, which does not
    // depend on the request when it runs.
    const QString vfo = QString::fromLatin1(request.vfo);
    session.change(reply, [vfo, hz](Radio& radio) { radio.setFrequencyOf(vfo, *hz); });
}

// The keys are passed in because the same values are called "TX Mode" in split and "Width" in
// get_vfo_info.
void getMode(RigctlSession& session, const RigctlRequest& request, const RigctlReply& reply)
{
    fromState(session, reply, [&request](const RadioState& radio, RigctlReply& values) -> int {
        return addMode(radio, which(radio.setup, request.vfo), "Mode", "Passband", values);
    });
}

void setMode(RigctlSession& session, const RigctlRequest& request, const RigctlReply& reply)
{
    // Mode and passband are both checked before the radio is asked, so a bad passband does not
    // leave the mode changed alone.
    const std::optional<QString> name = mode(request.args[0]);
    const std::optional<int> width = passband(request.args[1]);
    if (!name || !width)
        return invalid(session, reply);
    if (inUse(session, request))
        return session.change(reply, [name, width](Radio& radio) { radio.setMode(*name, *width); });
    const QString vfo = QString::fromLatin1(request.vfo);
    session.change(reply,
                   [vfo, name, width](Radio& radio) { radio.setModeOf(vfo, *name, *width); });
}

void getVfo(RigctlSession& session, const RigctlRequest&, const RigctlReply& reply)
{
    fromState(session, reply, [](const RadioState& radio, RigctlReply& values) -> int {
        // An empty name means that the radio does not tell which VFO is in use.
        if (radio.setup.vfo.isEmpty())
            return -RIG_ENAVAIL;
        values.add("VFO", radio.setup.vfo.toLatin1());
        return RIG_OK;
    });
}

void setVfo(RigctlSession& session, const RigctlRequest& request, const RigctlReply& reply)
{
    const std::optional<QString> name = vfo(request.args[0]);
    if (!name)
        return invalid(session, reply);
    // The name has passed as one hamlib knows, which does not mean this radio has it: the
    // simulated transceiver throws for anything but VFOA, VFOB and currVFO.
    session.change(reply, [name](Radio& radio) { radio.setVfo(*name); });
}

void getPtt(RigctlSession& session, const RigctlRequest&, const RigctlReply& reply)
{
    fromState(session, reply, [](const RadioState& radio, RigctlReply& values) -> int {
        // An unset value means the PTT is not known, which is not the same as unkeyed; a client
        // must not be told 0 then.
        if (!radio.setup.ptt)
            return -RIG_ENAVAIL;
        values.add("PTT", number(*radio.setup.ptt));
        return RIG_OK;
    });
}

// Whether the transmitter is keyed after a PTT command: as asked, or where the radio refused,
// as the hub read it last.
bool keyedAfter(RigctlSession& session, int ptt, int status)
{
    // If unkeying (0) is refused while the last reading shows PTT 1, the result is true and the
    // client still counts as the one keying. If it is carried out, the result is false.
    if (status == RIG_OK)
        return ptt != RIG_PTT_OFF;
    const std::optional<RadioState>& radio = session.radio();
    // With no reading, or with a PTT that is not known, the transmitter counts as unkeyed.
    return radio && radio->setup.ptt.value_or(RIG_PTT_OFF) != RIG_PTT_OFF;
}

void setPtt(RigctlSession& session, const RigctlRequest& request, const RigctlReply& reply)
{
    const std::optional<int> ptt = whole(request.args[0], RIG_PTT_OFF, RIG_PTT_ON_DATA);
    if (!ptt)
        return invalid(session, reply);
    // Told before the radio is: should the client go while its key is on the way, the server
    // still knows whose key to take back.
    if (*ptt != RIG_PTT_OFF)
        session.reportKeyed(true);
    // The last function gets the outcome and corrects the early report, for example when the radio
    // refused the key. It holds the session by reference, so the session must exist when it is
    // called.
    session.change(
        reply, [ptt](Radio& radio) { radio.setPtt(*ptt); }, true,
        [&session, ptt](int status) { session.reportKeyed(keyedAfter(session, *ptt, status)); });
}

void getSplitVfo(RigctlSession& session, const RigctlRequest&, const RigctlReply& reply)
{
    fromState(session, reply, [](const RadioState& radio, RigctlReply& values) -> int {
        // Only an unknown split state fails. The TX VFO is added as it stands, even when its name
        // is empty.
        if (!radio.setup.split)
            return -RIG_ENAVAIL;
        values.add("Split", number(*radio.setup.split ? 1 : 0));
        values.add("TX VFO", radio.setup.txVfo.toLatin1());
        return RIG_OK;
    });
}

void setSplitVfo(RigctlSession& session, const RigctlRequest& request, const RigctlReply& reply)
{
    const std::optional<int> split = whole(request.args[0], RIG_SPLIT_OFF, RIG_SPLIT_ON);
    const std::optional<QString> txVfo = vfo(request.args[1]);
    // Both arguments are required, so switching split off also has to name a VFO that hamlib
    // knows.
    if (!split || !txVfo)
        return invalid(session, reply);
    session.change(reply, [split, txVfo](Radio& radio) { radio.setSplit(*split != 0, *txVfo); });
}

void getSplitFreq(RigctlSession& session, const RigctlRequest&, const RigctlReply& reply)
{
    fromState(session, reply, [](const RadioState& radio, RigctlReply& values) -> int {
        // Goes by the transmit VFO the radio names, whether split is on or not. If that is the VFO
        // in use, the answer is the dial frequency.
        return addFrequency(radio, txVfo(radio), "TX Frequency", values);
    });
}

void setSplitFreq(RigctlSession& session, const RigctlRequest& request, const RigctlReply& reply)
{
    const std::optional<qint64> hz = hertz(request.args[0]);
    if (!hz)
        return invalid(session, reply);
    // A VFO named in the request is not looked at: setSplitFrequency() acts on the radio's own
    // transmit VFO.
    session.change(reply, [hz](Radio& radio) { radio.setSplitFrequency(*hz); });
}

void getSplitMode(RigctlSession& session, const RigctlRequest&, const RigctlReply& reply)
{
    fromState(session, reply, [](const RadioState& radio, RigctlReply& values) -> int {
        // Fails with -RIG_ENAVAIL when the transmit VFO is not named, or is the other VFO and its
        // mode is not known.
        return addMode(radio, txVfo(radio), "TX Mode", "TX Passband", values);
    });
}

void setSplitMode(RigctlSession& session, const RigctlRequest& request, const RigctlReply& reply)
{
    const std::optional<QString> name = mode(request.args[0]);
    const std::optional<int> width = passband(request.args[1]);
    if (!name || !width)
        return invalid(session, reply);
    // As with set_split_freq, the transmit VFO is the radio's choice and not the request's.
    session.change(reply, [name, width](Radio& radio) { radio.setSplitMode(*name, *width); });
}

void getSplitFreqMode(RigctlSession& session, const RigctlRequest&, const RigctlReply& reply)
{
    fromState(session, reply, [](const RadioState& radio, RigctlReply& values) -> int {
        const int status = addFrequency(radio, txVfo(radio), "TX Frequency", values);
        // The mode is asked for only once the frequency is known, so the first failure gives the
        // status.
        return status == RIG_OK ? addMode(radio, txVfo(radio), "TX Mode", "TX Passband", values)
                                : status;
    });
}

void setSplitFreqMode(RigctlSession& session, const RigctlRequest& request,
                      const RigctlReply& reply)
{
    const std::optional<qint64> hz = hertz(request.args[0]);
    const std::optional<QString> name = mode(request.args[1]);
    const std::optional<int> width = passband(request.args[2]);
    if (!hz || !name || !width)
        return invalid(session, reply);
    // Both settings travel as one change. The frequency goes first, and if the radio refuses it
    // the exception skips the mode.
    session.change(reply, [hz, name, width](Radio& radio) {
        radio.setSplitFrequency(*hz);
        radio.setSplitMode(*name, *width);
    });
}

void getLevel(RigctlSession& session, const RigctlRequest& request, const RigctlReply& reply)
{
    // The S-meter is the one level read; rigctld answers others a radio lacks with -1.
    if (request.args[0] != "STRENGTH")
        return invalid(session, reply);
    fromState(session, reply, [](const RadioState& radio, RigctlReply& values) -> int {
        // A radio without a signal reading gets the same status as a level that is not served.
        if (!radio.setup.strength)
            return -RIG_EINVAL;
        values.add("", number(radio.strengthDb));
        return RIG_OK;
    });
}

void setLevel(RigctlSession& session, const RigctlRequest&, const RigctlReply& reply)
{
    // No level can be set, so the arguments are not even looked at.
    invalid(session, reply);
}

void getPowerstat(RigctlSession& session, const RigctlRequest&, const RigctlReply& reply)
{
    fromState(session, reply, [](const RadioState& radio, RigctlReply& values) -> int {
        // An unset value means the radio does not tell its power state; it must not be reported as
        // off, which is a state of its own.
        if (!radio.setup.power)
            return -RIG_ENAVAIL;
        values.add("Power Status", number(*radio.setup.power));
        return RIG_OK;
    });
}

void setPowerstat(RigctlSession& session, const RigctlRequest& request, const RigctlReply& reply)
{
    // Standby passes here, though a radio may lack it: the simulated transceiver takes only on and
    // off and throws for the rest.
    const std::optional<int> status = whole(request.args[0], RIG_POWER_OFF, RIG_POWER_STANDBY);
    if (!status)
        return invalid(session, reply);
    // Also a radio switched off is switched on.
    session.change(
        reply, [status](Radio& radio) { radio.setPowerstat(*status); }, false);
}

void getVfoInfo(RigctlSession& session, const RigctlRequest& request, const RigctlReply& reply)
{
    fromState(session, reply, [&request](const RadioState& radio, RigctlReply& values) -> int {
        // This command names its VFO as an argument, unlike the other reads, which take it from
        // request.vfo.
        const Which vfo = which(radio.setup, request.args[0]);
        int status = addFrequency(radio, vfo, "Freq", values);
        if (status == RIG_OK)
            status = addMode(radio, vfo, "Mode", "Width", values);
        // Added whatever the status, after the frequency and mode so that the order of the values
        // holds. A split state that is not known is given as 0.
        values.add("Split", number(radio.setup.split.value_or(false) ? 1 : 0));
        values.add("SatMode", "0");
        return status;
    });
}

void getInfo(RigctlSession& session, const RigctlRequest&, const RigctlReply& reply)
{
    // The reply is const, so the values go into a copy. Nothing here depends on a reading, and the
    // command succeeds while the radio is lost.
    RigctlReply values = reply;
    values.add("Info", "civ-commander, " + session.hub().description().toUtf8());
    session.answer(values, RIG_OK);
}

void dumpState(RigctlSession& session, const RigctlRequest&, const RigctlReply& reply)
{
    // hamlib's network client asks for this when it opens. It is therefore answered with RIG_OK
    // before the first reading too, with no setup given to RigctlDumpState.
    const std::optional<RadioState>& radio = session.radio();
    const RadioSettings& settings = session.hub().settings();
    // For the simulated transceiver: hamlib's number for a rig without hardware.
    const int model =
        settings.kind == RadioSettings::Kind::Hamlib ? settings.model : int(RIG_MODEL_DUMMY);
    RigctlReply values = reply;
    values.add("",
               RigctlDumpState::text(radio ? std::optional(radio->setup) : std::nullopt, model));
    session.answer(values, RIG_OK);
}

void checkVfo(RigctlSession& session, const RigctlRequest&, const RigctlReply& reply)
{
    // Not in VFO mode, as rigctld without -o: hamlib's client would then have rigctl's
    // command line take a VFO before every argument, and `rigctl -m 2 F 7074000` would fail.
    // rigctld answers this one bare.
    session.answer(QByteArray(reply.extended() ? "ChkVFO: 0\n" : "0\n"));
}

void setVfoOption(RigctlSession& session, const RigctlRequest& request, const RigctlReply& reply)
{
    // Commands are taken with and without their VFO, whichever the client chooses.
    session.answer(reply, whole(request.args[0], 0, 1) ? RIG_OK : -RIG_EINVAL);
}

void getLockMode(RigctlSession& session, const RigctlRequest&, const RigctlReply& reply)
{
    RigctlReply values = reply;
    // A fixed answer: the lock can't be set, as set_lock_mode has no handler in the table.
    values.add("Locked", "0");
    session.answer(values, RIG_OK);
}

void quit(RigctlSession& session, const RigctlRequest&, const RigctlReply&)
{
    // The answer has to go out before finish() ends the session.
    session.answer(QByteArray("RPRT 0\n"));
    session.finish();
}

// Each entry holds the short name, the long name, the number of arguments, a flag and the handler.
// A short name of 0 means there is none, and those above 0x7f are single bytes that have no
// printable ASCII form. A null handler marks a command that is known by name but not carried out.
// The argument count must cover each index the handler reads: set_split_freq_mode reads args[0] to
// args[2] and so states 3.
constexpr RigctlCommand kCommands[] = {
    {'F', "set_freq", 1, true, setFreq},
    {'f', "get_freq", 0, true, getFreq},
    {'M', "set_mode", 2, true, setMode},
    {'m', "get_mode", 0, true, getMode},
    {'V', "set_vfo", 1, false, setVfo},
    {'v', "get_vfo", 0, false, getVfo},
    {'J', "set_rit", 1, true, nullptr},
    {'j', "get_rit", 0, true, nullptr},
    {'Z', "set_xit", 1, true, nullptr},
    {'z', "get_xit", 0, true, nullptr},
    {'T', "set_ptt", 1, true, setPtt},
    {'t', "get_ptt", 0, true, getPtt},
    {'S', "set_split_vfo", 2, true, setSplitVfo},
    {'s', "get_split_vfo", 0, true, getSplitVfo},
    {'I', "set_split_freq", 1, true, setSplitFreq},
    {'i', "get_split_freq", 0, true, getSplitFreq},
    {'X', "set_split_mode", 2, true, setSplitMode},
    {'x', "get_split_mode", 0, true, getSplitMode},
    {'K', "set_split_freq_mode", 3, true, setSplitFreqMode},
    {'k', "get_split_freq_mode", 0, true, getSplitFreqMode},
    {'Y', "set_ant", 2, true, nullptr},
    {'y', "get_ant", 1, true, nullptr},
    {'b', "send_morse", 1, true, nullptr},
    {0x8b, "get_dcd", 0, true, nullptr},
    {'R', "set_rptr_shift", 1, true, nullptr},
    {'r', "get_rptr_shift", 0, true, nullptr},
    {'O', "set_rptr_offs", 1, true, nullptr},
    {'o', "get_rptr_offs", 0, true, nullptr},
    {'C', "set_ctcss_tone", 1, true, nullptr},
    {'c', "get_ctcss_tone", 0, true, nullptr},
    {'D', "set_dcs_code", 1, true, nullptr},
    {'d', "get_dcs_code", 0, true, nullptr},
    {0x90, "set_ctcss_sql", 1, true, nullptr},
    {0x91, "get_ctcss_sql", 0, true, nullptr},
    {0x92, "set_dcs_sql", 1, true, nullptr},
    {0x93, "get_dcs_sql", 0, true, nullptr},
    {'N', "set_ts", 1, true, nullptr},
    {'n', "get_ts", 0, true, nullptr},
    {'U', "set_func", 2, true, nullptr},
    {'u', "get_func", 1, true, nullptr},
    {'L', "set_level", 2, true, setLevel},
    {'l', "get_level", 1, true, getLevel},
    {'P', "set_parm", 2, false, nullptr},
    {'p', "get_parm", 1, false, nullptr},
    {'B', "set_bank", 1, false, nullptr},
    {'E', "set_mem", 1, true, nullptr},
    {'e', "get_mem", 0, true, nullptr},
    {'G', "vfo_op", 1, true, nullptr},
    {'g', "scan", 2, true, nullptr},
    {'H', "set_channel", 1, true, nullptr},
    {'h', "get_channel", 1, true, nullptr},
    {'A', "set_trn", 1, false, nullptr},
    {'a', "get_trn", 0, false, nullptr},
    {0, "reset", 1, false, nullptr}, // its short name '*' asks for the extended protocol
    {0x87, "set_powerstat", 1, false, setPowerstat},
    {0x88, "get_powerstat", 0, false, getPowerstat},
    {0x89, "send_dtmf", 1, true, nullptr},
    {0x8a, "recv_dtmf", 0, true, nullptr},
    {'_', "get_info", 0, false, getInfo},
    {0xf5, "get_rig_info", 0, false, nullptr},
    {0xf3, "get_vfo_info", 1, false, getVfoInfo},
    {0, "dump_state", 0, false, dumpState},
    {'1', "dump_caps", 0, false, nullptr},
    {'2', "power2mW", 3, false, nullptr},
    {'4', "mW2power", 3, false, nullptr},
    {0, "set_clock", 1, false, nullptr},
    {0, "get_clock", 0, false, nullptr},
    {0, "chk_vfo", 0, false, checkVfo},
    {0, "set_vfo_opt", 1, false, setVfoOption},
    {0, "set_lock_mode", 1, false, nullptr},
    {0, "get_lock_mode", 0, false, getLockMode},
    {'q', "quit", 0, false, quit},
    {'Q', "quit", 0, false, quit},
};
} // namespace

// Searches the table from the top and returns the first match, or null for a name it does not
// hold. A command returned may have a null handler, so the caller has to check that before calling
// it.
const RigctlCommand* RigctlCommands::find(const RigctlRequest& request)
{
    for (const RigctlCommand& command : kCommands) {
        // Long and short names are kept apart: "f" finds get_freq only as a short name. The cast
        // to unsigned char lets a byte such as 0x8b match where char is signed, and the test for 0
        // keeps a NUL byte from matching the entries without a short name.
        const bool named =
            request.longName ? request.name == command.longName
                             : request.name.size() == 1 && command.shortName != 0 &&
                                   static_cast<unsigned char>(request.name[0]) == command.shortName;
        if (named)
            return &command;
    }
    return nullptr;
}

std::span<const RigctlCommand> RigctlCommands::all()
{
    // The table has static storage, so the span and pointers from find() stay valid as long as the
    // program runs.
    return kCommands;
}

bool RigctlCommands::isVfo(const QByteArray& word)
{
    // Uses the check that set_vfo applies to its argument, so both agree on which words are VFO
    // names, and a word with a NUL in it is none.
    return vfo(word).has_value();
}
