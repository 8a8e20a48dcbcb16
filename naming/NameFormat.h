// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileSystem.h"

#include <QString>
#include <QStringList>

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

// Whether the date text D can be turned into a stamp: at least six
// colon-separated fields, and some digit other than 0 among the first six
// (cameras write blank dates such as "    :  :     :  :", and an unset clock
// as "0000:00:00 00:00:00").
bool IsUsableDate(const QString &date);

// Whether every "." or ".." component of `stamp` stands in the user's
// `format` itself. Text from a photo must never lead out of the folder: the
// fields "." and ".." could otherwise form "../" with a format such as
// "YYYY/MM/DD", or side by side as in "YYYYMM".
bool StampStaysInFolder(const QString &format, const QString &stamp, QChar sep = Platform::HostSeparator());

// The date stamp: `format` with YYYY, MM, DD, HH, NN and SS replaced, in that
// order, by fields 0 to 5 of `date`. Raises error 9 when D has fewer than
// six fields. Path separators inside a field become "_", so that text from a
// photo cannot point the new name into another folder.
QString BuildDateStamp(const QString &format, const QString &date);

} // namespace Rename
