// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <exception>

namespace Platform {

// Runtime error numbers the program reacts to.
enum ErrorNumber : int {
    ErrSubscript = 9,
    ErrOverflow = 6,
    ErrTypeMismatch = 13,
    ErrFileNotFound = 53,
    ErrFileExists = 58,
    ErrPermissionDenied = 70,
    ErrPathFileAccess = 75,
    ErrPathNotFound = 76,
};

// An error as the program's error trap sees it: a number and a description.
class RuntimeError : public std::exception {
public:
    RuntimeError(int number, QString description);

    int Number() const { return m_number; }
    const QString &Description() const { return m_description; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    int m_number;
    QString m_description;
    QByteArray m_what;
};

// Maps a host errno to the runtime error numbers: EACCES/EPERM -> 70, a
// missing folder on the way -> 76, a missing file -> 53; `path` decides
// between the last two.
RuntimeError HostError(int err, const QString &path);

} // namespace Platform
