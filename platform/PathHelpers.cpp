// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PathHelpers.h"

namespace Main {

// The dot search of the last two runs over the whole text, folder part
// included; `sep` is accepted so that all four helpers are called alike.

QString GetFileNameFromPath(const QString &path, QChar sep) { return path.mid(path.lastIndexOf(sep) + 1); }

QString GetFolderFromPath(const QString &path, QChar sep) { return path.left(path.lastIndexOf(sep) + 1); }

QString RemoveFileExtension(const QString &path, QChar)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot >= 1 ? path.left(dot) : path;
}

QString GetFileExtension(const QString &path, QChar)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot >= 1 ? path.mid(dot + 1) : path;
}

QString TrimSpaces(const QString &text)
{
    qsizetype first = 0, last = text.size();
    while (first < last && text[first] == QLatin1Char(' '))
        ++first;
    while (last > first && text[last - 1] == QLatin1Char(' '))
        --last;
    return text.mid(first, last - first);
}

QString Joined(const QString &a, const QString &b)
{
    QString joined;
    joined.reserve(a.size() + b.size());
    return joined.append(a).append(b);
}

} // namespace Main
