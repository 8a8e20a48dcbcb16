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

namespace {

const char *const Tokens[] = {"YYYY", "MM", "DD", "HH", "NN", "SS"};

bool IsAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

bool AllDigits(QStringView text)
{
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), IsAsciiDigit);
}

// The length of the run of ASCII digits at `at` in `text`.
qsizetype DigitsAt(QStringView text, qsizetype at)
{
    qsizetype n = 0;
    while (at + n < text.size() && IsAsciiDigit(text[at + n]))
        ++n;
    return n;
}

// A zone as it may follow a second or a minute: "Z", or a sign and two or
// four digits ("+02", "-0400"); with two, the zone's minutes may be the
// next field ("+02" ":" "00").
bool IsZoneStart(QStringView text)
{
    if (text == QLatin1String("Z"))
        return true;
    return text.size() >= 3 && (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-'))
           && (text.size() == 3 || text.size() == 5) && AllDigits(text.mid(1));
}

} // namespace

std::optional<DateFields> ReadDateFields(const QString &date)
{
    QStringList parts = date.split(QLatin1Char(':'));
    // The reader ends every date with ":".
    if (parts.size() > 1 && parts.last().isEmpty())
        parts.removeLast();
    if (parts.size() < 5)
        return std::nullopt;
    DateFields d;
    for (int i = 0; i < 4; ++i)
        d.fields[i] = parts[i];
    qsizetype next = 5; // the first part after the seconds
    // The minute, and a zone right after it when the seconds are missing.
    const QString &minute = parts[4];
    const qsizetype minuteDigits = DigitsAt(minute, 0);
    if (minuteDigits > 0 && minuteDigits < minute.size() && IsZoneStart(QStringView(minute).mid(minuteDigits))) {
        d.fields[4] = minute.left(minuteDigits);
        d.fields[5] = QStringLiteral("00");
        d.zone = minute.mid(minuteDigits);
    } else if (parts.size() == 5) {
        if (!AllDigits(parts[3]) || !AllDigits(minute))
            return std::nullopt;
        d.fields[4] = minute;
        d.fields[5] = QStringLiteral("00");
    } else {
        d.fields[4] = minute;
        // The second, then a fraction, then a zone, each optional after it.
        const QString &second = parts[5];
        ++next;
        const qsizetype digits = DigitsAt(second, 0);
        qsizetype at = digits;
        QString fraction;
        if (digits > 0 && at < second.size() && second[at] == QLatin1Char('.')) {
            const qsizetype n = DigitsAt(second, at + 1);
            fraction = second.mid(at + 1, n);
            at += 1 + n;
        }
        const QStringView rest = QStringView(second).mid(at);
        if (digits > 0 && (rest.isEmpty() || IsZoneStart(rest))) {
            d.fields[5] = second.left(digits);
            d.fraction = fraction;
            d.zone = rest.toString();
        } else {
            d.fields[5] = second;
        }
        // A zone written apart from the second ("22 -04:00").
        if (d.zone.isEmpty() && next < parts.size() && IsZoneStart(parts[next]) && digits == second.size())
            d.zone = parts[next++];
    }
    // The zone's minutes, when the zone was cut at its ":".
    if (d.zone.size() == 3 && next < parts.size() && parts[next].size() == 2 && AllDigits(parts[next]))
        d.zone += QLatin1Char(':') + parts[next];
    return d;
}

int SubSecondMicros(QStringView digits)
{
    digits = digits.trimmed();
    if (!AllDigits(digits))
        return -1;
    int micros = 0;
    for (qsizetype i = 0; i < 6; ++i)
        micros = micros * 10 + (i < digits.size() ? digits[i].unicode() - '0' : 0);
    return micros;
}

int BurstSubSecond(const QString &subSecTime, const QString &date)
{
    if (const int tag = SubSecondMicros(subSecTime); tag >= 0)
        return tag;
    const std::optional<DateFields> d = ReadDateFields(date);
    return d ? SubSecondMicros(d->fraction) : -1;
}

bool IsUsableDate(const QString &date)
{
    const std::optional<DateFields> d = ReadDateFields(date);
    if (!d)
        return false;
    // Blank dates have no digit at all; a camera's unset clock has zeros only.
    return std::any_of(std::cbegin(d->fields), std::cend(d->fields), [](const QString &field) {
        return std::any_of(field.cbegin(), field.cend(), [](QChar c) { return c.isDigit() && c != QLatin1Char('0'); });
    });
}

bool FormatHasToken(const QString &format)
{
    return std::any_of(std::cbegin(Tokens), std::cend(Tokens),
                       [&](const char *token) { return format.contains(QLatin1String(token), Qt::CaseSensitive); });
}

QStringList TokenLookalikes(const QString &format)
{
    QList<std::pair<qsizetype, QString>> found;
    for (const char *token : Tokens) {
        const QLatin1String t(token);
        for (qsizetype at = format.indexOf(t, 0, Qt::CaseInsensitive); at >= 0;
             at = format.indexOf(t, at + t.size(), Qt::CaseInsensitive)) {
            const QString text = format.mid(at, t.size());
            if (text != t)
                found.append({at, text});
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList lookalikes;
    for (const auto &[at, text] : found)
        if (!lookalikes.contains(text))
            lookalikes.append(text);
    return lookalikes;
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
    const std::optional<DateFields> d = ReadDateFields(date);
    if (!d)
        throw Platform::RuntimeError(Platform::ErrSubscript, QStringLiteral("Subscript out of range"));
    QString stamp = format;
    for (int i = 0; i < 6; ++i) {
        QString field = d->fields[i];
        field.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
        stamp.replace(QLatin1String(Tokens[i]), field, Qt::CaseSensitive);
    }
    return stamp;
}

} // namespace Rename
