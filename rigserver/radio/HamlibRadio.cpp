#include "HamlibRadio.h"

#include "CommanderError.h"
#include "Log.h"

#include <clocale>
#include <hamlib/rig.h>

namespace
{
CommanderError failure(const QString& what, int status)
{
    // rigerror2 gives the bare message; rigerror would append hamlib's debug history.
    return CommanderError(what + QStringLiteral(": ") +
                          QString::fromUtf8(rigerror2(status)).trimmed());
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
        state.mode = QString::fromLatin1(rig_strrmode(mode));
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
    const QByteArray name = mode.toLatin1();
    const rmode_t parsed = rig_parse_mode(name.constData());
    if (parsed == RIG_MODE_NONE)
        throw CommanderError(QStringLiteral("unknown mode: ") + mode);
    const pbwidth_t width = passbandHz < 0 ? RIG_PASSBAND_NOCHANGE : pbwidth_t(passbandHz);
    const int status = rig_set_mode(requireOpen(), RIG_VFO_CURR, parsed, width);
    if (status != RIG_OK)
        throw failure(QStringLiteral("setting the mode"), status);
    return m_bus.busMs(RigStep::Kind::Mode);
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
