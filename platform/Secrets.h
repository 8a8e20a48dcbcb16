// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// Keys and keyed hashes (libsodium), and the file a secret key is kept in.
namespace Platform {

// `count` bytes from the system's random generator.
QByteArray RandomBytes(qsizetype count);

// The keyed BLAKE2b (crypto_generichash) of `first` followed by `second`,
// `size` bytes long (16 to 64); `key` is 16 to 64 bytes long.
QByteArray KeyedHash(QByteArrayView key, QByteArrayView first, QByteArrayView second, int size);

// The secret of exactly `size` bytes kept in the file `path`. The file must
// be a regular file of this user's own (a link is refused, a FIFO or a
// device is never opened) that no one else may read or write (mode 0600 or
// narrower). Nothing, with why in `why`, when it is missing or refused.
std::optional<QByteArray> ReadSecretFile(const QByteArray &path, qsizetype size, QString *why);

// The same, but a missing file is made first: `size` random bytes, written
// to a new file of mode 0600 (O_EXCL) beside `path`, flushed, and then moved
// to `path` without replacing anything, so that the name never holds a part
// of a secret. When another process makes it meanwhile, its secret is read.
std::optional<QByteArray> ReadOrMakeSecretFile(const QByteArray &path, qsizetype size, QString *why);

} // namespace Platform
