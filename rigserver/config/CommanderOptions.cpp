/*
 * Merges the config file and the command line into one CommanderOptions, and turns radio and
 * rigctl settings back into the same keys and values. parse() applies the file first and then the
 * options given, both through set(), so both sources meet the same checks and the command line
 * wins. The helpers at the top check a value and throw a CommanderError that quotes it shortened.
 * applyLines() is the exception: it gathers the errors of a file's lines, and readConfig() joins
 * them into one.
 */
#include "CommanderOptions.h"

#include "CommanderError.h"
#include "Excerpt.h"
#include "ServiceNames.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <span>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// parse() makes one command line option of each name here, and radioKeys() returns them. A key
// added here also needs a branch in set(), or the option is accepted and then refused as an
// unknown setting.
const char* const kValueKeys[] = {"radio", "model", "device",    "speed",   "civ-address",
                                  "dtr",   "rts",   "handshake", "poll-ms", "seed"};
// Kept apart from kValueKeys so that rigctlKeys() can name just these; parse() goes through both
// tables.
const char* const kRigctlKeys[] = {"rigctl", "rigctl-address", "rigctl-port"};
// The values of the keys "dtr" and "rts", and of "handshake", in the order of their enums; the
// model's own setting has none (the key is left out).
const char* const kHolds[] = {"", "on", "off"};
// set() casts an index in this table to the enum and radioSettings() indexes the table by the
// enum: "xonxoff" is at 2 and becomes Handshake(2). Reordering one without the other changes what
// a file means.
const char* const kHandshakes[] = {"", "none", "xonxoff", "hardware"};

// The index of value in names, from 1 (0 stands for the model's own setting, which no value
// names); throws naming the key and the values it takes.
template <std::size_t N>
int namedValue(const QString& key, const QString& value, const char* const (&names)[N])
{
    // Collects the names passed over, so that when nothing matches it holds all of them for the
    // message, such as "(on or off)" for dtr.
    QStringList taken;
    for (std::size_t index = 1; index < N; ++index) {
        // The match is exact, case included: "ON" is refused.
        if (value == QLatin1String(names[index]))
            return int(index);
        taken.append(QLatin1String(names[index]));
    }
    throw CommanderError(QStringLiteral("bad value for %1: \"%2\" (%3)")
                             .arg(key, Excerpt::of(value), taken.join(QStringLiteral(" or "))));
}

QStringList keysOf(std::span<const char* const> keys)
{
    // Taking a span lets tables of different lengths share this loop.
    QStringList names;
    for (const char* key : keys)
        names.append(QLatin1String(key));
    return names;
}

// Both bounds are allowed values. Callers narrow the result to int or quint32, so the bounds they
// pass must fit that type.
qint64 number(const QString& key, const QString& text, qint64 lowest, qint64 highest)
{
    bool ok = false;
    // The text is read as decimal; an empty text, trailing letters or a number too large for
    // qint64 clear ok and are refused below like a value out of range.
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < lowest || value > highest)
        throw CommanderError(QStringLiteral("bad value for %1: \"%2\" (%3 to %4)")
                                 .arg(key, Excerpt::of(text))
                                 .arg(lowest)
                                 .arg(highest));
    return value;
}

// A CI-V address as radio manuals give it, in hex with 0x ("0x94"), or in decimal.
int civAddress(const QString& key, const QString& text)
{
    // The prefix alone decides the base: "0x94" loses its first two characters and gives 148,
    // while a plain "94" is decimal 94, which is 0x5e.
    const bool hex = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    bool ok = false;
    const int value = hex ? text.mid(2).toInt(&ok, 16) : text.toInt(&ok, 10);
    if (!ok || value < 0 || value > 0xFF)
        throw CommanderError(
            QStringLiteral("bad value for %1: \"%2\" (0x01 to 0xff, 0 for the model's)")
                .arg(key, Excerpt::of(text)));
    return value;
}

// A literal IP address: a host name would need a look-up before every start.
QString ipAddress(const QString& key, const QString& text)
{
    // QHostAddress stays null for text that is no IPv4 or IPv6 literal, the empty text included.
    // The text itself is returned, so the spelling given is kept.
    if (QHostAddress(text).isNull())
        throw CommanderError(
            QStringLiteral("bad value for %1: \"%2\" (an IP address, such as 127.0.0.1)")
                .arg(key, Excerpt::of(text)));
    return text;
}

void checkPositional(const QStringList& words)
{
    // The auto-start of Vandrel passes "Commander <topic>"; anything else is a mistake.
    if (words.isEmpty())
        return;
    // The size is tested first, so both indexes exist when they are read.
    const bool known = words.size() == 2 && words[0] == QLatin1String("Commander") &&
                       (words[1] == ServiceNames::uiTopic || words[1] == ServiceNames::serverTopic);
    if (!known)
        throw CommanderError(QStringLiteral("unexpected arguments: ") +
                             words.join(QLatin1Char(' ')));
}
} // namespace

QString CommanderOptions::defaultConfigPath()
{
    // A variable that is set but empty counts as unset. Whether the file exists is not checked
    // here; parse() does that.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/vandrel/civ-commander.conf");
}

QString CommanderOptions::helpText()
{
    // The ranges are written out by hand and repeat the limits in set(), such as 20 to 60000 for
    // poll-ms; change both together.
    return QStringLiteral(
        "Usage: civ-commander [options] [Commander TOPIC]\n"
        "Serves the DDE service \"CI-V Commander\" for Vandrel from a radio.\n\n"
        "  --radio sim|hamlib  the built-in simulated transceiver (default) or a hamlib rig\n"
        "  --model N           hamlib model number (default 2, NET rigctl; 1 is the dummy rig)\n"
        "  --device PATH       serial device, or host:port for model 2 (default: hamlib's)\n"
        "  --speed BAUD        serial speed, 0 or 300 to 10000000 (default: the model's;\n"
        "                      the simulated transceiver's bus: 19200)\n"
        "  --civ-address ADDR  CI-V address of an Icom radio, such as 0x94 (default: the "
        "model's)\n"
        "  --dtr on|off        hold the serial port's DTR line on or off (default: as hamlib\n"
        "                      leaves it for the model)\n"
        "  --rts on|off        the same for RTS (not with the hardware handshake)\n"
        "  --handshake none|xonxoff|hardware\n"
        "                      the serial handshake (default: the model's)\n"
        "  --poll-ms MS        longest pause between reads of the frequency or the S-meter,\n"
        "                      20 to 60000 (default 200); a moving frequency is read faster\n"
        "  --seed N            fixed seed for the simulated transceiver's fading\n"
        "  --rigctl on|off     serve hamlib's network protocol (rigctld's) to other programs,\n"
        "                      WSJT-X's and fldigi's \"Hamlib NET rigctl\" (default on)\n"
        "  --rigctl-address IP the address to serve it on (default 127.0.0.1); another\n"
        "                      address lets anyone who reaches it key the transmitter:\n"
        "                      the protocol has no authentication\n"
        "  --rigctl-port PORT  its TCP port, 0 for any free one (default 4532, rigctld's)\n"
        "  --test              read the radio once, say what it read or what went wrong, and "
        "exit\n"
        "  --config FILE       settings file (default "
        "$XDG_CONFIG_HOME/vandrel/civ-commander.conf)\n"
        "  -v, --verbose       log details (also hamlib's warnings)\n"
        "  -q, --quiet         log errors only\n"
        "  -h, --help          show this text\n"
        "      --version       show the version\n");
}

CommanderOptions CommanderOptions::parse(const QStringList& arguments)
{
    QCommandLineParser parser;
    // Lets "-poll-ms" stand for "--poll-ms". In return, short options cannot be run together:
    // "-vq" is read as one option named vq.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const char* key : kValueKeys)
        parser.addOption(
            QCommandLineOption(QLatin1String(key), QString(), QStringLiteral("value")));
    for (const char* key : kRigctlKeys)
        parser.addOption(
            QCommandLineOption(QLatin1String(key), QString(), QStringLiteral("value")));
    parser.addOption(
        QCommandLineOption(QStringLiteral("config"), QString(), QStringLiteral("file")));
    parser.addOption(
        QCommandLineOption(QStringList{QStringLiteral("v"), QStringLiteral("verbose")}));
    parser.addOption(QCommandLineOption(QStringList{QStringLiteral("q"), QStringLiteral("quiet")}));
    parser.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}));
    parser.addOption(QCommandLineOption(QStringLiteral("test")));
    // parse(), unlike process(), does not print and exit on an error, so a bad option reaches the
    // caller as an exception like the other failures.
    if (!parser.parse(arguments))
        throw CommanderError(parser.errorText());
    checkPositional(parser.positionalArguments());

    CommanderOptions options;
    // These two are only recorded; acting on them is left to the caller.
    options.helpRequested = parser.isSet(QStringLiteral("help"));
    options.testRequested = parser.isSet(QStringLiteral("test"));
    const QString config = parser.value(QStringLiteral("config"));
    // A file named with --config must be readable, or this throws. Only the default file may be
    // missing, hence the exists() test in the other branch.
    if (!config.isEmpty())
        options.readConfig(config);
    else if (QFile::exists(defaultConfigPath()))
        options.readConfig(defaultConfigPath());
    // Must come after the file is read, as set() overwrites whatever value the key had.
    for (const auto& keys :
         {std::span<const char* const>(kValueKeys), std::span<const char* const>(kRigctlKeys)}) {
        for (const char* key : keys) {
            // An option not given has an empty value here; passing it on would throw for most keys
            // and would clear the file's device.
            if (!parser.isSet(QLatin1String(key)))
                continue;
            // For an option given more than once, value() returns the last one.
            options.set(QLatin1String(key), parser.value(QLatin1String(key)));
            // Reached only when set() accepted the value, so the list holds no refused key.
            options.commandLineKeys.append(QLatin1String(key));
        }
    }
    // With neither option the file's "log" level stands. With both, quiet wins because it is
    // tested last.
    if (parser.isSet(QStringLiteral("verbose")))
        options.logLevel = Log::Level::Verbose;
    if (parser.isSet(QStringLiteral("quiet")))
        options.logLevel = Log::Level::Quiet;
    return options;
}

QStringList CommanderOptions::radioKeys()
{
    return keysOf(kValueKeys);
}

QStringList CommanderOptions::rigctlKeys()
{
    return keysOf(kRigctlKeys);
}

QList<CommanderOptions::Setting> CommanderOptions::rigctlSettings(const RigctlSettings& rigctl)
{
    // A default-constructed object is the reference, so the defaults are defined in RigctlSettings
    // alone. With all three at their defaults the list is empty.
    const RigctlSettings defaults;
    QList<Setting> settings;
    if (rigctl.enabled != defaults.enabled)
        settings.append({QStringLiteral("rigctl"),
                         rigctl.enabled ? QStringLiteral("on") : QStringLiteral("off")});
    if (rigctl.address != defaults.address)
        settings.append({QStringLiteral("rigctl-address"), rigctl.address});
    if (rigctl.port != defaults.port)
        settings.append({QStringLiteral("rigctl-port"), QString::number(rigctl.port)});
    return settings;
}

// Settings that do not belong to the kind of radio are dropped: the model, device, CI-V address
// and serial lines are given for hamlib only, the seed for the simulated radio only. Speed and
// poll-ms can appear for both.
QList<CommanderOptions::Setting> CommanderOptions::radioSettings(const RadioSettings& radio)
{
    const RadioSettings defaults;
    QList<Setting> settings;
    const bool hamlib = radio.kind == RadioSettings::Kind::Hamlib;
    settings.append(
        {QStringLiteral("radio"), hamlib ? QStringLiteral("hamlib") : QStringLiteral("sim")});
    // Not compared with the default: a hamlib radio's model is always written out.
    if (hamlib)
        settings.append({QStringLiteral("model"), QString::number(radio.model)});
    if (hamlib && !radio.device.isEmpty())
        settings.append({QStringLiteral("device"), radio.device});
    if (radio.speed != defaults.speed)
        settings.append({QStringLiteral("speed"), QString::number(radio.speed)});
    // Two hex digits, padded with zero, in the form civAddress() reads back: 148 gives 0x94 and 7
    // gives 0x07.
    if (hamlib && radio.civAddress != defaults.civAddress)
        settings.append({QStringLiteral("civ-address"),
                         QStringLiteral("0x%1").arg(radio.civAddress, 2, 16, QLatin1Char('0'))});
    // The reverse of namedValue(): the enum's number picks the name.
    const std::pair<const char*, const char*> lines[] = {
        {"dtr", kHolds[int(radio.lines.dtr)]},
        {"rts", kHolds[int(radio.lines.rts)]},
        {"handshake", kHandshakes[int(radio.lines.handshake)]}};
    for (const auto& [key, value] : lines) {
        // The name at index 0 is empty, so a line left to the model gives no key.
        if (hamlib && *value)
            settings.append({QLatin1String(key), QLatin1String(value)});
    }
    if (radio.pollMs != defaults.pollMs)
        settings.append({QStringLiteral("poll-ms"), QString::number(radio.pollMs)});
    // Tests whether a seed is present, not its value: a fixed seed of 0 is written too.
    if (!hamlib && radio.seed)
        settings.append({QStringLiteral("seed"), QString::number(*radio.seed)});
    return settings;
}

std::optional<CommanderOptions::Setting> CommanderOptions::parseLine(const QString& line)
{
    const QString text = line.trimmed();
    // Only a whole line can be a comment; a '#' after a value stays part of that value.
    if (text.isEmpty() || text.startsWith(QLatin1Char('#')) || text.startsWith(QLatin1Char(';')))
        return std::nullopt;
    // The first '=' divides the line, so a value may contain more of them: "device = a=b" gives
    // "device" and "a=b". Nothing after the '=' gives an empty value, which is left for set() to
    // judge.
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    if (equals < 0)
        throw CommanderError(QStringLiteral("expected key = value"));
    return Setting{text.left(equals).trimmed(), text.mid(equals + 1).trimmed()};
}

// Values are checked before they are assigned, so a call that throws leaves the setting as it was.
// Setting a key again replaces its earlier value.
void CommanderOptions::set(const QString& key, const QString& value)
{
    // A branch that tests the value along with the key falls through when the value is wrong:
    // "rigctl = maybe" ends in the last branch, whose message therefore says "setting or value". A
    // speed of "0" skips the range check, as number() would refuse it for being below 300.
    if (key == QLatin1String("radio") &&
        (value == QLatin1String("sim") || value == QLatin1String("hamlib")))
        radio.kind = value == QLatin1String("sim") ? RadioSettings::Kind::Simulated
                                                   : RadioSettings::Kind::Hamlib;
    else if (key == QLatin1String("radio"))
        throw CommanderError(
            QStringLiteral("bad value for radio: \"%1\" (sim or hamlib)").arg(Excerpt::of(value)));
    else if (key == QLatin1String("model"))
        radio.model = int(number(key, value, 1, 999999));
    else if (key == QLatin1String("device"))
        radio.device = value;
    else if (key == QLatin1String("speed"))
        radio.speed = value == QLatin1String("0") ? 0 : int(number(key, value, 300, 10000000));
    else if (key == QLatin1String("civ-address"))
        radio.civAddress = civAddress(key, value);
    else if (key == QLatin1String("dtr"))
        radio.lines.dtr = SerialLines::Hold(namedValue(key, value, kHolds));
    else if (key == QLatin1String("rts"))
        radio.lines.rts = SerialLines::Hold(namedValue(key, value, kHolds));
    else if (key == QLatin1String("handshake"))
        radio.lines.handshake = SerialLines::Handshake(namedValue(key, value, kHandshakes));
    else if (key == QLatin1String("poll-ms"))
        radio.pollMs = int(number(key, value, 20, 60000));
    else if (key == QLatin1String("seed"))
        radio.seed = quint32(number(key, value, 0, 0xFFFFFFFFLL));
    else if (key == QLatin1String("rigctl") &&
             (value == QLatin1String("on") || value == QLatin1String("off")))
        rigctl.enabled = value == QLatin1String("on");
    else if (key == QLatin1String("rigctl-address"))
        rigctl.address = ipAddress(key, value);
    else if (key == QLatin1String("rigctl-port"))
        rigctl.port = int(number(key, value, 0, 65535));
    else if (key == QLatin1String("log") && value == QLatin1String("quiet"))
        logLevel = Log::Level::Quiet;
    else if (key == QLatin1String("log") && value == QLatin1String("normal"))
        logLevel = Log::Level::Normal;
    else if (key == QLatin1String("log") && value == QLatin1String("verbose"))
        logLevel = Log::Level::Verbose;
    else
        throw CommanderError(QStringLiteral("unknown setting or value: %1 = %2")
                                 .arg(Excerpt::of(key), Excerpt::of(value)));
}

void CommanderOptions::readConfig(const QString& path)
{
    // By the time this throws, the good lines have already been applied to this object. parse()
    // works on a local one, which is lost with the exception.
    const QStringList problems = applyLines(configLines(path), path + QLatin1Char(':'));
    if (!problems.isEmpty())
        throw CommanderError(problems.join(QStringLiteral("; ")));
}

QStringList CommanderOptions::applyLines(const QStringList& lines, const QString& prefix)
{
    QStringList problems;
    qsizetype unnamed = 0;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        // The try is inside the loop, so one bad line does not keep the later ones from being
        // applied.
        try {
            if (const std::optional<Setting> setting = parseLine(lines[index]))
                set(setting->first, setting->second);
        } catch (const CommanderError& error) {
            // Lines are numbered from 1, blank and comment lines included, as an editor shows
            // them.
            if (problems.size() < mostProblemsNamed)
                problems.append(prefix + QString::number(index + 1) + QStringLiteral(": ") +
                                error.message());
            else
                ++unnamed;
        }
    }
    // With 13 bad lines the list has 11 entries: ten named ones and "3 more bad lines".
    if (unnamed > 0)
        problems.append(QStringLiteral("%1 more bad lines").arg(unnamed));
    return problems;
}

QStringList CommanderOptions::configLines(const QString& path)
{
    // Builds the error without throwing it, so each exit below still shows its own throw.
    const auto refuse = [&path](const QString& why) {
        return CommanderError(QStringLiteral("cannot read %1: %2").arg(path, why));
    };
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        throw refuse(QString::fromLocal8Bit(std::strerror(errno)));
    QFile file;
    // Once this succeeds the QFile owns the descriptor and closes it on every way out, the throws
    // included. When it fails, the descriptor is still ours to close.
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        throw refuse(file.errorString());
    }
    struct stat info {
    };
    struct stat null {
    };
    // Asks about the open descriptor, not the path, so the answer holds for the file that is read
    // even if the path is replaced meanwhile.
    if (::fstat(descriptor, &info) != 0)
        throw refuse(QString::fromLocal8Bit(std::strerror(errno)));
    // The null device stands for no file at all ("--config /dev/null").
    if (S_ISCHR(info.st_mode) && ::stat("/dev/null", &null) == 0 && info.st_rdev == null.st_rdev)
        return {};
    // Opening a FIFO without blocking succeeds, so it is turned away here, before any read. The
    // null device is a character device and has to be handled before this test.
    if (!S_ISREG(info.st_mode))
        throw refuse(QStringLiteral("not a regular file"));
    // Read one byte past the limit: the file may have grown since.
    const QByteArray bytes =
        info.st_size > longestConfigBytes ? QByteArray() : file.read(longestConfigBytes + 1);
    // A file of exactly 1048576 bytes is accepted; one byte more is refused.
    if (info.st_size > longestConfigBytes || bytes.size() > longestConfigBytes)
        throw refuse(QStringLiteral("larger than %1 KiB").arg(longestConfigBytes / 1024));
    // split() returns at least one string even for an empty text, so last() is valid, and an empty
    // file ends up with no lines.
    QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    if (lines.last().isEmpty())
        lines.removeLast(); // after the last line break
    for (QString& line : lines) {
        // Makes a file with CR LF line breaks give the same lines as one with LF.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return lines;
}
