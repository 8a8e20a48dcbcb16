// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ContentHash.h"

#include <QList>
#include <QPair>
#include <QString>

namespace Rename {

// How a run that moved files came to its end.
enum class RunEnding {
    Finished, // every listed file had its turn
    Stopped,  // the user stopped it (closed the window, Ctrl+C)
};

// Told of every rename and copy the run makes, e.g. to keep a journal that
// can take the run back.
class RunRecorder {
public:
    virtual ~RunRecorder() = default;
    // Right before a rename or copy is tried.
    virtual void BeforeAction() {}
    // True once recording failed: the run then moves no more files, so that
    // nothing moves unrecorded.
    virtual bool Failed() const { return false; }
    // The renames the run is about to make, in order, before the first of
    // them, so that they can be recorded ahead in one go; a long list comes
    // in several calls, in order. `first` is the place in the plan of the
    // first pair (counted from 0 over all calls). `known`, when not empty,
    // gives for each pair the file as its date was read.
    virtual void PlannedRenames(const QList<QPair<QString, QString>> &renames, qsizetype first,
                                const QList<Platform::KnownFile> &known = {})
    {
        Q_UNUSED(renames);
        Q_UNUSED(first);
        Q_UNUSED(known);
    }
    // After it was made. A recorder that cannot record it takes it back and
    // raises a RuntimeError: the run then counts it as not renamed or copied.
    virtual void Renamed(const QString &from, const QString &to) = 0;
    // A rename made exactly as the pair at place `planned` in the plan
    // handed to PlannedRenames says.
    virtual void RenamedAsPlanned(qsizetype planned, const QString &from, const QString &to)
    {
        Q_UNUSED(planned);
        Renamed(from, to);
    }
    // Right before a copy is made (after BeforeAction), so that it can be
    // recorded ahead: a kill at any moment then leaves no copy unrecorded.
    // A recorder that cannot record it raises a RuntimeError, and the copy
    // is not made.
    virtual void AboutToCopy(const QString &from, const QString &to)
    {
        Q_UNUSED(from);
        Q_UNUSED(to);
    }
    // After the copy took its name.
    virtual void Copied(const QString &from, const QString &to) = 0;
    // Right before a folder is made for a name format's folder steps, so
    // that a kill right after it was made leaves no folder unrecorded. A
    // recorder that cannot record it raises a RuntimeError, and the folder
    // is not made.
    virtual void AboutToMakeFolder(const QString &path) { Q_UNUSED(path); }
    // A folder the run made for a name format's folder steps, right after
    // it was made and before anything moves into it.
    virtual void FolderMade(const QString &path) { Q_UNUSED(path); }
    // The camera clock offsets the run's names were made with ("CAMERA=+1:00:00",
    // or the offset alone for every photo), before anything moves.
    virtual void ClockShifts(const QStringList &shifts) { Q_UNUSED(shifts); }
    // Once, when the run ends; nothing is recorded after it.
    virtual void Ended(RunEnding how) { Q_UNUSED(how); }
};

} // namespace Rename
