// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ContentHash.h"
#include "platform/FileIdentity.h"

#include <QString>

#include <optional>

namespace Rename {

using Platform::FileIdentity;

// Where the dates are read: the disk as it is, or a plan on top of it, in
// which a planned new name holds the real file planned to move there.
class FileLookup {
public:
    virtual ~FileLookup() = default;
    // The identity of the file at `path` (links followed).
    virtual FileIdentity Identity(const QString &path) const = 0;
    // The real file whose contents `path` holds: itself on disk; in a plan,
    // the original of a planned rename or copy.
    virtual QString Origin(const QString &path) const = 0;
};

// Where the rename run gets each photo's date text D (nullopt: no date).
class DateSource {
public:
    virtual ~DateSource() = default;
    // Before and after each listed file.
    virtual void BeforeFile() {}
    virtual void AfterFile() {}
    // The date of the photo at `path` as it is now. May raise RuntimeError
    // for the run's error trap.
    virtual std::optional<QString> DateOf(const QString &path) = 0;
    // The same for a path whose identity the caller has just looked up, so
    // that a source that keeps dates by file need not look again. The date
    // is that of the file `identity` holds on return: the file that was
    // read, which is another when the path changed in between.
    virtual std::optional<QString> DateOfFile(const QString &path, FileIdentity &identity)
    {
        Q_UNUSED(identity);
        return DateOf(path);
    }
    // The sub-second of the photo at `origin` (a real file, whose date was
    // read), for numbering photos of the same second: microseconds as
    // BurstSubSecond gives them, -1 for none or when this source cannot tell.
    virtual int SubSecondOf(const QString &origin)
    {
        Q_UNUSED(origin);
        return -1;
    }
    // Why the last DateOf gave no date, when there is more to say than that
    // the photo holds none; "" otherwise.
    virtual QString LastReason() const { return {}; }
    // The file at `path` as its date was read (its identity and the hash of
    // the bytes read), when this source kept it; not Known otherwise.
    virtual Platform::KnownFile ReadOf(const QString &path) const
    {
        Q_UNUSED(path);
        return {};
    }
};

} // namespace Rename
