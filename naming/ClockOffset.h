// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

namespace Rename {

// A camera's clock correction, applied to the names only: `seconds` are
// added to each date taken of the photos of `camera` (every photo when
// `camera` is empty). `given` is the offset as the user wrote it, shown as
// such ("+1:00:00").
struct ClockShift {
    QString camera;
    QString given;
    qint64 seconds = 0;

    bool operator==(const ClockShift &) const = default;
};

// The longest offset taken: a hundred years of days.
inline constexpr qint64 MaxOffsetSeconds = 36500LL * 86400;

// Reads an offset written `[+|-][DAYSd ]H:MM[:SS]` ("+1:00:00", "-0:05",
// "+1d 02:00:00"): ASCII digits only, minutes and seconds below 60, at most
// MaxOffsetSeconds in all. nullopt for anything else.
std::optional<qint64> ParseClockOffset(const QString &text);

// `[CAMERA=]OFFSET`, the camera name being everything before the last "=".
// nullopt when the offset cannot be read or the camera name is empty.
std::optional<ClockShift> ParseClockShift(const QString &text);

// The date text D (as ReadDateFields reads it) moved by `seconds`, as
// "YYYY:MM:DD:HH:NN:SS:"; a fraction or zone after the seconds is dropped.
// nullopt when its six fields are no real date and time, or the result
// falls outside the years 1 to 9999. A missing second counts as 00.
std::optional<QString> ShiftDate(const QString &date, qint64 seconds);

} // namespace Rename
