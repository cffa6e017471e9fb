/*
 * Feeds config files, a made-up device tree, typed text and radio settings straight to the classes
 * behind the settings window and compares what comes back. Where a _data slot exists, it fills a
 * table, and Qt Test runs the slot of the same name once for each row, which fetches its cells by
 * column name. The tests share one temporary directory that outlives the single test, so they use
 * names of their own and write or remove their file first. A successful save is checked by opening
 * the path again with a new ConfigFile, so that the result rests on the file and not on remembered
 * values.
 */
#include "CommanderError.h"
#include "ConfigFile.h"
#include "HamlibModels.h"
#include "ModelFilter.h"
#include "RadioTester.h"
#include "SerialPorts.h"
#include "StepLines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

// Makes the struct usable as a column type: addColumn() and QFETCH identify a cell by its
// metatype.
Q_DECLARE_METATYPE(RadioSettings)
Q_DECLARE_METATYPE(RigctlSettings)

namespace
{
// A file that cannot be opened gives the same empty array as an empty file, so a comparison with
// expected text fails instead of stopping the program.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// WriteOnly truncates, so a second call replaces the content. The bytes are flushed when the QFile
// goes out of scope, before the caller reads the path. A failing QVERIFY returns only from this
// helper: the test is marked failed, but the caller runs on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A radio with the serial settings filled in and the rest left at its defaults. The first row of
// configFileKeepsWhatItDoesNotOwn_data() spells these values out as file text, so the two must
// change together.
RadioSettings icom7300()
{
    RadioSettings settings;
    settings.kind = RadioSettings::Kind::Hamlib;
    settings.model = 3073;
    settings.device = QStringLiteral("/dev/serial/by-id/usb-Silicon_Labs_CP2102-if00-port0");
    settings.speed = 115200;
    settings.civAddress = 0x94;
    return settings;
}
} // namespace

// The settings window's parts without a window: the config file, the serial ports, hamlib's
// model list and its filter, the step lines and which port the server holds.
class TestSettingsParts : public QObject
{
    Q_OBJECT

private slots:
    void configFileKeepsWhatItDoesNotOwn_data();
    void configFileKeepsWhatItDoesNotOwn();
    void configFileRoundTrip_data();
    void configFileRoundTrip();
    void configFileKeepsWhatOthersWroteMeanwhile_data();
    void configFileKeepsWhatOthersWroteMeanwhile();
    void configFileThatCannotBeReadIsLeftAlone_data();
    void configFileThatCannotBeReadIsLeftAlone();
    void missingConfigFile();
    void configFileOfGarbageNamesTheFirstBadLines();
    void serialPortsByStableName();
    void modelFilter_data();
    void modelFilter();
    void stepLines_data();
    void stepLines();
    void samePort_data();
    void samePort();

private:
    // Removed with its content when the test object is destroyed. Files of one row are still there
    // when the next row runs.
    QTemporaryDir m_dir;
};

void TestSettingsParts::configFileKeepsWhatItDoesNotOwn_data()
{
    // Each row streams its cells in the order of these columns, and with these types. "before" and
    // "after" are the file's bytes around the save, "problems" is what the read before it reports.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<RadioSettings>("radio");
    QTest::addColumn<RigctlSettings>("rigctl");
    QTest::addColumn<QStringList>("problems");
    QTest::addColumn<QByteArray>("after");
    // The radio key changes on its own line, between the comment and the log line. The key poll-ms
    // goes, because icom7300() leaves that setting at its default, and the four keys the file
    // lacked are appended.
    QTest::newRow("comments and log stay, keys in place, new ones at the end")
        << QByteArray("# my radio\nradio = sim\n\nlog = verbose\npoll-ms = 100\n") << icom7300()
        << RigctlSettings{} << QStringList()
        << QByteArray("# my radio\nradio = hamlib\n\nlog = verbose\nmodel = 3073\n"
                      "device = /dev/serial/by-id/usb-Silicon_Labs_CP2102-if00-port0\n"
                      "speed = 115200\nciv-address = 0x94\n");
    // Both model lines and the speed vanish, while the radio key stays and now says sim. The line
    // that starts with a semicolon counts as a comment and is kept.
    QTest::newRow("keys at their default and repeated keys go")
        << QByteArray("radio = hamlib\nmodel = 1\nspeed = 9600\n; note\nmodel = 2\n")
        << RadioSettings{} << RigctlSettings{} << QStringList()
        << QByteArray("radio = sim\n; note\n");
    // Sharing is on by default, so "rigctl = off" is removed rather than turned into "on". The
    // port changes from 4533 to 4534 on its own line. No radio key is added for a default radio
    // that the file never mentioned.
    QTest::newRow("sharing: its keys in place, at their default gone, new ones at the end")
        << QByteArray("rigctl-port = 4533\nrigctl = off\nrigctl-address = 0.0.0.0\n")
        << RadioSettings{} << RigctlSettings{true, QStringLiteral("0.0.0.0"), 4534} << QStringList()
        << QByteArray("rigctl-port = 4534\nrigctl-address = 0.0.0.0\n");
    QTest::newRow("refused lines become comments")
        << QByteArray("radio = hamlib\ncolour = red\nmodel = seven\nradio\n") << RadioSettings{}
        << RigctlSettings{}
        << QStringList{"line 2: unknown setting or value: colour = red",
                       "line 3: bad value for model: \"seven\" (1 to 999999)",
                       "line 4: expected key = value"}
        << QByteArray("radio = sim\n# not understood: colour = red\n"
                      "# not understood: model = seven\n# not understood: radio\n");
}

// Saving rewrites only the keys of the radio and of the sharing; the server can start from the
// result.
void TestSettingsParts::configFileKeepsWhatItDoesNotOwn()
{
    QFETCH(QByteArray, before);
    QFETCH(RadioSettings, radio);
    QFETCH(RigctlSettings, rigctl);
    QFETCH(QStringList, problems);
    QFETCH(QByteArray, after);
    const QString path = m_dir.filePath(QStringLiteral("before.conf"));
    writeFile(path, before);
    ConfigFile file(path);
    QStringList found;
    file.read(&found);
    QCOMPARE(found, problems);
    file.write(radio, rigctl);
    QCOMPARE(readAll(path), after);
    // Emptied so that reports of the first read cannot be taken for reports about the saved file.
    found.clear();
    QCOMPARE(ConfigFile(path).read(&found).radio, radio);
    QCOMPARE(found, QStringList());
    // Reads the result through the server's own options as well, which holds window and server to
    // the same understanding of the file.
    CommanderOptions server;
    server.readConfig(path);
    QCOMPARE(server.radio, radio);
    QCOMPARE(server.rigctl, rigctl);
}

void TestSettingsParts::configFileRoundTrip_data()
{
    QTest::addColumn<RadioSettings>("radio");
    QTest::addColumn<RigctlSettings>("rigctl");
    RadioSettings simulated;
    simulated.seed = 7;
    simulated.pollMs = 50;
    RadioSettings rigctld;
    rigctld.kind = RadioSettings::Kind::Hamlib;
    rigctld.device = QStringLiteral("shack.example.org:4532");
    QTest::newRow("simulated with seed") << simulated << RigctlSettings{};
    QTest::newRow("Icom on a serial port") << icom7300() << RigctlSettings{};
    RadioSettings lines = icom7300();
    // The two held lines get different values, so a save or read that mixed them up would fail the
    // comparison.
    lines.lines = {SerialLines::Hold::Off, SerialLines::Hold::On, SerialLines::Handshake::XonXoff};
    QTest::newRow("control lines held and a handshake") << lines << RigctlSettings{};
    QTest::newRow("rigctld at a remote station") << rigctld << RigctlSettings{};
    // Address and port have to survive although sharing is off: switching it off must not lose the
    // rest. The address also shows that colons in a value do no harm.
    QTest::newRow("not shared") << icom7300() << RigctlSettings{false, QStringLiteral("::1"), 0};
}

void TestSettingsParts::configFileRoundTrip()
{
    QFETCH(RadioSettings, radio);
    QFETCH(RigctlSettings, rigctl);
    // The folder does not exist before the first row, so write() has to create it.
    const QString path = m_dir.filePath(QStringLiteral("vandrel/round-trip.conf"));
    // Each row starts from a missing file. Without this, keys saved by the row before would be
    // part of the input. For the first row there is nothing to remove, which does no harm.
    QFile::remove(path);
    ConfigFile file(path);
    QStringList problems;
    file.read(&problems);
    file.write(radio, rigctl);
    const CommanderOptions read = ConfigFile(path).read(&problems);
    QCOMPARE(read.radio, radio);
    QCOMPARE(read.rigctl, rigctl);
    QCOMPARE(problems, QStringList());
    // The folder it made is private, as the registry makes it.
    QCOMPARE(QFileInfo(QFileInfo(path).absolutePath()).permissions() & 0x0077,
             QFileDevice::Permissions());
}

void TestSettingsParts::configFileKeepsWhatOthersWroteMeanwhile_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QByteArray>("after");
    // The same text that the test writes as the other program's change. In the first row the
    // device saved is the one read before, ttyUSB0, so the newer ttyUSB1 stays. In the second row
    // the device was changed here as well, and ttyUSB2 wins.
    const QByteArray others("radio = hamlib\nmodel = 3073\ndevice = /dev/ttyUSB1\nlog = verbose\n");
    QTest::newRow("settings left alone here keep the other program's values")
        << "/dev/ttyUSB0" << others + "poll-ms = 500\n";
    QTest::newRow("a setting changed here too takes the value saved")
        << "/dev/ttyUSB2"
        << QByteArray("radio = hamlib\nmodel = 3073\ndevice = /dev/ttyUSB2\nlog = verbose\n"
                      "poll-ms = 500\n");
}

// Another program (or another settings window) changed the file after it was read: a save
// writes only what was changed here, over the file as it is now.
void TestSettingsParts::configFileKeepsWhatOthersWroteMeanwhile()
{
    QFETCH(QString, device);
    QFETCH(QByteArray, after);
    const QString path = m_dir.filePath(QStringLiteral("meanwhile.conf"));
    writeFile(path, "radio = hamlib\nmodel = 3073\ndevice = /dev/ttyUSB0\n");
    ConfigFile file(path);
    QStringList problems;
    // The values read here decide later what counts as changed: write() leaves alone a setting
    // that still equals them.
    const CommanderOptions read = file.read(&problems);
    RadioSettings radio = read.radio;
    // Plays the other program, between read() and write(): another device and a log key that this
    // ConfigFile has not seen.
    writeFile(path, "radio = hamlib\nmodel = 3073\ndevice = /dev/ttyUSB1\nlog = verbose\n");
    radio.pollMs = 500;
    radio.device = device;
    // What write() returns describes the file after the merge, not the settings passed in. In the
    // first row it holds ttyUSB1, although radio.device says ttyUSB0.
    const RadioSettings stored = file.write(radio, read.rigctl).radio;
    QCOMPARE(readAll(path), after);
    QCOMPARE(stored, ConfigFile(path).read(&problems).radio);
    QCOMPARE(problems, QStringList());
}

void TestSettingsParts::configFileThatCannotBeReadIsLeftAlone_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("larger than the server reads") << "huge";
    QTest::newRow("folder") << "folder";
}

// A save never replaces a file that it could not read: what it holds would be lost.
void TestSettingsParts::configFileThatCannotBeReadIsLeftAlone()
{
    QFETCH(QString, kind);
    const QString path = m_dir.filePath(kind + QStringLiteral(".conf"));
    // A plain open of a FIFO for reading blocks until a writer comes, so a read that did not check
    // the kind of file would hang here. The large file is a comment as long as the limit plus 13
    // more bytes, with a valid setting behind the limit that a shortened read would lose.
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(path));
    else
        writeFile(path, QByteArray(CommanderOptions::longestConfigBytes, '#') + "\nlog = quiet\n");
    const QFileInfo before(path);
    ConfigFile file(path);
    QStringList problems;
    QVERIFY_THROWS_EXCEPTION(CommanderError, file.read(&problems));
    // The save is tried although the read failed: the refusal must not depend on the caller giving
    // up after the first error.
    QVERIFY_THROWS_EXCEPTION(CommanderError, file.write(icom7300(), RigctlSettings{}));
    const QFileInfo after(path);
    QCOMPARE(after.isFile(), before.isFile());
    QCOMPARE(after.size(), before.size());
    QCOMPARE(after.lastModified(), before.lastModified());
}

// A missing file is no error: reading it gives the default radio, reports nothing and does not
// create the file.
void TestSettingsParts::missingConfigFile()
{
    const QString path = m_dir.filePath(QStringLiteral("missing/civ-commander.conf"));
    QStringList problems;
    QCOMPARE(ConfigFile(path).read(&problems).radio, RadioSettings{});
    QVERIFY(!QFile::exists(path));
    QVERIFY(problems.isEmpty());
}

// A file full of bad lines names the first ones and counts the rest: the message goes into the
// window, the server's log and the control socket's answer.
void TestSettingsParts::configFileOfGarbageNamesTheFirstBadLines()
{
    const QString path = m_dir.filePath(QStringLiteral("garbage.conf"));
    writeFile(path, QByteArray("radio = hamlib\n") + QByteArray("x\n").repeated(100000));
    QStringList problems;
    QCOMPARE(ConfigFile(path).read(&problems).radio.kind, RadioSettings::Kind::Hamlib);
    QCOMPARE(problems.size(), CommanderOptions::mostProblemsNamed + 1);
    QCOMPARE(problems.first(), QStringLiteral("line 2: expected key = value"));
    QCOMPARE(problems.at(CommanderOptions::mostProblemsNamed - 1),
             QStringLiteral("line 11: expected key = value"));
    QCOMPARE(problems.last(), QStringLiteral("99990 more bad lines"));
}

void TestSettingsParts::serialPortsByStableName()
{
    // A small copy of the /dev and /sys layout, handed to present() as parameters, so the result
    // does not depend on the ports of the machine that runs the test.
    const QDir root(m_dir.filePath(QStringLiteral("ports")));
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("dev/serial/by-id"))));
    // Empty plain files stand in for the device nodes. The USB and ACM ports get no type file
    // below and are expected in the list all the same.
    for (const char* device : {"ttyUSB0", "ttyACM1", "ttyS0", "ttyS1", "ttyS2"})
        writeFile(root.filePath(QStringLiteral("dev/") + QLatin1String(device)), QByteArray());
    // Of the built-in ports, only ttyS1 has a UART behind it (type 4, a 16550A); ttyS2 is not
    // known to the kernel's serial driver at all.
    for (const auto& [port, type] : {std::pair{"ttyS0", "0\n"}, std::pair{"ttyS1", "4\n"}}) {
        const QString folder = root.filePath(QStringLiteral("sys/") + QLatin1String(port));
        QVERIFY(QDir().mkpath(folder));
        writeFile(folder + QStringLiteral("/type"), type);
    }
    const QString byId = root.filePath(QStringLiteral("dev/serial/by-id"));
    const QString usb0 = root.filePath(QStringLiteral("dev/ttyUSB0"));
    const QString radio = byId + QStringLiteral("/usb-Silicon_Labs_CP2102_IC-7300-if00-port0");
    QVERIFY(QFile::link(usb0, radio));
    // An adapter unplugged a moment ago leaves a dangling link behind.
    QVERIFY(QFile::link(root.filePath(QStringLiteral("dev/ttyUSB9")), byId + "/usb-gone-if00"));

    const QString acm1 = root.filePath(QStringLiteral("dev/ttyACM1"));
    const QString s1 = root.filePath(QStringLiteral("dev/ttyS1"));
    // Each entry pairs the name to offer with the device behind it. ttyUSB0 appears once, under
    // its by-id link, and the ports without a link use their own path for both. Left out are ttyS0
    // with type 0, ttyS2 without a type and the dangling link. The order counts, with the linked
    // port first.
    const QList<SerialPorts::Port> expected{{radio, usb0}, {acm1, acm1}, {s1, s1}};
    QCOMPARE(SerialPorts::present(byId, root.filePath(QStringLiteral("dev")),
                                  root.filePath(QStringLiteral("sys"))),
             expected);
    QCOMPARE(SerialPorts::deviceOf(radio), usb0);
    // A link whose target is gone resolves to an empty string, not to the missing path.
    QCOMPARE(SerialPorts::deviceOf(byId + "/usb-gone-if00"), QString());
}

void TestSettingsParts::modelFilter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("model"); // hamlib's number of a radio it must find
    // The rows vary what people type: upper and lower case, a dash left out, words from maker and
    // model together, or the number itself. An empty text must not hide anything, so model 1
    // stands for the whole list.
    QTest::newRow("number in the name") << "7300" << 3073;
    QTest::newRow("name with its dash") << "ft-991" << 1035;
    QTest::newRow("name without the dash") << "FT991" << 1035;
    QTest::newRow("maker and model") << "icom 7300" << 3073;
    QTest::newRow("hamlib's number") << "3073" << 3073;
    QTest::newRow("nothing typed") << "" << 1;
}

void TestSettingsParts::modelFilter()
{
    QFETCH(QString, text);
    QFETCH(int, model);
    HamlibModels models;
    // Secures the premise of the limit below: out of a short list, fewer than 10 hits would prove
    // little.
    QVERIFY(models.rowCount() > 200);
    ModelFilter filter;
    filter.setSourceModel(&models);
    filter.setText(text);
    QStringList found;
    for (int row = 0; row < filter.rowCount(); ++row)
        found.append(filter.index(row, HamlibModels::Number).data().toString());
    QVERIFY2(found.contains(QString::number(model)), qPrintable(found.join(' ')));
    // A filter that let everything through would also find the radio, so the number of hits is
    // limited. The empty text is exempt because it narrows nothing.
    if (!text.isEmpty())
        QVERIFY2(found.size() < 10, qPrintable(found.join(' ')));
    // The row comes from the source model and is used there. It is not a row of the filter, whose
    // numbering changes with the text.
    const HamlibModels::Info& info = models.at(models.rowOf(model));
    QCOMPARE(info.number, model);
    // Sets a new text on the filter already in use: it replaces the old one, and a text without a
    // match leaves no rows.
    filter.setText(QStringLiteral("no such radio"));
    QCOMPARE(filter.rowCount(), 0);
}

void TestSettingsParts::stepLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("steps");
    // Counts from 1; 0 means that no line is bad.
    QTest::addColumn<int>("badLine");
    QTest::addColumn<QString>("message");
    QTest::newRow("every form") << "F 14074000\nset_freq 7074000\nM USB\nM CW 500\nset_mode LSB 0"
                                << QStringList{"F 14074000", "set_freq 7074000", "M USB",
                                               "M CW 500", "set_mode LSB 0"}
                                << 0 << QString();
    QTest::newRow("blank lines count as lines, not as steps")
        << "\n  F 7074000  \n\nM LOUD\n"
        << QStringList{"F 7074000", "M LOUD"} << 4 << "unknown mode: LOUD";
    QTest::newRow("frequency too high")
        << "F 100000000001" << QStringList{"F 100000000001"} << 1 << "bad frequency: 100000000001";
    // The first line passes, so the check has to go on to the second. The message names just the
    // command word, without its arguments.
    QTest::newRow("unknown command")
        << "F 1\nrm -rf /" << QStringList{"F 1", "rm -rf /"} << 2 << "unknown command: rm";
}

void TestSettingsParts::stepLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, steps);
    QFETCH(int, badLine);
    QFETCH(QString, message);
    // steps() only splits the text and keeps steps that are wrong, while check() judges them. That
    // is why the rows with a bad line still expect it among the steps.
    QCOMPARE(StepLines::steps(text), steps);
    const StepLines::Problem problem = StepLines::check(text);
    QCOMPARE(problem.line, badLine);
    QCOMPARE(problem.message, message);
}

void TestSettingsParts::samePort_data()
{
    QTest::addColumn<RadioSettings>("settings");
    QTest::addColumn<QString>("serverDevice");
    QTest::addColumn<bool>("same");
    const QString device = m_dir.filePath(QStringLiteral("ttyUSB3"));
    const QString link = m_dir.filePath(QStringLiteral("usb-radio-if00"));
    // The device file exists so that the link has a target to resolve to.
    writeFile(device, QByteArray());
    QFile::link(device, link);
    RadioSettings serial = icom7300();
    serial.device = link;
    RadioSettings rigctld;
    rigctld.kind = RadioSettings::Kind::Hamlib;
    rigctld.device = QStringLiteral("127.0.0.1:4532");
    QTest::newRow("the stable name of the server's device") << serial << device << true;
    QTest::newRow("the same name") << serial << link << true;
    QTest::newRow("another port") << serial << m_dir.filePath(QStringLiteral("ttyUSB4")) << false;
    QTest::newRow("server without a device") << serial << QString() << false;
    // The two strings are equal and the answer is still false: a network address is not held by
    // one program the way a serial port is.
    QTest::newRow("one rigctld serves many") << rigctld << rigctld.device << false;
    QTest::newRow("simulated") << RadioSettings{} << device << false;
}

void TestSettingsParts::samePort()
{
    QFETCH(RadioSettings, settings);
    QFETCH(QString, serverDevice);
    QFETCH(bool, same);
    QCOMPARE(RadioTester::samePort(settings, serverDevice), same);
}

// Creates a QCoreApplication only, so the tests run without a display. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestSettingsParts)
#include "test_settingsparts.moc"
