// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileRoutines.h"

#include "platform/Events.h"
#include "platform/PathHelpers.h"
#include "platform/RuntimeError.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Main {

namespace {

int OpenForWrite(const QString &path)
{
    // O_TRUNC empties any old content. New files get mode 0644, filtered by the umask. O_CLOEXEC
    // keeps the handle out of child processes. A failure raises HostError with errno.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw Platform::HostError(errno, path);
    return fd;
}

void WriteAll(int fd, const QByteArray &bytes, const QString &path)
{
    if (!Platform::WriteFully(fd, bytes)) {
        // errno is saved before close, which may change it. The handle is closed here, so the
        // caller never has to close it after a throw.
        const int err = errno;
        ::close(fd);
        throw Platform::HostError(err, path);
    }
}

} // namespace

bool FileExists(const QString &path)
{
    if (path.isEmpty())
        return false;
    struct stat st {};
    // lstat does not follow links, so a dangling link counts as an entry.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool FolderExists(const QString &path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

bool IsExistingFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // QFileInfo follows links, so a link to a file counts and a dangling link does not.
    return info.exists() && !info.isDir();
}

void RemoveFile(const QString &path)
{
    Platform::DoEvents();
    // On POSIX a file's own permission bits do not keep it from being
    // deleted (its folder's do), so there is nothing to retry.
    QFile::remove(path);
}

void WriteTextFile(const QString &text, const QString &path, Platform::CodePage cp)
{
#ifdef Q_OS_WIN
    const QString lineEnd = QStringLiteral("\r\n");
#else
    const QString lineEnd = QStringLiteral("\n");
#endif
    const int fd = OpenForWrite(path);
    // The text and its line end are encoded together in the code page.
    WriteAll(fd, Platform::Encode(text + lineEnd, cp), path);
    // A failure in close is checked too, because a delayed write error can appear only there.
    if (::close(fd) != 0)
        throw Platform::HostError(errno, path);
}

QString ReadTextFile(const QString &path, Platform::CodePage cp)
{
    if (!FileExists(path))
        return {};
    // A zero-length file gives this literal text rather than "", so the caller can tell it from a
    // missing file.
    if (QFileInfo(path).size() <= 0)
        return QStringLiteral("empty file");
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw Platform::HostError(errno, path);
    QFile file;
    // AutoCloseHandle hands the descriptor to the QFile, which closes it when it goes out of
    // scope.
    file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    return Platform::Decode(file.readAll(), cp);
}

QByteArray ReadBinaryFile(const QString &path)
{
    // Unlike ReadTextFile there is no existence check, so a missing file raises.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw Platform::HostError(errno, path);
    QFile file;
    file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    return file.readAll();
}

bool CopyFileChecked(const QString &source, const QString &destination, QChar sep, QString *reason,
                     const Platform::FileIdentity *expected)
{
    // Blank paths return false without setting a reason.
    if (source.trimmed().isEmpty() || destination.trimmed().isEmpty())
        return false;
    const QString from = FixBackslashes(source, sep);
    const QString to = FixBackslashes(destination, sep);
    if (!IsExistingFile(from) || !FolderExists(GetFolderFromPath(to, sep))) {
        // When the source and the folder are both missing, the source is the one reported.
        if (reason)
            *reason = !IsExistingFile(from) ? QStringLiteral("File not found") : QStringLiteral("Path not found");
        return false;
    }
    // Never replaces: the name is claimed before any data is written, and a
    // copy that fails removes only what it made.
    try {
        // Its RuntimeError becomes the reason and the result false, so the copy's failure never
        // reaches the caller as a throw.
        Platform::CopyNoReplace(from, to, expected);
    } catch (const Platform::RuntimeError &e) {
        if (reason)
            *reason = e.Description();
        return false;
    }
    return true;
}

QString FixBackslashes(const QString &path, QChar sep)
{
    const QString pair = QString(2, sep);
    if (!path.startsWith(sep))
        return QString(path).replace(pair, QString(sep));
    qsizetype first = 0;
    while (first < path.size() && path[first] == sep)
        ++first;
    // For "///x//y" with '/', first is 3, the rest "x//y" becomes "x/y", and the result is "/x/y".
    // With a backslash the lead stays doubled.
    const QString lead = sep == QLatin1Char('\\') ? pair : QString(sep);
    // Made at its exact size: a run may keep hundreds of thousands.
    return Joined(lead, path.mid(first).replace(pair, QString(sep)));
}

void Pause(double seconds)
{
    QElapsedTimer clock;
    clock.start();
    // The seconds are truncated to whole milliseconds, so 0.0015 waits 1 ms. A zero or negative
    // time skips the loop.
    const qint64 total = static_cast<qint64>(seconds * 1000);
    while (clock.elapsed() < total) {
        Platform::DoEvents();
        // Each sleep is at most 10 ms, and shorter near the end: with 25 ms total and 20 ms gone,
        // it sleeps 5 ms.
        Platform::SleepMs(static_cast<int>(std::min<qint64>(10, total - clock.elapsed())));
    }
}

} // namespace Main
