// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace Rename {

class Disk;

// What a file beside a photo is to it.
enum class CompanionKind {
    None,
    Raw,       // the camera's raw file of the same shot (IMG_1.CR2 beside IMG_1.JPG)
    Sidecar,   // metadata an editor keeps beside it: NAME.xmp, or NAME.EXT.xmp
    Edits,     // the phone's record of edits: NAME.aae
    Thumbnail, // the camera's small preview: NAME.thm
};

// Whether `name` is a raw camera format's extension (any letter case).
bool IsRawExtension(const QString &extension);

// What the file named `name` is to the photo named `photoName` in the same
// folder: its base name is the photo's (letter case ignored) followed by
// ".", and the rest is a known companion extension (a raw format, "xmp",
// the photo's or a raw format's extension followed by ".xmp", "aae",
// "thm"). A hidden file, the photo itself and another photo are none; a
// sidecar, edits or thumbnail file leads no group, nor does a raw file lead
// another raw file.
CompanionKind CompanionOf(const QString &photoName, const QString &name);

// The companions among `names` (file names of the photo's folder) of the
// photo named `photoName`, in the order of `names`.
QStringList CompanionNames(const QString &photoName, const QStringList &names);

// What a companion's name keeps when its photo is renamed: all after the
// photo's base name (".CR2", ".JPG.xmp"); the new name is the photo's new
// base name (number included) followed by it.
QString CompanionTail(const QString &photoName, const QString &companionName);

// The path a companion takes beside its photo's new path `photoTarget`.
QString CompanionTarget(const QString &photoSource, const QString &photoTarget, const QString &companionSource);

// A companion moved (or planned to move) with its photo.
struct Member {
    QString source;
    QString target;

    bool operator==(const Member &) const = default;
};

// Finds the companions of the run's photos on the disk: each folder is
// listed once, the first time a photo of it asks, and only names that could
// be a companion are kept. What the run has moved since is seen through the
// run's model of the disk.
class CompanionFinder {
public:
    // `listed`: the run's listed paths. A listed file that is a companion of
    // another listed photo goes with that photo, never on its own date.
    explicit CompanionFinder(const QStringList &listed);

    // The full paths of the companions of the photo at `photo` that are
    // there on `disk` now.
    QStringList Of(const QString &photo, const Disk &disk);
    // The listed photo that the listed file `path` goes with; empty when none.
    QString LeadOf(const QString &path) const { return m_leadOf.value(path); }

private:
    struct Folder {
        // By the case-folded text before each "." of a candidate's name.
        QHash<QString, QStringList> byBase;
    };
    const Folder &Listing(const QString &folder);

    QHash<QString, Folder> m_folders;
    QHash<QString, QString> m_leadOf;
};

} // namespace Rename
