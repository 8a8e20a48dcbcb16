// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/NameFormat.h"

#include "platform/RuntimeError.h"

#include <QStringList>

#include <algorithm>

namespace Rename {

QString FixNameFormat(bool standard, bool custom, const QString &customText)
{
    if (standard)
        return QString::fromLatin1(StandardFormat);
    if (custom)
        return QString(customText).remove(QLatin1Char('(')).remove(QLatin1Char(')'));
    return {};
}

bool FormatGivesName(const QString &format, QChar sep) { return !format.isEmpty() && !format.endsWith(sep); }

StampParts SplitStamp(const QString &stamp, QChar sep)
{
    StampParts parts;
    parts.folders = stamp.split(sep, Qt::SkipEmptyParts);
    if (!stamp.endsWith(sep) && !parts.folders.isEmpty())
        parts.name = parts.folders.takeLast();
    // A run keeps the folder steps of every photo: none costs no memory.
    if (parts.folders.isEmpty())
        parts.folders = QStringList();
    else
        parts.folders.squeeze();
    return parts;
}

bool IsUsableDate(const QString &date)
{
    const QStringList fields = date.split(QLatin1Char(':'));
    if (fields.size() < 6)
        return false;
    // Blank dates have no digit at all; a camera's unset clock has zeros only.
    return std::any_of(fields.cbegin(), fields.cbegin() + 6, [](const QString &field) {
        return std::any_of(field.cbegin(), field.cend(), [](QChar c) { return c.isDigit() && c != QLatin1Char('0'); });
    });
}

bool StampStaysInFolder(const QString &format, const QString &stamp, QChar sep)
{
    // Fields cannot hold a separator, so the stamp has exactly the format's
    // path components, each at the same place.
    const QStringList formatParts = format.split(sep);
    const QStringList stampParts = stamp.split(sep);
    for (qsizetype i = 0; i < stampParts.size(); ++i) {
        const QString &part = stampParts[i];
        if ((part == QLatin1String(".") || part == QLatin1String("..")) && formatParts.value(i) != part)
            return false;
    }
    return true;
}

QString BuildDateStamp(const QString &format, const QString &date)
{
    const QStringList fields = date.split(QLatin1Char(':'));
    if (fields.size() < 6)
        throw Platform::RuntimeError(Platform::ErrSubscript, QStringLiteral("Subscript out of range"));
    static const char *const tokens[] = {"YYYY", "MM", "DD", "HH", "NN", "SS"};
    QString stamp = format;
    for (int i = 0; i < 6; ++i) {
        QString field = fields[i];
        field.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
        stamp.replace(QLatin1String(tokens[i]), field, Qt::CaseSensitive);
    }
    return stamp;
}

} // namespace Rename
