// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLinePaths.h"

#include <QDir>
#include <QFile>

// Each argument is kept only when decoding and re-encoding gives back its exact bytes; any other
// is counted in unusable rather than listed, so no entry names a different file.
CommandLinePaths ReadCommandLinePaths(const QList<QByteArray> &arguments, const QString &currentFolder)
{
    CommandLinePaths result;
    const QDir current(currentFolder);
    for (const QByteArray &bytes : arguments) {
        if (bytes.isEmpty())
            continue;
        if (QFile::encodeName(QFile::decodeName(bytes)) != bytes) {
            ++result.unusable;
            continue;
        }
        result.paths << current.absoluteFilePath(QFile::decodeName(bytes));
    }
    return result;
}
