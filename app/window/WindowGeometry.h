// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

namespace WindowGeometry {

// Where a control's edges go when its parent grows or shrinks. Each edge
// follows the change of its parent's width (or height) by 0, 1 or 2 halves:
// 0 keeps it where it was laid out, 2 keeps its distance to the far edge, 1
// follows the middle (two controls side by side share the new room).
struct Anchor {
    int left = 0, right = 0, top = 0, bottom = 0;
};

// Anchors that are used again and again.
inline constexpr Anchor TopLeft{0, 0, 0, 0};
inline constexpr Anchor TopRight{2, 2, 0, 0};
inline constexpr Anchor TopWide{0, 2, 0, 0};        // as wide as the parent
inline constexpr Anchor TopLeftHalf{0, 1, 0, 0};    // the left one of a pair side by side
inline constexpr Anchor TopRightHalf{1, 2, 0, 0};   // the right one of a pair
inline constexpr Anchor BottomWide{0, 2, 2, 2};     // as wide as the parent, kept at the bottom
inline constexpr Anchor BottomLeftHalf{0, 1, 2, 2}; // a pair side by side, kept at the bottom
inline constexpr Anchor BottomRightHalf{1, 2, 2, 2};
inline constexpr Anchor Everywhere{0, 2, 0, 2}; // grows with the parent both ways

// The place of a control laid out at `laidOut` in a parent of `laidOutParent`
// size, once the parent is `parent` large.
QRect AnchoredRect(const QRect &laidOut, const QSize &laidOutParent, const QSize &parent, const Anchor &anchor);

// The window's size as stored ("536x587"), and read back: nullopt for any
// text that is not two whole numbers from 1 to 100000 joined by "x".
QString SizeText(const QSize &size);
std::optional<QSize> ParseSize(const QString &text);

// The size the window opens at: `wanted` as far as `room` allows it, and no
// smaller than `minimum` where the room allows that. A room of no size
// (no screen known) leaves `wanted` as it is.
QSize FitSize(const QSize &wanted, const QSize &minimum, const QSize &room);

} // namespace WindowGeometry
