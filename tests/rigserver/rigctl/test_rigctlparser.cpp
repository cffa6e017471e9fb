/*
 * Checks how RigctlParser::parse() takes one line apart: an optional prefix that selects the
 * extended form, a command name, short or long after a backslash, and arguments split at blanks.
 * parse() rows compare each field of the request, and noRequest() rows are lines for which the
 * result must be empty. Nothing here asks whether a command exists, so odd bytes still make a
 * request.
 */
#include "RigctlParser.h"

#include <QTest>

// Lines of hamlib's network protocol as clients write them, read into requests.
class TestRigctlParser : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void noRequest_data();
    void noRequest();
};

void TestRigctlParser::parse_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("longName");
    QTest::addColumn<QList<QByteArray>>("args");
    QTest::addColumn<char>("separator");
    using Args = QList<QByteArray>;
    // A separator of NUL means the plain form. In the extended form it is the prefix character
    // itself, except that "+" stands for a newline.
    QTest::newRow("short") << QByteArray("f\n") << QByteArray("f") << false << Args{} << '\0';
    QTest::newRow("short with arguments, as hamlib's client sends them")
        << QByteArray("F 14074000.000000\n") << QByteArray("F") << false << Args{"14074000.000000"}
        << '\0';
    // A short name is one character, so the rest of the word becomes the first argument, just as
    // if a blank stood between them.
    QTest::newRow("argument joined to a short name")
        << QByteArray("F7074000") << QByteArray("F") << false << Args{"7074000"} << '\0';
    QTest::newRow("long") << QByteArray("\\get_freq\r\n") << QByteArray("get_freq") << true
                          << Args{} << '\0';
    QTest::newRow("long with arguments and blanks")
        << QByteArray("  \\set_mode\tUSB   2400 \n") << QByteArray("set_mode") << true
        << Args{"USB", "2400"} << '\0';
    QTest::newRow("extended with newlines")
        << QByteArray("+\\get_mode") << QByteArray("get_mode") << true << Args{} << '\n';
    QTest::newRow("extended with its own separator")
        << QByteArray(";f") << QByteArray("f") << false << Args{} << ';';
    QTest::newRow("extended, short with arguments")
        << QByteArray("|M USB 2400") << QByteArray("M") << false << Args{"USB", "2400"} << '|';
    QTest::newRow("underscore is a command, not a prefix")
        << QByteArray("_") << QByteArray("_") << false << Args{} << '\0';
    QTest::newRow("a byte above ASCII names a command")
        << QByteArray("\x88") << QByteArray("\x88") << false << Args{} << '\0';
    QTest::newRow("prefix alone") << QByteArray("+") << QByteArray() << false << Args{} << '\n';
    QTest::newRow("backslash alone") << QByteArray("\\") << QByteArray() << true << Args{} << '\0';
    // The length of 5 keeps the NUL at the end, which would otherwise finish the string. Split at
    // the blank and after the one-byte name, it gives the name 01 and the arguments 02 and 7f 00.
    QTest::newRow("binary, NUL as data")
        << QByteArray("\x01\x02 \x7f\x00", 5) << QByteArray("\x01") << false
        << Args{QByteArray("\x02"), QByteArray("\x7f\x00", 2)} << '\0';
}

void TestRigctlParser::parse()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, name);
    QFETCH(bool, longName);
    QFETCH(QList<QByteArray>, args);
    QFETCH(char, separator);
    const std::optional<RigctlRequest> request = RigctlParser::parse(line);
    // Has to come before the fields are read, since request may be empty.
    QVERIFY(request);
    QCOMPARE(request->name, name);
    QCOMPARE(request->longName, longName);
    QCOMPARE(request->args, args);
    QCOMPARE(request->separator, separator);
}

void TestRigctlParser::noRequest_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("empty") << QByteArray("\n");
    QTest::newRow("blanks") << QByteArray(" \t\r\n");
    // The "f" after the mark must not be taken for a command.
    QTest::newRow("comment") << QByteArray("# f\n");
}

void TestRigctlParser::noRequest()
{
    QFETCH(QByteArray, line);
    QVERIFY(!RigctlParser::parse(line));
}

QTEST_GUILESS_MAIN(TestRigctlParser)
#include "test_rigctlparser.moc"
