/*
 * Checks TSpeedButton from outside: its size, the pixels it draws, its accelerators, its tool tip
 * and its clicks. Before each test function and each data row, init() builds a new window with two
 * buttons and a check box, and cleanup() deletes it. The drawing tests get an image from
 * grabWith() and count text pixels in it with inkIn(), which works only with the font and colour
 * that init() sets. Tests that depend on visibility, focus or paint events show the window
 * themselves; the rest run on hidden widgets.
 */
#include "PaintCounter.h"
#include "SpeedButton.h"

#include <QCheckBox>
#include <QtTest>

namespace
{

// Compared with pixels for exact equality, so a blended edge pixel would not count as text.
const QRgb Ink = qRgb(0, 0, 255);

// Text pixels in the columns [x0, x1) and rows [y0, y1) of an image.
int inkIn(const QImage& image, int x0, int x1, int y0, int y1)
{
    int count = 0;
    // The bounds must lie inside the image, as QImage::pixel() gives no defined result outside it.
    // An empty range counts 0.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            count += image.pixel(x, y) == Ink;
    return count;
}

} // namespace

class TestSpeedButton : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void designSize();
    void longCaptionCutAtBothSides();
    void ampersandUnderlinesInsteadOfDrawn();
    void accelerator_data();
    void accelerator();
    void altAcceleratorClicksVisibleButtonOnly();
    void typedAcceleratorClicksVisibleButtonOnly();
    void hint_data();
    void hint();
    void takesNoFocusAndDoesNotStayDown();
    void repaintsOnlyOnNewCaption();

private:
    QImage grabWith(const QString& caption);
    bool activate();

    // Parent of the three widgets below, so deleting it deletes them too.
    QWidget* m_window = nullptr;
    TSpeedButton* m_alpha = nullptr;
    // Second button whose clicks and paints mark a point in time by which an unwanted event of
    // m_alpha would have shown up.
    TSpeedButton* m_beta = nullptr;
    QCheckBox* m_box = nullptr;
};

void TestSpeedButton::init()
{
    m_window = new QWidget;
    m_window->resize(200, 60);
    // Sharp, single-coloured text, so that text pixels can be told from the face.
    QFont font = m_window->font();
    // Set in pixels, not points, so that the fixed rows in the drawing tests do not shift with the
    // screen resolution.
    font.setPixelSize(11);
    font.setStyleStrategy(QFont::NoAntialias);
    m_window->setFont(font);
    QPalette palette = m_window->palette();
    palette.setColor(QPalette::ButtonText, QColor(Ink));
    m_window->setPalette(palette);
    m_alpha = new TSpeedButton(m_window);
    // With a hint of 49 by 17 this covers x 8 to 56 and y 8 to 24, clear of m_beta at x 64 and the
    // check box at y 30.
    m_alpha->setGeometry(QRect(QPoint(8, 8), m_alpha->sizeHint()));
    m_beta = new TSpeedButton(m_window);
    m_beta->setGeometry(QRect(QPoint(64, 8), m_beta->sizeHint()));
    m_box = new QCheckBox(m_window);
    m_box->move(8, 30);
}

void TestSpeedButton::cleanup()
{
    delete m_window;
}

QImage TestSpeedButton::grabWith(const QString& caption)
{
    m_alpha->setCaption(caption);
    // grab() renders hidden widgets too. It scales by the device pixel ratio, so the tests' fixed
    // columns and rows hold for a ratio of 1.
    return m_alpha->grab().toImage();
}

bool TestSpeedButton::activate()
{
    m_window->show();
    m_window->activateWindow();
    // False when the window does not become active in time. Callers must check it, since a widget
    // has focus only in an active window.
    return QTest::qWaitForWindowActive(m_window);
}

void TestSpeedButton::designSize()
{
    QCOMPARE(m_alpha->sizeHint(), QSize(49, 17));
}

// The middle of a long caption is shown: underscores to the left of it, Ws to the right.
void TestSpeedButton::longCaptionCutAtBothSides()
{
    const QString ws(30, u'W');
    const QFontMetrics metrics(m_alpha->font());
    // Makes both halves about equally wide, so that the caption's middle falls on their border. If
    // a W took 11 pixels and an underscore 6, 30 Ws would need 330 / 6 = 55 underscores.
    const int underscores = metrics.horizontalAdvance(ws) / metrics.horizontalAdvance(u'_');
    const QImage image = grabWith(QString(underscores, u'_') + ws);
    const int upperRows = 8; // Ws reach up here; underscores stay below
    // Ink at the left that stays low is an underscore, and high ink at the right is a W. A caption
    // cut at one side only would show one kind of character at both edges.
    QVERIFY(inkIn(image, 1, 4, 0, 17) > 0);
    QCOMPARE(inkIn(image, 1, 4, 0, upperRows), 0);
    QVERIFY(inkIn(image, 45, 48, 0, upperRows) > 0);
}

void TestSpeedButton::ampersandUnderlinesInsteadOfDrawn()
{
    const QImage plain = grabWith(QStringLiteral("W"));
    const QImage marked = grabWith(QStringLiteral("&W"));
    int lowestInk = -1;
    for (int y = 0; y < plain.height(); ++y)
        if (inkIn(plain, 0, plain.width(), y, y + 1) > 0)
            lowestInk = y;
    // A blank image leaves -1 here, and the loop below would then pass without comparing a row.
    QVERIFY(lowestInk > 0);
    // The W stands where it stood; only rows below it gain the underline.
    for (int y = 0; y <= lowestInk; ++y)
        QCOMPARE(inkIn(marked, 0, 49, y, y + 1), inkIn(plain, 0, 49, y, y + 1));
    // The plain image has no ink below lowestInk, so one underline pixel is enough.
    QVERIFY(inkIn(marked, 0, 49, lowestInk + 1, 17) > inkIn(plain, 0, 49, lowestInk + 1, 17));
}

void TestSpeedButton::accelerator_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QChar>("expected");

    // A null QChar means that the caption has no accelerator.
    QTest::newRow("none") << "Tune" << QChar();
    QTest::newRow("first letter") << "&Tune" << QChar(u't');
    QTest::newRow("inner letter") << "Tu&ne" << QChar(u'N');
    QTest::newRow("double ampersand is plain") << "A&&B" << QChar();
    // The first two ampersands make one plain character; the third marks the B.
    QTest::newRow("after a plain ampersand") << "A&&&B" << QChar(u'b');
    QTest::newRow("first marker wins") << "&A&B" << QChar(u'a');
    QTest::newRow("trailing marker") << "AB&" << QChar();
    QTest::newRow("digit") << "Mem &1" << QChar(u'1');
}

void TestSpeedButton::accelerator()
{
    QFETCH(QString, caption);
    QFETCH(QChar, expected);

    m_alpha->setCaption(caption);
    // Both cases of the letters in question, the digit and the ampersand itself. For "Tu&ne" only
    // n and N may match, and the other eight must not.
    for (const QChar c : QStringLiteral("tTnNaAbB1&")) {
        const bool matches = QString(c).compare(QString(expected), Qt::CaseInsensitive) == 0;
        QCOMPARE(m_alpha->isAccelerator(c), !expected.isNull() && matches);
    }
}

void TestSpeedButton::altAcceleratorClicksVisibleButtonOnly()
{
    m_alpha->setCaption(QStringLiteral("&Alpha"));
    m_beta->setCaption(QStringLiteral("&Beta"));
    QSignalSpy alphaClicks(m_alpha, &QAbstractButton::clicked);
    QSignalSpy betaClicks(m_beta, &QAbstractButton::clicked);
    QVERIFY(activate());

    QTest::keyClick(m_window, Qt::Key_A, Qt::AltModifier);
    QTRY_COMPARE(alphaClicks.count(), 1);

    m_alpha->hide();
    QTest::keyClick(m_window, Qt::Key_A, Qt::AltModifier);
    // A click of the hidden button would have come before this one.
    QTest::keyClick(m_window, Qt::Key_B, Qt::AltModifier);
    QTRY_COMPARE(betaClicks.count(), 1);
    QCOMPARE(alphaClicks.count(), 1);
}

void TestSpeedButton::typedAcceleratorClicksVisibleButtonOnly()
{
    m_alpha->setCaption(QStringLiteral("&Alpha"));
    QSignalSpy clicks(m_alpha, &QAbstractButton::clicked);
    // A child of a hidden window does not count as visible, so the window has to be shown; it need
    // not be active.
    m_window->show();

    QVERIFY(!m_alpha->clickAccelerator(u'b'));
    QVERIFY(m_alpha->clickAccelerator(u'A'));
    // Compared without waiting, so the click must have happened when clickAccelerator() returns. A
    // total of 1 also shows that the b clicked nothing.
    QCOMPARE(clicks.count(), 1);
    m_alpha->hide();
    QVERIFY(!m_alpha->clickAccelerator(u'a'));
    QCOMPARE(clicks.count(), 1);
}

void TestSpeedButton::hint_data()
{
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("toolTip");

    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("no bar") << "Tune to the beacon"
                            << "Tune to the beacon";
    QTest::newRow("bar") << "Short|Long text"
                         << "Short";
    QTest::newRow("several bars") << "A|B|C"
                                  << "A";
    // An empty short part stays empty; the long text does not take its place.
    QTest::newRow("leading bar") << "|Long only"
                                 << "";
    QTest::newRow("trailing bar") << "Short|"
                                  << "Short";
}

void TestSpeedButton::hint()
{
    QFETCH(QString, hint);
    QFETCH(QString, toolTip);

    m_alpha->setHint(hint);
    // The hint comes back whole, bars included; only the tool tip is cut at the first bar.
    QCOMPARE(m_alpha->Hint(), hint);
    QCOMPARE(m_alpha->toolTip(), toolTip);
}

void TestSpeedButton::takesNoFocusAndDoesNotStayDown()
{
    QSignalSpy clicks(m_alpha, &QAbstractButton::clicked);
    QVERIFY(activate());
    // Something else must hold the focus first, or a button that took it would go unnoticed.
    m_box->setFocus();
    QTRY_VERIFY(m_box->hasFocus());

    QTest::mouseClick(m_alpha, Qt::LeftButton);
    QCOMPARE(clicks.count(), 1);
    QVERIFY(m_box->hasFocus());
    QVERIFY(!m_alpha->isDown());
    QVERIFY(!m_alpha->isChecked());
}

void TestSpeedButton::repaintsOnlyOnNewCaption()
{
    m_alpha->setCaption(QStringLiteral("Tune"));
    const PaintCounter alphaPaints(m_alpha);
    PaintCounter betaPaints(m_beta);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QTRY_VERIFY(alphaPaints.count() > 0);

    // Waiting for a paint of m_beta lets paints still due for m_alpha arrive, so that the count
    // taken next is settled.
    QVERIFY(betaPaints.repaintAndWait());
    const int shown = alphaPaints.count();
    m_alpha->setCaption(QStringLiteral("Tune"));
    // A missing paint cannot be waited for; one caused by the repeated caption should have come by
    // the time m_beta is painted again.
    QVERIFY(betaPaints.repaintAndWait());
    QCOMPARE(alphaPaints.count(), shown);

    m_alpha->setCaption(QStringLiteral("Tone"));
    QTRY_COMPARE(alphaPaints.count(), shown + 1);
}

QTEST_MAIN(TestSpeedButton)
#include "test_speedbutton.moc"
