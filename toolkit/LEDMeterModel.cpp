#include "LEDMeterModel.h"

#include <algorithm>
#include <cmath>

int LEDMeterModel::segmentsAt(int position) const
{
    const long long range = m_max - m_min;
    if (range <= 0)
        return 0;
    // Integer arithmetic keeps the rounding exact: floor((2·n·(p − min) + range) / (2·range)).
    const long long offset = std::clamp(position, m_min, m_max) - m_min;
    return int((2LL * m_numDigits * offset + range) / (2 * range));
}

int LEDMeterModel::zoneOf(int segment, int startColor2, int startColor3) const
{
    if (segment <= segmentsAt(startColor2))
        return 1;
    return segment <= segmentsAt(startColor3) ? 2 : 3;
}

QRect LEDMeterModel::segmentRect(int segment, QSize size) const
{
    const int pitch = m_numDigits > 0 ? size.width() / m_numDigits : 0;
    return QRect((segment - 1) * pitch, 0, pitch + 1, size.height());
}

QColor LEDMeterModel::darkColor(const QColor& lit, int contrast)
{
    // Lightness, chroma and each channel's place between the smallest and largest channel are
    // worked out on the 0..255 scale, multiplications first, so that the usual colours stay
    // exact (lime: lightness 127.5 × 0.3 gives a channel of exactly 76.5, shown as 77).
    const QColor rgb = lit.toRgb();
    const int channels[3] = {rgb.red(), rgb.green(), rgb.blue()};
    const int high = *std::max_element(channels, channels + 3);
    const int low = *std::min_element(channels, channels + 3);
    const double sum = (high + low) * std::clamp(10 - contrast, 0, 10) / 10.0; // 2 × lightness
    // Chroma scales with the distance of the lightness from black or white, whichever is nearer.
    const auto reach = [](double s) { return std::min(s, 510 - s); };
    const double chroma = high == low ? 0 : (high - low) * reach(sum) / reach(high + low);
    const auto channel = [&](int c) {
        const double place = high == low ? 0 : chroma * (c - low) / (high - low);
        return int(std::lround((sum - chroma) / 2 + place));
    };
    return QColor(channel(channels[0]), channel(channels[1]), channel(channels[2]), rgb.alpha());
}
