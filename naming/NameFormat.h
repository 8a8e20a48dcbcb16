// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileSystem.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace Rename {

inline constexpr char StandardFormat[] = "YYYY-MM-DD-HH_NN_SS";

// The name format of a run: the standard one when `standard` is selected,
// else, when `custom` is selected, `customText` without any "(" or ")";
// empty when neither is.
QString FixNameFormat(bool standard, bool custom, const QString &customText);

// Whether a format gives each new file a name: false when it is empty or
// ends in a separator, as then the name would be nothing but a number and
// the extension (".jpg", "_1.jpg", ...).
bool FormatGivesName(const QString &format, QChar sep = Platform::HostSeparator());

// A stamp cut at its separators: the folder steps before the last one (empty
// steps, as in "YYYY//DD", left out) and the name after it.
struct StampParts {
    QStringList folders;
    QString name;
};
StampParts SplitStamp(const QString &stamp, QChar sep = Platform::HostSeparator());

// A date text D ("2019:06:15:14:03:22:", as the reader gives it, spaces
// already ":") read field by field: year, month, day, hour, minute and
// second, and what may follow the seconds. "42.041-04:00" gives the second
// "42", the fraction "041" and the zone "-04:00"; "15:47+02:00" gives the
// minute "47", the second "00" and the zone "+02:00". A second, or a minute
// when the second is missing, that is not plain digits with such a tail is
// kept as it is. nullopt when D has fewer than five fields, or five of which
// the hour or minute is not plain digits.
struct DateFields {
    QString fields[6];
    QString fraction; // the digits after the second's ".", "" when none
    QString zone;     // "Z", "+02:00", "-0400", ... as written; "" when none
};
std::optional<DateFields> ReadDateFields(const QString &date);

// A sub-second as a whole number of microseconds, for ordering photos of the
// same second: `digits` are the fraction of the second they write ("90" is
// 900000, "041" is 41000; digits past the sixth are dropped), surrounding
// spaces ignored. -1 when `digits` is empty or holds anything but digits.
int SubSecondMicros(QStringView digits);

// The sub-second that orders a photo among those of the same second: its
// SubSecTimeOriginal (`subSecTime`, the text of the tag, empty when none),
// else the fraction in its date D; -1 when neither gives one.
int BurstSubSecond(const QString &subSecTime, const QString &date);

// Whether the date text D can be turned into a stamp: its fields can be read
// (ReadDateFields), and some digit other than 0 is among them (cameras write
// blank dates such as "    :  :     :  :", and an unset clock as
// "0000:00:00 00:00:00").
bool IsUsableDate(const QString &date);

// Whether `format` holds a date token (YYYY, MM, DD, HH, NN or SS, in
// capitals): one without any would give every photo the same name.
bool FormatHasToken(const QString &format);

// The tokens `format` holds in another letter case ("yyyy", "Dd"), each once,
// in the order they first appear: text, not tokens.
QStringList TokenLookalikes(const QString &format);

// Whether every "." or ".." component of `stamp` stands in the user's
// `format` itself. Text from a photo must never lead out of the folder: the
// fields "." and ".." could otherwise form "../" with a format such as
// "YYYY/MM/DD", or side by side as in "YYYYMM".
bool StampStaysInFolder(const QString &format, const QString &stamp, QChar sep = Platform::HostSeparator());

// The date stamp: `format` with YYYY, MM, DD, HH, NN and SS replaced, in that
// order, by the six fields of `date` (ReadDateFields: no fraction or zone).
// Raises error 9 when D's fields cannot be read. Path separators inside a field become "_", so that text from a
// photo cannot point the new name into another folder.
QString BuildDateStamp(const QString &format, const QString &date);

} // namespace Rename
