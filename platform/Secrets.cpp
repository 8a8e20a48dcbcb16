// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Secrets.h"

#include "platform/FileSystem.h"
#include "platform/RuntimeError.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

bool SodiumReady()
{
    // Initialised once on first use; a failed sodium_init is remembered, so every later call gives
    // empty output rather than trying again.
    static const bool ready = ::sodium_init() >= 0;
    return ready;
}

QString ErrnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// Why the file `st` describes cannot hold a secret of `size` bytes; empty
// when it can.
QString Unfit(const struct stat &st, qsizetype size)
{
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("it is not a regular file");
    if (st.st_uid != ::geteuid())
        return QStringLiteral("it belongs to another user");
    // Only the owner's read and write bits may be set: mode 0640 gives 0640 & 0177 = 040, which is
    // refused and shown as "640"; the owner's execute bit is refused too.
    if ((st.st_mode & 0177) != 0)
        return QStringLiteral("its mode is %1, which lets others at it (it must be 600)").arg(st.st_mode & 07777, 0, 8);
    if (st.st_size != size)
        return QStringLiteral("it holds %1 bytes, not the %2 of a key").arg(st.st_size).arg(size);
    return {};
}

// Removes the temporary files `.NAME-PID-RANDOM` that a process killed
// while it made the secret file NAME in `folder` left behind.
void RemoveLeftTemporaries(const QByteArray &folder, const QByteArray &name)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    // For the name "key", an entry ".key-1234-a1b2c3d4" yields the parts "1234" and "a1b2c3d4".
    const QByteArray prefix = '.' + name + '-';
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray entryName(entry->d_name);
        if (!entryName.startsWith(prefix))
            continue;
        const QList<QByteArray> parts = entryName.mid(prefix.size()).split('-');
        bool number = false;
        const qint64 pid = parts.value(0).toLongLong(&number);
        // Anything not of exactly that shape, or whose process still runs, is left alone.
        if (parts.size() != 2 || !number || ProcessRuns(pid))
            continue;
        ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

} // namespace

QByteArray RandomBytes(qsizetype count)
{
    // A count of 0 also gives an empty array, so callers compare its size with the count they
    // asked for.
    if (!SodiumReady() || count < 0)
        return {};
    QByteArray bytes(count, Qt::Uninitialized);
    ::randombytes_buf(bytes.data(), static_cast<size_t>(count));
    return bytes;
}

QByteArray KeyedHash(QByteArrayView key, QByteArrayView first, QByteArrayView second, int size)
{
    // Out-of-range sizes or key lengths, like any libsodium failure below, give an empty array
    // instead of a hash.
    if (!SodiumReady() || size < static_cast<int>(crypto_generichash_BYTES_MIN)
        || size > static_cast<int>(crypto_generichash_BYTES_MAX)
        || key.size() < static_cast<qsizetype>(crypto_generichash_KEYBYTES_MIN)
        || key.size() > static_cast<qsizetype>(crypto_generichash_KEYBYTES_MAX))
        return {};
    crypto_generichash_state state;
    QByteArray out(size, Qt::Uninitialized);
    const auto *k = reinterpret_cast<const unsigned char *>(key.data());
    if (::crypto_generichash_init(&state, k, static_cast<size_t>(key.size()), static_cast<size_t>(size)) != 0
        || ::crypto_generichash_update(&state, reinterpret_cast<const unsigned char *>(first.data()),
                                       static_cast<unsigned long long>(first.size()))
               != 0
        || ::crypto_generichash_update(&state, reinterpret_cast<const unsigned char *>(second.data()),
                                       static_cast<unsigned long long>(second.size()))
               != 0
        || ::crypto_generichash_final(&state, reinterpret_cast<unsigned char *>(out.data()), static_cast<size_t>(size))
               != 0)
        return {};
    return out;
}

std::optional<QByteArray> ReadSecretFile(const QByteArray &path, qsizetype size, QString *why)
{
    auto refuse = [why](const QString &reason) -> std::optional<QByteArray> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    // Looked at before it is opened: a FIFO or a device is never opened.
    struct stat before {};
    // lstat does not follow a link, so Unfit sees the link itself and refuses it as not a regular
    // file.
    if (::lstat(path.constData(), &before) != 0)
        return refuse(errno == ENOENT ? QStringLiteral("it is missing") : ErrnoText(errno));
    if (const QString unfit = Unfit(before, size); !unfit.isEmpty())
        return refuse(unfit);
    // O_NOFOLLOW refuses a link put in place after the lstat; O_NONBLOCK keeps open from waiting
    // should the name now be a FIFO.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return refuse(ErrnoText(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat now {};
    if (::fstat(fd, &now) != 0)
        return refuse(ErrnoText(errno));
    // The same device and inode as before show that the opened file is the one checked, not one
    // swapped in between.
    if (now.st_dev != before.st_dev || now.st_ino != before.st_ino)
        return refuse(QStringLiteral("it changed while it was opened"));
    if (const QString unfit = Unfit(now, size); !unfit.isEmpty())
        return refuse(unfit);
    // Exactly `size` bytes, and nothing after them.
    QByteArray secret(size + 1, '\0');
    qsizetype got = 0;
    // The buffer is one byte longer than the key, so a file that grew after fstat shows: with size
    // 32, a 40-byte file fills 33 bytes and is refused.
    while (got < secret.size()) {
        const ssize_t n = ::read(fd, secret.data() + got, static_cast<size_t>(secret.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return refuse(ErrnoText(errno));
        if (n == 0)
            break;
        got += n;
    }
    if (got != size)
        return refuse(QStringLiteral("it holds %1 bytes, not the %2 of a key").arg(got).arg(size));
    secret.truncate(size);
    return secret;
}

std::optional<QByteArray> ReadOrMakeSecretFile(const QByteArray &path, qsizetype size, QString *why)
{
    const qsizetype cut = path.lastIndexOf('/');
    // "key" gives ".", "/key" gives "/", and "/a/b/key" gives "/a/b".
    const QByteArray folder = cut < 0 ? QByteArrayLiteral(".") : cut == 0 ? QByteArrayLiteral("/") : path.left(cut);
    // Where names cannot be taken safely the file's name is first claimed
    // (see RenameNoReplace): a claim a killed process left at it goes, so
    // that the file is made again.
    RemoveLeftovers(QFile::decodeName(folder));
    struct stat st {};
    // Any lstat result other than "missing" (a file, a link, a permission error) goes to the read,
    // whose checks and reason then apply.
    if (::lstat(path.constData(), &st) == 0 || errno != ENOENT)
        return ReadSecretFile(path, size, why);
    const QByteArray secret = RandomBytes(size);
    if (secret.size() != size) {
        if (why)
            *why = QStringLiteral("no random bytes to make it from");
        return std::nullopt;
    }
    RemoveLeftTemporaries(folder, path.mid(cut + 1));
    // For "/a/b/key" and pid 4321 this gives "/a/b/.key-4321-" plus eight hex digits, the shape
    // RemoveLeftTemporaries looks for; O_EXCL below refuses a name that already exists.
    const QByteArray temp = path.left(cut + 1) + '.' + path.mid(cut + 1) + '-'
                            + QByteArray::number(static_cast<qint64>(::getpid())) + '-' + RandomBytes(4).toHex();
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (why)
            *why = ErrnoText(errno);
        return std::nullopt;
    }
    // fchmod sets 0600 whatever the umask is; fsync puts the bytes on disk before the name points
    // at them.
    const bool written = ::fchmod(fd, 0600) == 0 && WriteFully(fd, secret) && ::fsync(fd) == 0;
    // Saved before close, which may change errno.
    const int err = errno;
    ::close(fd);
    if (!written) {
        ::unlink(temp.constData());
        if (why)
            *why = ErrnoText(err);
        return std::nullopt;
    }
    try {
        RenameNoReplace(temp, path);
    } catch (const RuntimeError &) {
        // Another process made it first (or the name cannot be taken): what
        // is there now is read, and checked, as any key file is.
        ::unlink(temp.constData());
        return ReadSecretFile(path, size, why);
    }
    // Makes the new name itself last on disk.
    SyncFolder(folder);
    // The made file is read back through the same checks as any key file.
    return ReadSecretFile(path, size, why);
}

} // namespace Platform
