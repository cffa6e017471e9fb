/*
 * Compares the meter's drawing pixel by pixel with a separate formula, and checks its position
 * limits and when it repaints. init() builds a fresh panel, meter and probe for each test and
 * cleanup() deletes them. The repaint test uses the probe as a marker: once it has painted, paints
 * that were pending for the meter are done too.
 */
#include "LEDMeter.h"
#include "PaintCounter.h"

#include <QtTest>

namespace
{

const QRgb Beneath = qRgb(255, 0, 255);
const QRgb Lit[] = {qRgb(0, 255, 0), qRgb(255, 255, 0), qRgb(255, 0, 0)};
// Three tenths of the lit colours: 255 * 0.3 = 76.5, rounded to 77.
const QRgb Dark[] = {qRgb(0, 77, 0), qRgb(77, 77, 0), qRgb(77, 0, 0)};

// What the S-meter bar shows at a pixel: 25 segments on a 6-pixel pitch, each 7 pixels wide
// with a black outline shared with its neighbours; the two right-most columns unpainted.
QRgb designPixel(int x, int y, int litSegments)
{
    // Segment 25 covers x 144 to 150, so 151 and 152 keep the panel's colour.
    if (x > 150)
        return Beneath;
    if (x % 6 == 0 || y == 0 || y == 16)
        return qRgb(0, 0, 0);
    // x 1 to 5 give segment 1 and x 145 to 149 segment 25; multiples of 6 were taken as outline
    // above.
    const int segment = x / 6 + 1;
    const int zone = segment <= 9 ? 0 : segment <= 13 ? 1 : 2;
    return segment <= litSegments ? Lit[zone] : Dark[zone];
}

} // namespace

class TestLEDMeter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void pixels_data();
    void pixels();
    void positionStaysInRange();
    void repaintsOnlyOnChange();

private:
    QWidget* m_panel = nullptr; // magenta, to show what the bar leaves unpainted
    TLEDMeter* m_meter = nullptr;
    QWidget* m_probe = nullptr; // a sibling whose repaint shows that pending paints are done
};

void TestLEDMeter::init()
{
    m_panel = new QWidget;
    m_panel->resize(170, 40);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(Beneath));
    m_panel->setPalette(palette);
    m_panel->setAutoFillBackground(true);
    m_meter = new TLEDMeter(m_panel);
    m_meter->resize(m_meter->sizeHint());
    m_probe = new QWidget(m_panel);
    m_probe->setGeometry(0, 25, 10, 10);
}

void TestLEDMeter::cleanup()
{
    // Deletes the meter and the probe as well, being their parent.
    delete m_panel;
}

void TestLEDMeter::pixels_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("litSegments");

    // Each segment stands for 255 / 25 = 10.2 positions, rounded to the nearest: 96 / 10.2 = 9.41
    // lights 9 and 97 / 10.2 = 9.51 lights 10.
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("5") << 5 << 0;
    QTest::newRow("6") << 6 << 1;
    QTest::newRow("96") << 96 << 9;
    QTest::newRow("97") << 97 << 10;
    QTest::newRow("128") << 128 << 13;
    QTest::newRow("137") << 137 << 13;
    QTest::newRow("138") << 138 << 14;
    QTest::newRow("249") << 249 << 24;
    QTest::newRow("250") << 250 << 25;
    QTest::newRow("255") << 255 << 25;
}

void TestLEDMeter::pixels()
{
    QFETCH(int, position);
    QFETCH(int, litSegments);

    QCOMPARE(m_meter->size(), QSize(153, 17));
    m_meter->setPosition(position);
    // Grabbing renders the panel with its children, without the window being shown.
    const QImage image = m_panel->grab().toImage();
    for (int y = 0; y < 17; ++y) {
        for (int x = 0; x < 153; ++x) {
            const QRgb expected = designPixel(x, y, litSegments);
            if (image.pixel(x, y) != expected)
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) is %3, not %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(image.pixelColor(x, y).name(), QColor(expected).name())));
        }
    }
}

void TestLEDMeter::positionStaysInRange()
{
    m_meter->setPosition(300);
    QCOMPARE(m_meter->Position(), 255);
    m_meter->setPosition(-1);
    QCOMPARE(m_meter->Position(), 0);
    m_meter->setPosition(200);
    // Lowering the maximum pulls the position down with it.
    m_meter->setMax(100);
    QCOMPARE(m_meter->Position(), 100);
}

void TestLEDMeter::repaintsOnlyOnChange()
{
    const PaintCounter meterPaints(m_meter);
    PaintCounter probePaints(m_probe);
    m_meter->setPosition(255);
    m_panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_panel));
    QTRY_VERIFY(meterPaints.count() > 0);

    QVERIFY(probePaints.repaintAndWait());
    // Taken after the probe's paint, so that late paints from showing the window are not blamed on
    // setPosition().
    const int afterShow = meterPaints.count();
    m_meter->setPosition(255);
    m_meter->setPosition(256); // kept at 255
    QVERIFY(probePaints.repaintAndWait());
    QCOMPARE(meterPaints.count(), afterShow);

    m_meter->setPosition(128);
    QTRY_COMPARE(meterPaints.count(), afterShow + 1);
}

QTEST_MAIN(TestLEDMeter)
#include "test_ledmeter.moc"
