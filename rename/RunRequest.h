// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "naming/ClockOffset.h"
#include "naming/NameFormat.h"

#include <QString>
#include <QStringList>

namespace Rename {

// How a run reads the dates.
enum class Engine {
    PerFile, // one ExifTool run per photo, right before it is renamed or copied
    Fast,    // every date read first, in-process where that gives ExifTool's answer
};

// How photos that get the same stamp are numbered.
enum class BurstOrder {
    Shot, // by sub-second (SubSecTimeOriginal, else the date's fraction), then list order
    List, // in list order
};

// The window's setting of the burst order: "List" is list order, anything
// else (none stored yet) shooting order.
inline bool ShotOrderSetting(const QString &stored) { return stored != QLatin1String("List"); }
inline QString BurstOrderSetting(bool shot) { return shot ? QStringLiteral("Shot") : QStringLiteral("List"); }

// Where the results of a run go.
enum class Destination {
    Folder,  // each dated photo is copied into the output folder
    InPlace, // each dated photo is renamed in its own folder
};

// Everything a run is asked to do, as plain values: the window makes one
// from its controls, the command line from its arguments. An option for the
// run is a field here, filled by both and read where it is used.
struct RunRequest {
    QStringList paths; // the listed files, full paths, in list order
    Destination destination = Destination::Folder;
    QString outputFolder; // where copies go, as the user typed it
    // The name format, "(" and ")" already dropped (FixNameFormat); one that
    // gives no name (empty, or ending in a separator) is refused.
    QString format = QString::fromLatin1(StandardFormat);
    Engine engine = Engine::Fast;
    // A photo's companions (its raw file, sidecars, edits, thumbnail) are
    // renamed or copied with it, under its new base name.
    bool companions = true;
    // The fast run and its preview; the per-file run reads each date only as
    // its photo moves, and numbers in list order.
    BurstOrder burstOrder = BurstOrder::Shot;
    // Camera clock offsets, applied to the dates the names are made of.
    QList<ClockShift> shifts;

    bool InPlace() const { return destination == Destination::InPlace; }
};

} // namespace Rename
