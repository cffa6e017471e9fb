/*
 * Checks the arithmetic behind a segmented meter without any widget: how many segments a position
 * lights, which colour zone a segment is in, where it is drawn and how its unlit colour is
 * derived. The tests share no state: models are built on the spot from minimum, maximum and
 * segment count, and darkColor() is static.
 */
#include "LEDMeterModel.h"

#include <QtTest>

class TestLEDMeterModel : public QObject
{
    Q_OBJECT

private slots:
    void designLitSegmentsForEveryPosition();
    void segmentsAt_data();
    void segmentsAt();
    void zones();
    void segmentRect();
    void darkColor_data();
    void darkColor();
};

// The S-meter bar: 25 segments over 0..255; the last position lighting 0, 1, 2, ... segments.
void TestLEDMeterModel::designLitSegmentsForEveryPosition()
{
    // The index is the number of lit segments, the entry the last position that lights so many: 5
    // / 10.2 = 0.49 rounds to 0, and 6 / 10.2 = 0.59 to 1.
    const int lastPosition[] = {5,   15,  25,  35,  45,  56,  66,  76,  86,  96,  107, 117, 127,
                                137, 147, 158, 168, 178, 188, 198, 209, 219, 229, 239, 249, 255};
    const LEDMeterModel model(0, 255, 25);
    int lit = 0;
    for (int position = 0; position <= 255; ++position) {
        // One step is enough, as the entries lie several positions apart; the last entry, 255,
        // keeps the index within the table.
        if (position > lastPosition[lit])
            ++lit;
        QCOMPARE(model.segmentsAt(position), lit);
    }
}

void TestLEDMeterModel::segmentsAt_data()
{
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("numDigits");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("expected");

    QTest::newRow("ten segments, half") << 0 << 100 << 10 << 50 << 5;
    QTest::newRow("half a segment rounds up") << 0 << 100 << 10 << 45 << 5;
    QTest::newRow("just under half a segment") << 0 << 100 << 10 << 44 << 4;
    QTest::newRow("offset range") << 100 << 200 << 10 << 150 << 5;
    QTest::newRow("below the range") << 100 << 200 << 10 << 50 << 0;
    QTest::newRow("above the range") << 100 << 200 << 10 << 900 << 10;
    // Minimum and maximum are equal, so there is no span to divide by.
    QTest::newRow("empty range") << 7 << 7 << 10 << 7 << 0;
}

void TestLEDMeterModel::segmentsAt()
{
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, numDigits);
    QFETCH(int, position);
    QFETCH(int, expected);

    QCOMPARE(LEDMeterModel(min, max, numDigits).segmentsAt(position), expected);
}

void TestLEDMeterModel::zones()
{
    const LEDMeterModel design(0, 255, 25);
    // Segment n starts at (n - 1) * 10.2: segment 9 at 81.6, below 90; segment 10 at 91.8, past
    // it; segment 14 at 132.6, past 131.
    QCOMPARE(design.zoneOf(1, 90, 131), 1);
    QCOMPARE(design.zoneOf(9, 90, 131), 1);
    QCOMPARE(design.zoneOf(10, 90, 131), 2);
    QCOMPARE(design.zoneOf(13, 90, 131), 2);
    QCOMPARE(design.zoneOf(14, 90, 131), 3);
    QCOMPARE(design.zoneOf(25, 90, 131), 3);

    const LEDMeterModel tenths(0, 100, 10);
    QCOMPARE(tenths.zoneOf(5, 50, 80), 1);
    QCOMPARE(tenths.zoneOf(6, 50, 80), 2);
    QCOMPARE(tenths.zoneOf(9, 50, 80), 3);
}

void TestLEDMeterModel::segmentRect()
{
    const LEDMeterModel design(0, 255, 25);
    // The pitch is 153 / 25 = 6 in whole pixels and the width one more, so neighbours share an
    // edge column.
    QCOMPARE(design.segmentRect(1, QSize(153, 17)), QRect(0, 0, 7, 17));
    QCOMPARE(design.segmentRect(2, QSize(153, 17)), QRect(6, 0, 7, 17));
    QCOMPARE(design.segmentRect(25, QSize(153, 17)), QRect(144, 0, 7, 17));
    QCOMPARE(LEDMeterModel(0, 100, 10).segmentRect(3, QSize(109, 9)), QRect(20, 0, 11, 9));
}

void TestLEDMeterModel::darkColor_data()
{
    QTest::addColumn<QColor>("lit");
    QTest::addColumn<int>("contrast");
    QTest::addColumn<QColor>("expected");

    QTest::newRow("lime") << QColor(0, 255, 0) << 7 << QColor(0, 77, 0);
    QTest::newRow("yellow") << QColor(255, 255, 0) << 7 << QColor(77, 77, 0);
    QTest::newRow("red") << QColor(255, 0, 0) << 7 << QColor(77, 0, 0);
    QTest::newRow("orange keeps its hue") << QColor(255, 128, 0) << 7 << QColor(77, 38, 0);
    // Lightness is scaled, not each channel: HSL lightness 191.5 * 0.8 = 153.2 at full saturation
    // gives 255, 255, 51, where scaling the channels would give 204, 204, 102.
    QTest::newRow("light colour stays saturated")
        << QColor(255, 255, 128) << 2 << QColor(255, 255, 51);
    QTest::newRow("grey") << QColor(200, 200, 200) << 5 << QColor(100, 100, 100);
    QTest::newRow("no contrast") << QColor(0, 255, 0) << 0 << QColor(0, 255, 0);
    QTest::newRow("full contrast") << QColor(0, 255, 0) << 10 << QColor(0, 0, 0);
}

void TestLEDMeterModel::darkColor()
{
    QFETCH(QColor, lit);
    QFETCH(int, contrast);
    QFETCH(QColor, expected);

    QCOMPARE(LEDMeterModel::darkColor(lit, contrast), expected);
}

QTEST_APPLESS_MAIN(TestLEDMeterModel)
#include "test_ledmetermodel.moc"
