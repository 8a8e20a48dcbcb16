// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileSystem.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <utility>

namespace Rename {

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
// there is none.
FileIdentity IdentityOf(const QString &path);

// What the rename run does to files. The real run acts on the disk; a
// preview plans the same steps on top of the disk and touches nothing.
class RunFiles {
public:
    virtual ~RunFiles() = default;

    // Any entry at `path` (a dangling link counts).
    virtual bool Exists(const QString &path) const = 0;
    virtual FileIdentity Identity(const QString &path) const = 0;
    // The real file whose contents `path` holds now: itself on disk; in a
    // preview, the original of a planned rename or copy.
    virtual QString Origin(const QString &path) const = 0;
    // Renames the file at `source` to the name of `target`, within its
    // folder, or into the target's folder when that is another one (a folder
    // step of the name format). Never replaces anything; a name taken
    // meanwhile gets a number before the extension. The new path, or nullopt
    // when nothing was renamed.
    virtual std::optional<QString> RenameInFolder(const QString &source, const QString &target) = 0;
    // Copies `source` to `target` without replacing anything; whether it was made.
    virtual bool Copy(const QString &source, const QString &target) = 0;
    // Makes the folders `steps` one inside the other under the existing
    // folder `base`, where they are missing; the ones made are appended to
    // `created`, outermost first. False when `base` is missing or a step
    // cannot be made (a file is in the way, no permission).
    virtual bool MakeFolders(const QString &base, const QStringList &steps, QStringList *created) = 0;
    // The run goes on to its next item: what was seen of the disk may have
    // changed since.
    virtual void NextItem() {}
    // Renames `source` to exactly `target`, a name in the same folder that
    // was just found free, without replacing anything: the new path, or
    // nullopt (with the reason for TakeFailure) when nothing was renamed,
    // as RenameInFolder fails when a name is taken in the moment it renames.
    virtual std::optional<QString> RenameAsPlanned(const QString &source, const QString &target)
    {
        Q_UNUSED(source);
        Q_UNUSED(target);
        return std::nullopt;
    }

    // Why the last rename or copy was not made, when known; asked once.
    QString TakeFailure() { return std::exchange(m_lastFailure, QString()); }

protected:
    QString m_lastFailure;
};

class DiskFiles : public RunFiles {
public:
    bool Exists(const QString &path) const override;
    FileIdentity Identity(const QString &path) const override;
    QString Origin(const QString &path) const override { return path; }
    std::optional<QString> RenameInFolder(const QString &source, const QString &target) override;
    bool Copy(const QString &source, const QString &target) override;
    bool MakeFolders(const QString &base, const QStringList &steps, QStringList *created) override;
    std::optional<QString> RenameAsPlanned(const QString &source, const QString &target) override;

private:
    // The first time the run looks into a folder, what a killed run of this
    // program left there goes (Platform::RemoveLeftovers).
    void CleanOnce(const QString &folder) const;
    mutable QSet<QString> m_cleaned;
};

// The disk as it would be after the planned renames and copies.
class PlannedFiles : public RunFiles {
public:
    bool Exists(const QString &path) const override;
    FileIdentity Identity(const QString &path) const override;
    QString Origin(const QString &path) const override;
    std::optional<QString> RenameInFolder(const QString &source, const QString &target) override;
    bool Copy(const QString &source, const QString &target) override;
    bool MakeFolders(const QString &base, const QStringList &steps, QStringList *created) override;
    void NextItem() override { m_seen = {}; }

    // Tells whether a folder compares names without regard to case; the
    // disk is asked (Platform::IsCaseInsensitiveFolder) unless a test sets it.
    void SetCaseProbe(std::function<bool(const QString &folder)> probe) { m_caseProbe = std::move(probe); }

private:
    // Whether there is an entry at `path` in the plan; `identity` (when
    // given) receives the identity of the file it holds, from the same look
    // at the disk where that can tell.
    bool Look(const QString &path, FileIdentity *identity) const;
    bool IsPlannedFolder(const QString &path) const;
    bool MayWriteIn(const QString &folder, QString *why = nullptr) const;
    // The path as the folder's file system compares it: with the name case
    // folded where the folder ignores case, so that "A.JPG" and "a.jpg" are
    // one name there, as they are on the disk.
    QString Key(const QString &path) const;

    QHash<QString, QString> m_added; // key of a planned path -> the real file it holds
    QSet<QString> m_removed;         // keys of real paths renamed away
    QSet<QString> m_folders;         // folders the plan makes
    std::function<bool(const QString &)> m_caseProbe;
    mutable QHash<QString, bool> m_caseInsensitive; // by folder
    mutable QHash<QString, QString> m_writable;     // by folder: "" when the run may write in it, else why not
    // The last paths looked at on the disk for the current item (an item
    // asks about its file and its new name more than once), and what was there.
    struct Seen {
        QString path;
        bool there = false;
        FileIdentity identity;
    };
    mutable std::array<Seen, 2> m_seen;
    mutable size_t m_nextSeen = 0;
    mutable QHash<QString, QSet<QString>> m_leftovers; // by folder: claims of killed runs, free to the run
};

} // namespace Rename
