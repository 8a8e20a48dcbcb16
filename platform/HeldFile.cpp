// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/HeldFile.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

// Counts up across every HeldFile of the process, so each held-N folder gets its own name; being
// atomic, constructors on several threads never share one.
std::atomic<unsigned> g_heldSequence{0};

} // namespace

HeldFile::HeldFile(const QString &path, const QString &folder) : m_path(path)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK keeps opening a FIFO from waiting for a writer, and O_NOCTTY stops a terminal
    // device from becoming the controlling terminal.
    m_fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (m_fd < 0)
        return;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        return;
    m_regular = S_ISREG(st.st_mode);
    // The time is in nanoseconds, e.g. 5 s and 7 ns give 5000000007.
    m_identity = {static_cast<quint64>(st.st_dev),
                  static_cast<quint64>(st.st_ino),
                  static_cast<qint64>(st.st_size),
                  static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                  true,
                  S_ISDIR(st.st_mode)};
    // Only a regular file with a folder given gets a link; otherwise m_link stays empty and only
    // the descriptor is held.
    if (!m_regular || folder.isEmpty())
        return;
    // Another process opens the link and so this process's open file, as
    // /proc lets a process of the same user do.
    const QByteArray target = "/proc/" + QByteArray::number(static_cast<qint64>(::getpid())) + "/fd/"
                              + QByteArray::number(m_fd);
    struct stat proc {};
    if (::stat(target.constData(), &proc) != 0 || proc.st_dev != st.st_dev || proc.st_ino != st.st_ino)
        return;
    QByteArray dir = QFile::encodeName(folder);
    if (!dir.endsWith('/'))
        dir += '/';
    dir += "held-" + QByteArray::number(++g_heldSequence);
    // A folder already at that name makes mkdir fail, and then no link is made.
    if (::mkdir(dir.constData(), 0700) != 0)
        return;
    const QByteArray link = dir + '/' + name.mid(name.lastIndexOf('/') + 1);
    if (::symlink(target.constData(), link.constData()) != 0) {
        ::rmdir(dir.constData());
        return;
    }
    m_linkDir = dir;
    m_link = QFile::decodeName(link);
}

HeldFile::~HeldFile()
{
    // The link goes before its folder, since rmdir removes only an empty folder.
    if (!m_link.isEmpty()) {
        ::unlink(QFile::encodeName(m_link).constData());
        ::rmdir(m_linkDir.constData());
    }
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace Platform
