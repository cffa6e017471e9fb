#pragma once

#include <QColor>
#include <QRect>
#include <QSize>

// The arithmetic of a segmented LED bar drawn left to right, apart from its painting:
// how many segments a position lights, which colour zone a segment is in, where it lies and
// how a dark segment looks. Segments are numbered from 1 at the left.
class LEDMeterModel
{
public:
    LEDMeterModel(int min, int max, int numDigits) : m_min(min), m_max(max), m_numDigits(numDigits)
    {
    }

    // Segments up to a position (kept within Min..Max): the nearest integer to
    // NumDigits × (position − Min) / (Max − Min), halves rounded up; 0 for an empty range.
    int segmentsAt(int position) const;
    // Zone 1, 2 or 3 of a segment, the zones starting at the segments that the positions
    // startColor2 and startColor3 reach.
    int zoneOf(int segment, int startColor2, int startColor3) const;
    // A segment's rectangle in a control of the given size: full height, one pixel wider than
    // the pitch (width / NumDigits, fraction dropped), so neighbours share their border column.
    QRect segmentRect(int segment, QSize size) const;
    // A dark segment's colour: the lit colour with its hue-lightness-saturation lightness
    // multiplied by (10 − contrast) / 10, hue and saturation kept.
    static QColor darkColor(const QColor& lit, int contrast);

private:
    int m_min;
    int m_max;
    int m_numDigits;
};
