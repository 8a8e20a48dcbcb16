// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// The paths given to the window program on its command line, as full paths.
struct CommandLinePaths {
    QStringList paths;
    // Arguments left out because their bytes are not valid in the file-name
    // encoding: decoded, they would name a different file.
    int unusable = 0;
};

// `arguments` are the raw arguments after the program's name; relative paths
// are taken from `currentFolder`. Empty arguments are ignored.
CommandLinePaths ReadCommandLinePaths(const QList<QByteArray> &arguments, const QString &currentFolder);
