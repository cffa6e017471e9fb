#pragma once

#include <QColor>
#include <QWidget>

// A segmented LED bar: segments lit from the left up to the position, in three colour zones,
// dark segments in a darker shade of their zone's colour, each outlined in the separator
// colour. The control paints only its segments and leaves the rest (the columns right of the
// last segment) to what lies beneath. Defaults are the settings of the S-meter bar.
class TLEDMeter : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TLEDMeter)

public:
    explicit TLEDMeter(QWidget* parent = nullptr);

    // The range of positions; the position is kept inside it.
    int Min() const { return m_min; }
    void setMin(int min);
    int Max() const { return m_max; }
    void setMax(int max);
    // The shown position, kept within Min..Max; the bar is repainted only when it changes.
    int Position() const { return m_position; }
    void setPosition(int position);
    // The number of segments (at least 1).
    int NumDigits() const { return m_numDigits; }
    void setNumDigits(int numDigits);
    // The lit colours of the three zones.
    QColor ColorLED1() const { return m_colorLED1; }
    void setColorLED1(const QColor& color) { assign(m_colorLED1, color); }
    QColor ColorLED2() const { return m_colorLED2; }
    void setColorLED2(const QColor& color) { assign(m_colorLED2, color); }
    QColor ColorLED3() const { return m_colorLED3; }
    void setColorLED3(const QColor& color) { assign(m_colorLED3, color); }
    // Where zones 2 and 3 begin, as positions on the Min..Max scale.
    int StartColor2() const { return m_startColor2; }
    void setStartColor2(int position) { assign(m_startColor2, position); }
    int StartColor3() const { return m_startColor3; }
    void setStartColor3(int position) { assign(m_startColor3, position); }
    // The colour of the segment outlines.
    QColor ColorSeperator() const { return m_colorSeperator; }
    void setColorSeperator(const QColor& color) { assign(m_colorSeperator, color); }
    // 0..10: dark segments keep (10 − contrast) / 10 of their zone colour's lightness.
    int LEDContrast() const { return m_ledContrast; }
    void setLEDContrast(int contrast) { assign(m_ledContrast, qBound(0, contrast, 10)); }

    // The S-meter bar's design size, 153 × 17.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Stores a setting and repaints, only when it changes.
    template <typename T> void assign(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        update();
    }
    QColor segmentColor(int zone, bool lit) const;

    int m_min = 0;
    int m_max = 255;
    int m_position = 0;
    int m_numDigits = 25;
    QColor m_colorLED1 = Qt::green; // lime, RGB 0, 255, 0
    QColor m_colorLED2 = Qt::yellow;
    QColor m_colorLED3 = Qt::red;
    int m_startColor2 = 90;
    int m_startColor3 = 131;
    QColor m_colorSeperator = Qt::black;
    int m_ledContrast = 7;
};
