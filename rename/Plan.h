// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "rename/Companions.h"
#include "rename/RunRequest.h"
#include "rename/dates/CompactDate.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace Platform {
class ErrorTrap;
}

namespace Rename {

class Disk;

// What the run does with one listed file: planned before the file moves,
// then carried out; after the run, what became of it. A run keeps one for
// every listed file: it stays small.
struct Step {
    enum Kind {
        Renamed,   // renamed in its own folder (or a folder step below it)
        Copied,    // copied into the output folder
        Unchanged, // dated, and already named so
        Undated,   // no usable date: left alone
        Failed,    // could not be renamed or copied (or was not there)
    };
    QString source; // the listed path
    Kind kind = Undated;
    QString target;   // the new path of a renamed or copied file; the source when it keeps its name
    CompactDate date; // the date the step was planned on
    // The name format's folder steps under the output folder (or the
    // photo's own), outermost first; the run makes the missing ones.
    QStringList folders;
    // The photo's companions (its raw file, sidecars, ...), each with the
    // path it takes beside the photo's new one; empty without any.
    QList<Member> companions;

    bool operator==(const Step &) const = default;
};

// Turns a listed file and its date into the step the run takes for it: the
// new name is the date stamp in the name format, in the output folder (or
// the file's own), with "_1", "_2", ... while that name is taken on `disk`.
// Each statement runs under the run's error trap, with its line. With
// `companions`, a photo's companions are planned with it: a name taken for
// any of them numbers the whole group on, and a listed file that goes with a
// listed photo keeps its name at its own turn (its photo moves it).
class Planner {
public:
    Planner(const RunRequest &request, const QString &format, Platform::ErrorTrap &trap,
            CompanionFinder *companions = nullptr)
        : m_request(request), m_format(format), m_trap(trap), m_companions(companions)
    {
    }

    // `gone`: nothing is at the path (it could not be renamed or copied);
    // `date`: the photo's date, nullopt for none.
    Step Plan(const QString &source, const std::optional<QString> &date, bool gone, const Disk &disk) const;
    // The name a renamed or copied step got before any number: the stamp's
    // path that Plan numbers while it is taken.
    QString StampPath(const Step &step) const;

private:
    const RunRequest &m_request;
    const QString &m_format;
    Platform::ErrorTrap &m_trap;
    CompanionFinder *m_companions;
};

} // namespace Rename
