// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

// Colours chosen for a light desktop, carried over to the desktop's own
// palette: under a dark palette each keeps its hue and saturation and takes
// the opposite lightness, so dark text on a light ground becomes light text
// on a dark ground and every pair keeps its contrast.
namespace Platform {

// Whether the palette is a dark one: its text is lighter than its ground.
bool IsDarkPalette(const QPalette &palette);

// `light` as it shows under `palette`: unchanged under a light palette.
QColor ForPalette(const QColor &light, const QPalette &palette);

// A style sheet written for a light desktop with every colour written as
// #rgb or #rrggbb, each colour carried over to `palette`.
QString SheetForPalette(const QString &sheet, const QPalette &palette);

// WCAG contrast ratio of two colours, from 1 (the same) to 21 (black on white).
double Contrast(const QColor &a, const QColor &b);

} // namespace Platform
