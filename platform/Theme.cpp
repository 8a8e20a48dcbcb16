// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Theme.h"

#include <QRegularExpression>

#include <cmath>

namespace Platform {

bool IsDarkPalette(const QPalette &palette)
{
    // Window text lighter than the window ground marks a dark palette.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

QColor ForPalette(const QColor &light, const QPalette &palette)
{
    if (!IsDarkPalette(palette) || !light.isValid())
        return light;
    const QColor hsl = light.toHsl();
    // Only lightness is flipped: #202020 (lightness 32) takes lightness 223 and becomes #dfdfdf;
    // hue, saturation and alpha are kept.
    return QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), 255 - hsl.lightness(), hsl.alpha()).toRgb();
}

QString SheetForPalette(const QString &sheet, const QPalette &palette)
{
    if (!IsDarkPalette(palette))
        return sheet;
    // The lookahead stops a match inside a longer word such as "#fffabc1"; six digits are tried
    // before three.
    static const QRegularExpression colour(QStringLiteral("#([0-9A-Fa-f]{6}|[0-9A-Fa-f]{3})(?![0-9A-Za-z_-])"));
    QString result;
    result.reserve(sheet.size());
    qsizetype done = 0;
    QRegularExpressionMatchIterator it = colour.globalMatch(sheet);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        result += QStringView(sheet).mid(done, match.capturedStart() - done);
        // name() always writes #rrggbb, so "#fff" comes out as "#000000".
        result += ForPalette(QColor(match.captured()), palette).name();
        done = match.capturedEnd();
    }
    result += QStringView(sheet).mid(done);
    return result;
}

double Contrast(const QColor &a, const QColor &b)
{
    // Relative luminance, each channel taken from 0 to 1 and linearised by the sRGB curve before
    // weighting.
    auto luminance = [](const QColor &c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // Black on white gives (1 + 0.05) / (0 + 0.05) = 21.
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

} // namespace Platform
