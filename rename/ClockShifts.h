// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "naming/ClockOffset.h"
#include "rename/dates/DateSource.h"

#include <QHash>
#include <QList>

#include <functional>
#include <memory>

namespace Rename {

// The camera of the photo at a real path ("" when none is known).
using CameraOf = std::function<QString(const QString &origin)>;

// The offset for a photo of `camera`: the one given for that camera, else
// the one given for every photo, else none (nullptr).
const ClockShift *ShiftFor(const QList<ClockShift> &shifts, const QString &camera);

// The dates of another source, each moved by its camera's offset. A date
// that cannot be moved (its fields are no real date) leaves the photo
// undated, with the reason. The camera is asked only when some offset is
// given for one camera.
class ShiftedDates : public DateSource {
public:
    ShiftedDates(DateSource &dates, const FileLookup &files, QList<ClockShift> shifts, CameraOf cameraOf);

    void BeforeFile() override { m_dates.BeforeFile(); }
    void AfterFile() override { m_dates.AfterFile(); }
    std::optional<QString> DateOf(const QString &path) override;
    std::optional<QString> DateOfFile(const QString &path, FileIdentity &identity) override;
    int SubSecondOf(const QString &origin) override { return m_dates.SubSecondOf(origin); }
    QString LastReason() const override { return m_reason; }
    Platform::KnownFile ReadOf(const QString &path) const override { return m_dates.ReadOf(path); }
    void SetFiles(const FileLookup &files) { m_files = &files; }

private:
    std::optional<QString> Shifted(const QString &path, std::optional<QString> date);

    DateSource &m_dates;
    const FileLookup *m_files;
    QList<ClockShift> m_shifts;
    CameraOf m_cameraOf;
    bool m_byCamera = false;
    QHash<QString, QString> m_cameras; // by real path
    QString m_reason;
};

// One camera of a list of photos: how many photos it took and the first
// and last of their dates ("2019-06-15 14:03:22", before any offset).
struct CameraSummary {
    QString name; // ParseCamera's; "(unknown camera)" for photos that name none
    int count = 0;
    QString first, last;
};
inline QString UnknownCamera() { return QStringLiteral("(unknown camera)"); }

// The cameras of `paths`, each photo listed by ExifTool (`exifTool`, kept
// running), sorted by name. A photo ExifTool cannot list counts as of no
// known camera.
QList<CameraSummary> ListCameras(const QStringList &paths, const QString &exifTool);

inline QString NoShiftReason() { return QStringLiteral("its date cannot be moved by the camera's clock offset"); }

} // namespace Rename
