// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/WindowGeometry.h"

#include <QRegularExpression>

namespace WindowGeometry {

namespace {

// An edge moved by `halves` halves of `change`. Halves round towards
// minus infinity, so the right edge of a left half and the left edge of a
// right half move alike and the gap between them stays as laid out.
int Moved(int edge, int change, int halves)
{
    const int scaled = change * halves;
    return edge + (scaled >= 0 ? scaled / 2 : -((-scaled + 1) / 2));
}

constexpr int LargestSide = 100000;

} // namespace

QRect AnchoredRect(const QRect &laidOut, const QSize &laidOutParent, const QSize &parent, const Anchor &anchor)
{
    const int dw = parent.width() - laidOutParent.width();
    const int dh = parent.height() - laidOutParent.height();
    // Edges as exclusive coordinates, so that a width is right - left.
    const int left = Moved(laidOut.left(), dw, anchor.left);
    const int right = Moved(laidOut.left() + laidOut.width(), dw, anchor.right);
    const int top = Moved(laidOut.top(), dh, anchor.top);
    const int bottom = Moved(laidOut.top() + laidOut.height(), dh, anchor.bottom);
    return QRect(left, top, qMax(0, right - left), qMax(0, bottom - top));
}

QString SizeText(const QSize &size) { return QStringLiteral("%1x%2").arg(size.width()).arg(size.height()); }

std::optional<QSize> ParseSize(const QString &text)
{
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern(QStringLiteral("([0-9]{1,6})x([0-9]{1,6})")));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const int width = match.captured(1).toInt();
    const int height = match.captured(2).toInt();
    if (width < 1 || height < 1 || width > LargestSide || height > LargestSide)
        return std::nullopt;
    return QSize(width, height);
}

QSize FitSize(const QSize &wanted, const QSize &minimum, const QSize &room)
{
    if (room.isEmpty())
        return wanted.expandedTo(minimum);
    return wanted.expandedTo(minimum).boundedTo(room);
}

} // namespace WindowGeometry
