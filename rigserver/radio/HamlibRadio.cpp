#include "HamlibRadio.h"

#include "CommanderError.h"
#include "Log.h"

#include <QScopeGuard>
#include <clocale>
#include <hamlib/rig.h>

namespace
{
CommanderError failure(const QString& what, int status)
{
    // rigerror2 gives the bare message; rigerror would append hamlib's debug history.
    return CommanderError(
        what + QStringLiteral(": ") + QString::fromUtf8(rigerror2(status)).trimmed(), status);
}

void require(int status, const char* what)
{
    if (status != RIG_OK)
        throw failure(QLatin1String(what), status);
}

// hamlib's value for a name; what: "mode", "VFO".
template <typename Value>
Value parsed(const QString& name, Value (*parse)(const char*), Value none, const char* what)
{
    const QByteArray bytes = name.toLatin1();
    const Value value = parse(bytes.constData());
    if (value == none)
        throw CommanderError(QStringLiteral("unknown %1: %2").arg(QLatin1String(what), name),
                             -RIG_EINVAL);
    return value;
}

rmode_t parsedMode(const QString& mode)
{
    return parsed<rmode_t>(mode, rig_parse_mode, RIG_MODE_NONE, "mode");
}

vfo_t parsedVfo(const QString& vfo)
{
    return parsed<vfo_t>(vfo, rig_parse_vfo, RIG_VFO_NONE, "VFO");
}

pbwidth_t width(int passbandHz)
{
    return passbandHz < 0 ? RIG_PASSBAND_NOCHANGE : pbwidth_t(passbandHz);
}

QString vfoName(vfo_t vfo)
{
    return QString::fromLatin1(rig_strvfo(vfo));
}

QString modeName(rmode_t mode)
{
    return QString::fromLatin1(rig_strrmode(mode));
}

qint64 wholeHertz(freq_t frequency)
{
    return qint64(frequency + 0.5);
}

// Charged for an exchange with a radio behind rigctld, whose bus the server cannot see.
constexpr int kNetworkRadioBaud = 19200;

// A read that asked the radio leaves hamlib's cache fresh; one older than this was answered
// from the cache (from what the radio reported), without the bus.
constexpr int kFreshCacheMs = 5;

// How long ago hamlib's cache of the value was last filled: by a read that asked the radio, by
// a set, or by a report of the radio.
int cacheAgeMs(RIG* rig, RadioReading reading)
{
    freq_t frequency = 0;
    int frequencyAgeMs = 0;
    rmode_t mode = RIG_MODE_NONE;
    int modeAgeMs = 0;
    pbwidth_t width = 0;
    int widthAgeMs = 0;
    rig_get_cache(rig, RIG_VFO_CURR, &frequency, &frequencyAgeMs, &mode, &modeAgeMs, &width,
                  &widthAgeMs);
    return reading == RadioReading::Frequency ? frequencyAgeMs : modeAgeMs;
}

// Errors that mean the radio does not answer, as opposed to refusing a question.
bool isSilence(int status)
{
    return status == -RIG_ETIMEOUT || status == -RIG_EIO || status == -RIG_EPROTO;
}
} // namespace

HamlibRadio::HamlibRadio(int model, QString device, int speed, int civAddress, SerialLines lines)
    : m_model(model), m_device(std::move(device)), m_speed(speed), m_civAddress(civAddress),
      m_lines(lines)
{
    // Hamlib switches LC_NUMERIC to "C" around its calls and back through the name pointer it
    // saved, which that switch frees unless the locale already is "C"; so keep it "C". Our own
    // texts never use the C library's locale (see LocaleDecimalSeparator).
    std::setlocale(LC_NUMERIC, "C");
}

HamlibRadio::~HamlibRadio()
{
    close();
}

bool HamlibRadio::isKnownMode(const QString& mode)
{
    const QByteArray name = mode.toLatin1();
    return !mode.isEmpty() && rig_parse_mode(name.constData()) != RIG_MODE_NONE;
}

void HamlibRadio::followLogLevel()
{
    rig_set_debug(Log::level() == Log::Level::Verbose ? RIG_DEBUG_WARN : RIG_DEBUG_NONE);
}

bool HamlibRadio::sameVfo(const QString& one, const QString& other)
{
    const auto plain = [](const QString& name) {
        if (name == QLatin1String("Main"))
            return QStringLiteral("VFOA");
        if (name == QLatin1String("Sub"))
            return QStringLiteral("VFOB");
        return name;
    };
    return !one.isEmpty() && plain(one) == plain(other);
}

bool HamlibRadio::isKnownVfo(const QString& vfo)
{
    const QByteArray name = vfo.toLatin1();
    return !vfo.isEmpty() && rig_parse_vfo(name.constData()) != RIG_VFO_NONE;
}

QString HamlibRadio::description() const
{
    QString text = QStringLiteral("hamlib model ") + QString::number(m_model);
    if (!m_device.isEmpty())
        text += QStringLiteral(" (") + m_device + QLatin1Char(')');
    return text;
}

void HamlibRadio::open()
{
    close();
    followLogLevel();
    m_rig = rig_init(rig_model_t(m_model));
    if (!m_rig)
        throw CommanderError(QStringLiteral("hamlib knows no model ") + QString::number(m_model));
    try {
        if (!m_device.isEmpty())
            configure("rig_pathname", m_device);
        if (m_speed > 0)
            configure("serial_speed", QString::number(m_speed));
        if (m_civAddress > 0)
            configure("civaddr", QStringLiteral("0x") + QString::number(m_civAddress, 16));
        configureLines();
        if (m_rig->caps->async_data_supported)
            configure("async", QStringLiteral("1"));
        const int status = rig_open(m_rig);
        if (status != RIG_OK)
            throw failure(QStringLiteral("opening ") + description(), status);
    } catch (...) {
        rig_cleanup(m_rig);
        m_rig = nullptr;
        throw;
    }
    rig_set_cache_timeout_ms(m_rig, HAMLIB_CACHE_ALL, 0);
    m_hasStrength = rig_has_get_level(m_rig, RIG_LEVEL_STRENGTH) != 0;
    m_bus = chooseBusModel();
    readSetup();
    if (m_rig->caps->async_data_supported)
        takeReports();
}

void HamlibRadio::close()
{
    if (!m_rig)
        return;
    rig_close(m_rig);
    rig_cleanup(m_rig);
    m_rig = nullptr;
    m_setup = {};
}

double HamlibRadio::read(RadioReading reading, RadioState& state, Clock::time_point)
{
    RIG* rig = requireOpen();
    if (reading == RadioReading::Strength)
        return readStrength(rig, state);
    if (reading == RadioReading::Frequency) {
        freq_t frequency = 0;
        const int status = rig_get_freq(rig, RIG_VFO_CURR, &frequency);
        if (status != RIG_OK)
            throw failure(QStringLiteral("reading the frequency"), status);
        state.frequencyHz = wholeHertz(frequency);
    } else {
        rmode_t mode = RIG_MODE_NONE;
        pbwidth_t width = 0;
        const int status = rig_get_mode(rig, RIG_VFO_CURR, &mode, &width);
        if (status != RIG_OK)
            throw failure(QStringLiteral("reading the mode"), status);
        state.mode = modeName(mode);
        state.passbandHz = int(width);
    }
    return cacheAgeMs(rig, reading) > kFreshCacheMs ? 0 : m_bus.busMs(reading);
}

double HamlibRadio::readStrength(RIG* rig, RadioState& state)
{
    if (!m_hasStrength)
        return 0;
    value_t level{};
    const int status = rig_get_level(rig, RIG_VFO_CURR, RIG_LEVEL_STRENGTH, &level);
    if (isSilence(status))
        throw failure(QStringLiteral("reading the S-meter"), status);
    // Some radios give no S-meter while transmitting: keep the last reading then.
    if (status == RIG_OK)
        state.strengthDb = level.i;
    else
        Log::debug(failure(QStringLiteral("S-meter not read"), status).message());
    return m_bus.busMs(RadioReading::Strength);
}

double HamlibRadio::setFrequency(qint64 hz, Clock::time_point)
{
    const int status = rig_set_freq(requireOpen(), RIG_VFO_CURR, freq_t(hz));
    if (status != RIG_OK)
        throw failure(QStringLiteral("setting the frequency"), status);
    return m_bus.busMs(RigStep::Kind::Frequency);
}

double HamlibRadio::setMode(const QString& mode, int passbandHz, Clock::time_point)
{
    const rmode_t parsed = parsedMode(mode);
    require(rig_set_mode(requireOpen(), RIG_VFO_CURR, parsed, width(passbandHz)),
            "setting the mode");
    return m_bus.busMs(RigStep::Kind::Mode);
}

void HamlibRadio::setPtt(int ptt)
{
    require(rig_set_ptt(requireOpen(), RIG_VFO_CURR, ptt_t(ptt)), "setting PTT");
    m_setup.ptt = ptt;
}

void HamlibRadio::setVfo(const QString& vfo)
{
    const vfo_t parsed = parsedVfo(vfo);
    require(rig_set_vfo(requireOpen(), parsed), "selecting the VFO");
    if (parsed != RIG_VFO_CURR)
        takeVfo(parsed);
}

void HamlibRadio::setSplit(bool on, const QString& txVfo)
{
    const vfo_t parsed = parsedVfo(txVfo);
    require(
        rig_set_split_vfo(requireOpen(), RIG_VFO_CURR, on ? RIG_SPLIT_ON : RIG_SPLIT_OFF, parsed),
        "setting split");
    m_setup.split = on;
    m_setup.txVfo = vfoName(parsed);
}

void HamlibRadio::setSplitFrequency(qint64 hz)
{
    require(rig_set_split_freq(requireOpen(), RIG_VFO_CURR, freq_t(hz)),
            "setting the split frequency");
    if (sameVfo(m_setup.txVfo, m_setup.otherVfo))
        m_setup.otherFrequencyHz = hz;
}

void HamlibRadio::setSplitMode(const QString& mode, int passbandHz)
{
    const rmode_t parsed = parsedMode(mode);
    require(rig_set_split_mode(requireOpen(), RIG_VFO_CURR, parsed, width(passbandHz)),
            "setting the split mode");
    if (sameVfo(m_setup.txVfo, m_setup.otherVfo))
        takeOtherMode(parsed, passbandHz);
}

void HamlibRadio::setFrequencyOf(const QString& vfo, qint64 hz)
{
    const vfo_t parsed = parsedVfo(vfo);
    require(rig_set_freq(requireOpen(), parsed, freq_t(hz)), "setting the frequency");
    if (sameVfo(vfoName(parsed), m_setup.otherVfo))
        m_setup.otherFrequencyHz = hz;
}

void HamlibRadio::setModeOf(const QString& vfo, const QString& mode, int passbandHz)
{
    const vfo_t parsedVfoName = parsedVfo(vfo);
    const rmode_t parsed = parsedMode(mode);
    require(rig_set_mode(requireOpen(), parsedVfoName, parsed, width(passbandHz)),
            "setting the mode");
    if (sameVfo(vfoName(parsedVfoName), m_setup.otherVfo))
        takeOtherMode(parsed, passbandHz);
}

void HamlibRadio::setPowerstat(int status)
{
    require(rig_set_powerstat(requireOpen(), powerstat_t(status)), "setting the power status");
    m_setup.power = status;
}

void HamlibRadio::readSetup()
{
    m_setup = {};
    m_setup.modes = m_rig->state.mode_list;
    m_setup.pttType = int(m_rig->state.pttport.type.ptt);
    m_setup.strength = m_hasStrength;
    // The controls once at the open, each where the model has it (hamlib answers some from its
    // own state); what cannot be read stays unknown. A radio that cannot tell its VFO is on
    // the one hamlib takes it to be on. A radio that leaves a question unanswered is asked
    // nothing more, and each is asked once: every try waits out hamlib's timeout, holding the
    // radio's thread from every command meanwhile.
    const short retries = std::exchange(m_rig->state.rigport.retry, short(0));
    const auto restore = qScopeGuard([this, retries] { m_rig->state.rigport.retry = retries; });
    vfo_t vfo = RIG_VFO_NONE;
    const int vfoStatus = rig_get_vfo(m_rig, &vfo);
    takeVfo(vfoStatus == RIG_OK ? vfo : m_rig->state.current_vfo);
    ptt_t ptt = RIG_PTT_OFF;
    const int pttStatus =
        vfoStatus == -RIG_ETIMEOUT ? vfoStatus : rig_get_ptt(m_rig, RIG_VFO_CURR, &ptt);
    if (pttStatus == -RIG_ETIMEOUT)
        return;
    if (pttStatus == RIG_OK)
        m_setup.ptt = int(ptt);
    powerstat_t power = RIG_POWER_UNKNOWN;
    const int powerStatus = rig_get_powerstat(m_rig, &power);
    if (powerStatus == -RIG_ETIMEOUT)
        return;
    if (powerStatus == RIG_OK)
        m_setup.power = int(power);
    readOtherVfo();
    readSplit();
}

void HamlibRadio::readOtherVfo()
{
    // Only from a radio that reads another VFO without switching to it, which would flip its
    // display and every program's readout.
    const vfo_t other = rig_parse_vfo(m_setup.otherVfo.toLatin1().constData());
    const int targetable = m_rig->caps->targetable_vfo;
    if (other == RIG_VFO_NONE || !(targetable & RIG_TARGETABLE_FREQ))
        return;
    freq_t frequency = 0;
    if (rig_get_freq(m_rig, other, &frequency) == RIG_OK)
        m_setup.otherFrequencyHz = wholeHertz(frequency);
    rmode_t mode = RIG_MODE_NONE;
    pbwidth_t otherWidth = 0;
    if ((targetable & RIG_TARGETABLE_MODE) &&
        rig_get_mode(m_rig, other, &mode, &otherWidth) == RIG_OK)
        takeOtherMode(mode, int(otherWidth));
}

void HamlibRadio::readSplit()
{
    split_t split = RIG_SPLIT_OFF;
    vfo_t txVfo = RIG_VFO_NONE;
    if (rig_get_split_vfo(m_rig, RIG_VFO_CURR, &split, &txVfo) != RIG_OK)
        return;
    m_setup.split = split == RIG_SPLIT_ON;
    m_setup.txVfo = vfoName(txVfo);
    // What split transmits on is the other VFO's frequency and mode.
    if (split != RIG_SPLIT_ON || !sameVfo(m_setup.txVfo, m_setup.otherVfo))
        return;
    freq_t frequency = 0;
    if (rig_get_split_freq(m_rig, RIG_VFO_CURR, &frequency) == RIG_OK)
        m_setup.otherFrequencyHz = wholeHertz(frequency);
    rmode_t mode = RIG_MODE_NONE;
    pbwidth_t txWidth = 0;
    if (rig_get_split_mode(m_rig, RIG_VFO_CURR, &mode, &txWidth) == RIG_OK)
        takeOtherMode(mode, int(txWidth));
}

void HamlibRadio::takeVfo(vfo_t vfo)
{
    // The pairs whose other half the server keeps apart.
    vfo_t other = RIG_VFO_NONE;
    if (vfo == RIG_VFO_A || vfo == RIG_VFO_B)
        other = vfo == RIG_VFO_A ? RIG_VFO_B : RIG_VFO_A;
    else if (vfo == RIG_VFO_MAIN || vfo == RIG_VFO_SUB)
        other = vfo == RIG_VFO_MAIN ? RIG_VFO_SUB : RIG_VFO_MAIN;
    const bool known = vfo != RIG_VFO_NONE && vfo != RIG_VFO_CURR;
    m_setup.vfo = known ? vfoName(vfo) : QString();
    m_setup.otherVfo = other != RIG_VFO_NONE ? vfoName(other) : QString();
    m_setup.otherFrequencyHz.reset();
    m_setup.otherMode.clear();
    m_setup.otherPassbandHz = 0;
}

void HamlibRadio::takeOtherMode(rmode_t mode, int passbandHz)
{
    m_setup.otherMode = modeName(mode);
    if (passbandHz >= 0)
        m_setup.otherPassbandHz = passbandHz;
}

BusModel HamlibRadio::chooseBusModel() const
{
    const rig_port_t port = m_rig->caps->port_type;
    if (port == RIG_PORT_NETWORK || port == RIG_PORT_UDP_NETWORK)
        return {BusModel::Protocol::Civ, kNetworkRadioBaud};
    if (port != RIG_PORT_SERIAL)
        return {};
    const int baud = m_speed > 0 ? m_speed : m_rig->caps->serial_rate_max;
    return {RIG_BACKEND_NUM(m_model) == RIG_ICOM ? BusModel::Protocol::HamlibIcom
                                                 : BusModel::Protocol::TextCat,
            baud};
}

void HamlibRadio::configure(const char* token, const QString& value)
{
    const QByteArray bytes = value.toLocal8Bit();
    const int status = rig_set_conf(m_rig, rig_token_lookup(m_rig, token), bytes.constData());
    if (status != RIG_OK)
        throw failure(QStringLiteral("setting ") + QLatin1String(token), status);
}

void HamlibRadio::configureLines()
{
    // Hamlib's words for each setting; none where the model's own stays.
    static const char* const holds[] = {nullptr, "ON", "OFF"};
    static const char* const handshakes[] = {nullptr, "None", "XONXOFF", "Hardware"};
    const std::pair<const char*, const char*> settings[] = {
        {"dtr_state", holds[int(m_lines.dtr)]},
        {"rts_state", holds[int(m_lines.rts)]},
        {"serial_handshake", handshakes[int(m_lines.handshake)]}};
    for (const auto& [token, value] : settings) {
        if (value)
            configure(token, QLatin1String(value));
    }
}

void HamlibRadio::takeReports()
{
    // Hamlib calls these on its own reader thread.
    rig_set_freq_callback(
        m_rig,
        [](RIG*, vfo_t, freq_t frequency, rig_ptr_t self) {
            static_cast<HamlibRadio*>(self)->announce({wholeHertz(frequency), std::nullopt});
            return int(RIG_OK);
        },
        this);
    rig_set_mode_callback(
        m_rig,
        [](RIG*, vfo_t, rmode_t mode, pbwidth_t, rig_ptr_t self) {
            static_cast<HamlibRadio*>(self)->announce(
                {std::nullopt, QString::fromLatin1(rig_strrmode(mode))});
            return int(RIG_OK);
        },
        this);
    Log::debug(description() + QStringLiteral(": taking the changes the radio reports itself"));
}

RIG* HamlibRadio::requireOpen() const
{
    if (!m_rig)
        throw CommanderError(QStringLiteral("the radio is not open"));
    return m_rig;
}
