// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "rename/journal/Journal.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

// Taking a journaled run back.
namespace Rename {

struct UndoItem {
    JournalAction kind = JournalAction::Rename;
    QByteArray oldPath; // raw name bytes; for a copy, the original
    QByteArray newPath; // raw name bytes; for a copy, the copy
    QString reason;     // why it was not taken back (names no path); empty when it was

    QString OldPath() const { return QFile::decodeName(oldPath); }
    QString NewPath() const { return QFile::decodeName(newPath); }
};

struct UndoResult {
    QString journalFile;
    QString error;                    // non-empty: nothing was done (unreadable, busy, already undone)
    QList<UndoItem> undone;           // taken back now, newest first
    QList<UndoItem> notUndone;        // left as they are, newest first, each with its reason
    QList<QByteArray> foldersRemoved; // folders the run made, removed now (raw name bytes)
    QStringList notes;                // things worth telling besides the lists (leftovers of a killed run removed, ...)
    bool allUndone = false;           // every action of the run is taken back now
    // The journal ends early: what it records may be back, but it may not
    // tell all the run did, so the run is never taken for undone (allUndone
    // stays false).
    bool endsEarly = false;
    // Stopped between two actions: `notReached` actions were not tried and
    // stay for a later undo.
    bool stopped = false;
    int notReached = 0;
};

// Told before each action of an undo how many of how many were tried; an
// answer of false stops the undo there.
using UndoProgress = std::function<bool(int tried, int total)>;

// Takes back the run recorded in `journalFile`, checked with the key of the
// user whose journal folder is `journalFolder`. A journal whose lines fail
// the check, or that cannot be checked, is refused and nothing moves. One of
// an earlier version (which has no tags) is taken only from `journalFolder`
// itself, and only its renames: its copies are listed as left. A journal
// that ends early is taken back as far as it goes. Newest action first:
// - a rename goes back when the new name still holds that file (same size,
//   modification time, device and inode as recorded, and the recorded hash
//   of its edges) and the old name is free, through a rename that never
//   replaces anything;
// - a copy is removed when it is still the same size, modification time and
//   file as recorded, with the content hash recorded for it, and the
//   original is still there with the same content (so undo never removes
//   the only copy of a photo); and only when the two are two files: another
//   device or inode, and, where the copy's file system keeps extended
//   attributes, the copy carries the mark it got when it was made, which
//   the original does not (so another view of the original, a bind, overlay
//   or FUSE mount of its folder, is never taken for the copy). A copy whose
//   made line says it was marked is kept where no mark can be read.
// A file whose device and inode changed (its file system was mounted again)
// counts as the same when size, time and recorded hash match; a note says so.
// The journal is read only when it is a regular file of the user's own,
// line by line, each line at most 64 KiB long.
// Then the folders the run made are removed, innermost first, each only while
// it is the very folder made and empty; one that is not is kept with a note.
// A rename recorded ahead whose file is not at its new name never happened
// and is passed over; so is a copy recorded ahead and not known to be made
// when the file at its name is not one with its source's size, time and
// content.
// Actions that are already back where they were count as undone. Each undone
// action is written to the journal as it happens, so a second undo only tries
// what is left; a journal whose whole run is back is marked and refused.
UndoResult UndoRun(const QString &journalFile, const QString &journalFolder = DefaultJournalFolder(),
                   const UndoProgress &progress = {});

// The newest journal of `folder` that records something not yet taken back
// (or cannot be read, or fails the check); empty when there is none.
QString LatestJournal(const QString &folder = DefaultJournalFolder());

struct RunSummary {
    QString file;
    QDateTime started; // UTC; invalid when the journal could not be read
    int renames = 0;
    int copies = 0;
    int undoneActions = 0;
    bool undone = false; // the whole run was taken back
    JournalEnding ending = JournalEnding::Unknown;
    int actionsMade = 0;  // renames and copies the run made
    bool running = false; // the run still goes on
    QString error;        // the journal could not be read
    JournalCheck check = JournalCheck::Unkeyed;
    QString checkError;     // it fails the check, or cannot be checked: why
    bool endsEarly = false; // it ends early (see JournalContents)
    QStringList shifts;     // the camera clock offsets of the run, as given
};

// Every journal of `folder`, newest first.
QList<RunSummary> ListRuns(const QString &folder = DefaultJournalFolder());

} // namespace Rename
