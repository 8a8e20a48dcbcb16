// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

namespace Platform {

// Which file a path leads to, and in what state: a file that was replaced,
// or changed, since its date was read has another identity.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    bool exists = false;
    bool folder = false; // a folder, or a link to one

    bool operator==(const FileIdentity &) const = default;
};

// The identity of the file at `path` (links followed); exists is false when
// there is none. `special`, when given, says whether it is a FIFO, a socket
// or a device.
FileIdentity IdentityOf(const QString &path, bool *special = nullptr);

// Whether `now` is still the file `then` was, after it was renamed: the same
// file (device and inode) of the same size. Its time is not compared: some
// drivers (FAT through FUSE) set it when a file is renamed.
bool SameFileRenamed(const FileIdentity &then, const FileIdentity &now);

// Why a file was not renamed or copied: the name no longer held the file
// whose date named it (another program renamed or replaced it meanwhile).
QString FileChangedReason();

// What is at `path` itself, the entry not followed when it is a link.
struct Entry {
    bool exists = false;   // any entry, a dangling link too
    FileIdentity identity; // of the entry, or of what a link leads to
};

// One look at the entry at `path` (lstat); a link is followed for its
// identity only.
Entry EntryAt(const QString &path);

} // namespace Platform
