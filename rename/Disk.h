// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileIdentity.h"
#include "platform/FileSystem.h"
#include "rename/dates/DateSource.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <utility>

namespace Rename {

// The disk as the run sees it, one model for the plan and for the run. A
// plan (Mode::Plan) records each rename, copy and folder on top of the disk
// as it is now and touches nothing; the run (Mode::Act) makes them. What a
// name on the disk does is decided here for both: whether it is taken (any
// entry, a dangling link too, but not a claim that a killed run of this
// program left), which file may be renamed (an ordinary file, not hidden, not
// a folder), which free name a taken one gets, and that a folder which
// ignores case holds "A.JPG" and "a.jpg" as one name. A plan also foresees
// what the run would only find out by trying: a folder it may not write in.
class Disk : public FileLookup {
public:
    enum class Mode {
        Act,
        Plan
    };
    explicit Disk(Mode mode) : m_mode(mode) {}

    bool Plans() const { return m_mode == Mode::Plan; }

    // Whether a new name at `path` would take another's place.
    bool Taken(const QString &path) const;
    FileIdentity Identity(const QString &path) const override;
    QString Origin(const QString &path) const override;

    // Renames the file at `source` to the name of `target`, within its
    // folder, or into the target's folder when that is another one (a folder
    // step of the name format). Never replaces anything; a name taken
    // meanwhile gets a number before the extension. The new path, or nullopt
    // when nothing was renamed (why, when known, for TakeFailure).
    //
    // With `expected` (the file whose date names it), the run renames that
    // file only: right before, `source` must still hold it, and right after,
    // the new name must; when not, nothing is renamed or the rename is taken
    // back at once, and TakeChanged() says so.
    std::optional<QString> Rename(const QString &source, const QString &target, const FileIdentity *expected = nullptr);
    // Renames `source` to exactly `target`, a name in the same folder that
    // the plan found free, without replacing anything. Acting, the source
    // is not looked at first (the caller just did), and a `target` found
    // taken by the rename itself counts as a change (TakeChanged()): the
    // caller plans again. With `expected`, the new name must hold that file
    // right after, or the rename is taken back as by Rename.
    std::optional<QString> RenameAsPlanned(const QString &source, const QString &target,
                                           const FileIdentity *expected = nullptr);
    // Copies `source` to `target` without replacing anything; whether it was
    // made. With `expected`, only that very file is copied.
    bool Copy(const QString &source, const QString &target, const FileIdentity *expected = nullptr);
    // Makes the folders `steps` one inside the other under the existing
    // folder `base`, where they are missing; the ones made are appended to
    // `created`, outermost first. False when `base` is missing or a step
    // cannot be made (a file is in the way, no permission). Acting,
    // `beforeMaking` is told each folder right before it is made.
    bool MakeFolders(const QString &base, const QStringList &steps, QStringList *created,
                     const std::function<void(const QString &)> &beforeMaking = {});
    // Why `source` cannot now be renamed (or, with `copy`, copied) to
    // exactly `target`, in words; empty when it can. A companion is asked
    // before its photo moves, so that a group moves whole or not at all.
    QString WhyNotMovable(const QString &source, const QString &target, bool copy) const;
    // The run goes on to its next item: what was seen of the disk may have
    // changed since.
    void NextItem() { m_seen = {}; }

    // Why the last rename or copy was not made, when known; asked once.
    QString TakeFailure() { return std::exchange(m_lastFailure, QString()); }
    // Whether the last rename or copy found another file than the one
    // expected at its name, and so moved nothing; asked once.
    bool TakeChanged() { return std::exchange(m_changed, false); }

    // Tells whether a folder compares names without regard to case; the
    // disk is asked (Platform::IsCaseInsensitiveFolder) unless a test sets it.
    void SetCaseProbe(std::function<bool(const QString &folder)> probe) { m_caseProbe = std::move(probe); }
    // Tells what names a folder's file system holds; the disk is asked
    // (Platform::NameRulesOf) unless a test sets it.
    void SetNameRulesProbe(std::function<Platform::NameRules(const QString &folder)> probe)
    {
        m_nameRulesProbe = std::move(probe);
    }

private:
    // Whether there is an entry at `path`; `identity` (when given) receives
    // the identity of the file it holds, from the same look at the disk.
    bool Look(const QString &path, FileIdentity *identity) const;
    // A folder, in the plan or on the disk.
    bool IsFolder(const QString &path) const;
    bool MayWriteIn(const QString &folder, QString *why = nullptr) const;
    // Whether the file system of the folder holding `path` can hold its
    // name; when not, the last failure says why.
    bool CanHold(const QString &path);
    // Why that file system cannot hold the name of `path`; empty when it can.
    QString NameRefusal(const QString &path) const;
    // The path as the folder's file system compares it: with the name case
    // folded where the folder ignores case.
    QString Key(const QString &path) const;
    // Removes, the first time the run looks into a folder, what a killed run
    // of this program left there (Platform::RemoveLeftovers).
    void CleanOnce(const QString &folder) const;
    void Record(const QString &from, const QString &to, bool moves);
    // The rename on the disk itself (Rename in Mode::Act).
    std::optional<QString> RenameOnDisk(const QString &source, const QString &target);
    // Whether `source` still holds `expected`; when not, the move is off.
    bool StillHolds(const QString &source, const FileIdentity *expected);
    // A rename just made from `source` to `made` kept, when the new name
    // holds `expected`; else taken back.
    std::optional<QString> Verified(const QString &source, const QString &made, const FileIdentity *expected);

    Mode m_mode;
    QString m_lastFailure;
    bool m_changed = false;
    mutable QSet<QString> m_cleaned; // folders cleaned of leftovers (Act)

    // The plan on top of the disk (Plan).
    QHash<QString, QString> m_added; // key of a planned path -> the real file it holds
    QSet<QString> m_removed;         // keys of real paths renamed away
    QSet<QString> m_folders;         // folders the plan makes
    std::function<bool(const QString &)> m_caseProbe;
    mutable QHash<QString, bool> m_caseInsensitive; // by folder
    std::function<Platform::NameRules(const QString &)> m_nameRulesProbe;
    mutable QHash<QString, Platform::NameRules> m_nameRules; // by folder
    mutable QByteArray m_mountTable; // read once, at the first folder asked about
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
