// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/ClockOffset.h"

#include "naming/NameFormat.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

namespace Rename {

namespace {

// Whole ASCII digits only; -1 when the text is not, or too long to matter.
qint64 Digits(QStringView text)
{
    // Twelve digits keep value * 10 well inside qint64. MaxOffsetSeconds has ten digits, so any
    // longer number is refused later anyway.
    if (text.isEmpty() || text.size() > 12)
        return -1;
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

} // namespace

std::optional<qint64> ParseClockOffset(const QString &text)
{
    // Anchored at both ends. Captures: 1 sign, 2 days, 3 hours, 4 minutes, 5 seconds. Days and
    // hours take any number of digits; minutes and seconds take exactly two.
    static const QRegularExpression form(
        QStringLiteral("\\A([+-]?)(?:([0-9]+)d )?([0-9]+):([0-9]{2})(?::([0-9]{2}))?\\z"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const qint64 days = m.capturedView(2).isEmpty() ? 0 : Digits(m.capturedView(2));
    const qint64 hours = Digits(m.capturedView(3));
    const qint64 minutes = Digits(m.capturedView(4));
    const qint64 seconds = m.capturedView(5).isEmpty() ? 0 : Digits(m.capturedView(5));
    // Days and hours are bounded before they are multiplied, so the sum below cannot overflow.
    // Minutes and seconds are always read, since they have two digits, but may be 60 to 99.
    if (days < 0 || hours < 0 || minutes >= 60 || seconds >= 60 || days > MaxOffsetSeconds / 86400
        || hours > MaxOffsetSeconds / 3600)
        return std::nullopt;
    // For "+1d 02:00:00" this is 86400 + 2 * 3600 = 93600.
    const qint64 total = days * 86400 + hours * 3600 + minutes * 60 + seconds;
    if (total > MaxOffsetSeconds)
        return std::nullopt;
    return m.capturedView(1) == QLatin1String("-") ? -total : total;
}

std::optional<ClockShift> ParseClockShift(const QString &text)
{
    // Splitting at the last "=" lets the camera name hold "=": "A=B=+1:00" gives camera "A=B" and
    // offset "+1:00".
    const qsizetype eq = text.lastIndexOf(QLatin1Char('='));
    ClockShift shift;
    shift.given = eq < 0 ? text : text.mid(eq + 1);
    shift.camera = eq < 0 ? QString() : text.left(eq);
    const std::optional<qint64> seconds = ParseClockOffset(shift.given);
    // "=+1:00" is refused because its camera name is empty. Text without "=" applies to every
    // camera.
    if (!seconds || (eq >= 0 && shift.camera.isEmpty()))
        return std::nullopt;
    shift.seconds = *seconds;
    return shift;
}

std::optional<QString> ShiftDate(const QString &date, qint64 seconds)
{
    const std::optional<DateFields> d = ReadDateFields(date);
    if (!d)
        return std::nullopt;
    qint64 f[6];
    for (int i = 0; i < 6; ++i) {
        // Capping each field at 9999 lets the casts to int below keep their value.
        f[i] = i == 5 && d->fields[5].isEmpty() ? 0 : Digits(d->fields[i]);
        if (f[i] < 0 || f[i] > 9999)
            return std::nullopt;
    }
    const QDate day(static_cast<int>(f[0]), static_cast<int>(f[1]), static_cast<int>(f[2]));
    const QTime time(static_cast<int>(f[3]), static_cast<int>(f[4]), static_cast<int>(f[5]));
    if (f[0] < 1 || !day.isValid() || !time.isValid())
        return std::nullopt;
    // Counted on a clock without summer time: the name moves by the offset exactly.
    const QDateTime moved = QDateTime(day, time, QTimeZone::utc()).addSecs(seconds);
    // "9999:12:31:23:00:00" moved by +3600 reaches the year 10000 and is refused.
    if (!moved.isValid() || moved.date().year() < 1 || moved.date().year() > 9999)
        return std::nullopt;
    // The trailing colon is part of the output text.
    return moved.toString(QStringLiteral("yyyy:MM:dd:HH:mm:ss:"));
}

} // namespace Rename
