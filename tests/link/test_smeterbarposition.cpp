/*
 * Checks how SMeterBarPosition turns a reading's text and a decimal separator into a bar position
 * from 0 to 255, and which error it raises for a text it refuses. Two data-driven tests share the
 * work: position compares results, failure compares the exact error class and its message. The
 * accepted rows fit one rule: multiply by 256, cut the fraction, cap at 255. Each row stands
 * alone, and no state passes between them.
 */
#include "ConvertError.h"
#include "OverflowError.h"
#include "SMeterBarPosition.h"

#include <QTest>
#include <typeinfo>

class TestSMeterBarPosition : public QObject
{
    Q_OBJECT

private slots:
    // QtTest feeds a test from the slot of the same name plus _data, so the two must be renamed
    // together.
    void position_data();
    void position();
    void failure_data();
    void failure();
};

void TestSMeterBarPosition::position_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<int>("expected");

    const QChar dot = u'.';
    QTest::newRow("empty") << "" << dot << 0;
    QTest::newRow("half") << "0.5" << dot << 128;
    // 0.3 * 256 = 76.8, which gives 76.
    QTest::newRow("fraction cut, not rounded") << "0.3" << dot << 76;
    QTest::newRow("exactly 255 kept") << "0.99609375" << dot << 255;
    // 0.996 * 256 = 254.976, so the cut gives 254 and the cap plays no part.
    QTest::newRow("just below 255") << "0.996" << dot << 254;
    QTest::newRow("one capped") << "1" << dot << 255;
    QTest::newRow("far above capped") << "7.5" << dot << 255;
    QTest::newRow("huge but in double range") << "1E305" << dot << 255;
    QTest::newRow("first yellow") << "0.37890625" << dot << 97;
    QTest::newRow("last green") << "0.37" << dot << 94;
    QTest::newRow("spaces around") << "  0.5 " << dot << 128;
    QTest::newRow("exponent") << "5E-1" << dot << 128;
    QTest::newRow("small exponent and signs") << "+0.05e+1" << dot << 128;
    QTest::newRow("zero") << "0" << dot << 0;
    QTest::newRow("negative zero") << "-0.00" << dot << 0;
    QTest::newRow("underflow is zero") << "1E-5000" << dot << 0;
    // Below 0.0001 the product is written as "2.56E-5", whose leading digit is read.
    QTest::newRow("exponent notation") << "0.0000001" << dot << 2;
    // The product 0.0000999936 is written as 9.99936E-5, so 9 is read; in the next row it is
    // exactly 0.0001, written plainly, and gives 0.
    QTest::newRow("just below 0.0001") << "0.0000003906" << dot << 9;
    QTest::newRow("0.0001 is plain") << "0.000000390625" << dot << 0;
    // The product 99.99999999999997 becomes 100 at 15 significant digits before the cut; the next
    // row's 99.999999999744 fits in 15 digits and stays at 99.
    QTest::newRow("15-digit rounding") << "0.3906249999999999" << dot << 100;
    QTest::newRow("16 digits kept below") << "0.390624999999" << dot << 99;
    QTest::newRow("comma locale") << "0,5" << QChar(u',') << 128;
    QTest::newRow("comma locale, exponent") << " 25,6E-3 " << QChar(u',') << 6;
}

void TestSMeterBarPosition::position()
{
    QFETCH(QString, text);
    QFETCH(QChar, separator);
    QFETCH(int, expected);

    QCOMPARE(int(SMeterBarPosition(text, separator)), expected);
}

void TestSMeterBarPosition::failure_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<bool>("overflow");
    QTest::addColumn<QString>("message");

    const QChar dot = u'.';
    // The message quotes the text as given, with its blanks and tabs untrimmed.
    const auto refused = [dot](const char* name, const QString& text, QChar separator = u'.') {
        QTest::newRow(name) << text << separator << false
                            << QStringLiteral("'%1' is not a valid floating point value").arg(text);
    };
    refused("other locale's separator", "0.5", u',');
    refused("thousands separator", "1,000.5");
    refused("tab before", "\t0.5");
    refused("tab after", "0.5\t");
    refused("non-breaking space", QStringLiteral("0.5\u00A0"));
    refused("other script's digit", QStringLiteral("\u0661"));
    refused("inf", "inf");
    refused("INF", "INF");
    refused("nan", "nan");
    refused("hex", "0x1p3");
    refused("no digit before separator", ".5");
    refused("no digit after separator", "5.");
    refused("sign alone", "+");
    // Unlike the empty text, which gives 0, a lone blank is refused.
    refused("blank only", " ");
    refused("exponent without digits", "1e");
    refused("exponent sign without digits", "1e+");
    refused("exponent alone", "e5");
    refused("two signs", "--1");
    refused("trailing letters", "0.5dB");
    refused("two numbers", "1 2");
    refused("two separators", "0.5.1");
    // Here the number itself is out of range, so it counts as invalid text; 1E400 below can be
    // read, and only its product overflows.
    refused("beyond extended range", "1E5000");

    const QString overflow = QStringLiteral("Floating point overflow");
    QTest::newRow("product beyond double") << "1E400" << dot << true << overflow;
    // 1E306 * 256 = 2.56E308 passes the largest double, about 1.8E308, while 1E305 above stays
    // within it and is capped.
    QTest::newRow("product just beyond double") << "1E306" << dot << true << overflow;
    QTest::newRow("product beyond extended") << "1.1E4932" << dot << true << overflow;
    QTest::newRow("negative product beyond") << "-1E400" << dot << true << overflow;

    const QString integer = QStringLiteral("'' is not a valid integer value");
    // The product -25.6 starts with a sign, not a digit, which fits the empty quotes in the
    // message.
    QTest::newRow("negative") << "-0.1" << dot << false << integer;
    QTest::newRow("negative, exponent notation") << "-0.0000001" << dot << false << integer;
}

void TestSMeterBarPosition::failure()
{
    QFETCH(QString, text);
    QFETCH(QChar, separator);
    QFETCH(bool, overflow);
    QFETCH(QString, message);

    try {
        SMeterBarPosition(text, separator);
        QFAIL("no error raised");
    } catch (const Exception& e) {
        // typeid on the caught reference gives the class that was thrown, so a class derived from
        // the expected one fails too.
        const std::type_info& expected = overflow ? typeid(OverflowError) : typeid(ConvertError);
        QCOMPARE(typeid(e).name(), expected.name());
        QCOMPARE(e.message(), message);
    }
}

QTEST_APPLESS_MAIN(TestSMeterBarPosition)
#include "test_smeterbarposition.moc"
