// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/RuntimeError.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace Platform {

RuntimeError::RuntimeError(int number, QString description)
    : m_number(number), m_description(std::move(description)), m_what(m_description.toUtf8())
{
}

RuntimeError HostError(int err, const QString &path)
{
    // Maps an errno value to one of the program's error numbers and a message.
    switch (err) {
    case EACCES:
    case EPERM:
    case EROFS:
        return {ErrPermissionDenied, QStringLiteral("Permission denied")};
    case ENOTDIR:
        return {ErrPathNotFound, QStringLiteral("Path not found")};
    // A missing entry is told apart by its folder: with the folder missing it is a path not found,
    // with the folder present a file not found.
    case ENOENT: {
        const QString folder = QFileInfo(path).absolutePath();
        if (!QFileInfo(folder).isDir())
            return {ErrPathNotFound, QStringLiteral("Path not found")};
        return {ErrFileNotFound, QStringLiteral("File not found")};
    }
    case EEXIST:
        return {ErrFileExists, QStringLiteral("File already exists")};
    default:
        // Other errors keep the system's own text in the message.
        return {ErrPathFileAccess,
                QStringLiteral("Path/File access error (%1)").arg(QString::fromLocal8Bit(std::strerror(err)))};
    }
}

} // namespace Platform
