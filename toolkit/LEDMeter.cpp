/*
 * Paints the bar from a model built afresh for each paint, while the setters store through
 * assign(), so an unchanged value causes no repaint.
 */
#include "LEDMeter.h"

#include "LEDMeterModel.h"

#include <QPainter>

TLEDMeter::TLEDMeter(QWidget* parent) : QWidget(parent)
{
    // Unpainted columns must show what lies beneath, so no background of our own.
    setAutoFillBackground(false);
}

void TLEDMeter::setMin(int min)
{
    assign(m_min, min);
    setPosition(m_position);
}

void TLEDMeter::setMax(int max)
{
    assign(m_max, max);
    // Clamps the stored position again: with 200 shown, lowering the maximum to 100 leaves 100,
    // and raising it later does not restore 200.
    setPosition(m_position);
}

void TLEDMeter::setPosition(int position)
{
    assign(m_position, qMax(m_min, qMin(m_max, position)));
}

void TLEDMeter::setNumDigits(int numDigits)
{
    assign(m_numDigits, qMax(1, numDigits));
}

QSize TLEDMeter::sizeHint() const
{
    return QSize(153, 17);
}

QColor TLEDMeter::segmentColor(int zone, bool lit) const
{
    const QColor& color = zone == 1 ? m_colorLED1 : zone == 2 ? m_colorLED2 : m_colorLED3;
    return lit ? color : LEDMeterModel::darkColor(color, m_ledContrast);
}

void TLEDMeter::paintEvent(QPaintEvent*)
{
    const LEDMeterModel model(m_min, m_max, m_numDigits);
    const int lit = model.segmentsAt(m_position);
    QPainter painter(this);
    for (int segment = 1; segment <= m_numDigits; ++segment) {
        const QRect rect = model.segmentRect(segment, size());
        // The separator fills the whole rectangle first and the colour then covers all but a
        // one-pixel rim. At width 153 with 25 segments, each is 7 wide at a pitch of 6, leaving
        // two columns unpainted.
        painter.fillRect(rect, m_colorSeperator);
        const int zone = model.zoneOf(segment, m_startColor2, m_startColor3);
        painter.fillRect(rect.adjusted(1, 1, -1, -1), segmentColor(zone, segment <= lit));
    }
}
