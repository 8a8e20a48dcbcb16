// SPDX-License-Identifier: GPL-3.0-or-later
#include "rename/ClockShifts.h"

#include "naming/NameFormat.h"
#include "rename/dates/DateReader.h"
#include "rename/dates/ExifToolSession.h"

#include <QMap>

namespace Rename {

// A shift named for exactly this camera is returned at once. Otherwise the last shift with no
// camera is kept as the fallback. For example, with shifts {"": 60, "X": 30}, camera "X" gets 30
// and camera "Y" gets 60. An empty camera only ever gets the fallback.
const ClockShift *ShiftFor(const QList<ClockShift> &shifts, const QString &camera)
{
    const ClockShift *all = nullptr;
    for (const ClockShift &shift : shifts) {
        if (!shift.camera.isEmpty() && shift.camera == camera)
            return &shift;
        if (shift.camera.isEmpty())
            all = &shift;
    }
    return all;
}

ShiftedDates::ShiftedDates(DateSource &dates, const FileLookup &files, QList<ClockShift> shifts, CameraOf cameraOf)
    : m_dates(dates), m_files(&files), m_shifts(std::move(shifts)), m_cameraOf(std::move(cameraOf))
{
    // The camera is looked up only when some shift names one. Otherwise ShiftFor with "" finds the
    // all-photos shift just the same.
    for (const ClockShift &shift : std::as_const(m_shifts))
        m_byCamera = m_byCamera || !shift.camera.isEmpty();
}

std::optional<QString> ShiftedDates::DateOf(const QString &path) { return Shifted(path, m_dates.DateOf(path)); }

std::optional<QString> ShiftedDates::DateOfFile(const QString &path, FileIdentity &identity)
{
    return Shifted(path, m_dates.DateOfFile(path, identity));
}

std::optional<QString> ShiftedDates::Shifted(const QString &path, std::optional<QString> date)
{
    // The inner source's reason is copied first, so an undated photo keeps the inner reason.
    m_reason = m_dates.LastReason();
    if (!date)
        return date;
    QString camera;
    if (m_byCamera && m_cameraOf) {
        const QString origin = m_files->Origin(path);
        // Cameras are cached by real path, empty answers included, so each origin is asked about
        // once.
        const auto known = m_cameras.constFind(origin);
        camera = known != m_cameras.cend() ? *known : *m_cameras.insert(origin, m_cameraOf(origin));
    }
    const ClockShift *shift = ShiftFor(m_shifts, camera);
    if (!shift)
        return date;
    std::optional<QString> moved = ShiftDate(*date, shift->seconds);
    if (!moved)
        m_reason = NoShiftReason();
    return moved;
}

// One ExifTool session is reused for every path. The QMap groups photos by camera name, so
// values() comes back sorted by name.
QList<CameraSummary> ListCameras(const QStringList &paths, const QString &exifTool)
{
    ExifToolSession session(exifTool);
    QMap<QString, CameraSummary> cameras;
    for (const QString &path : paths) {
        const std::optional<QString> listing = session.Listing(path);
        QString name = listing ? ParseCamera(*listing) : QString();
        if (name.isEmpty())
            name = UnknownCamera();
        CameraSummary &camera = cameras[name];
        camera.name = name;
        ++camera.count;
        const std::optional<QString> date = listing ? ParseDateTaken(*listing) : std::nullopt;
        const std::optional<DateFields> d = date ? ReadDateFields(*date) : std::nullopt;
        // A photo with no readable date still counts toward its camera, but does not move its
        // first or last date.
        if (!d)
            continue;
        const QString shown = QStringLiteral("%1-%2-%3 %4:%5:%6")
                                  .arg(d->fields[0], d->fields[1], d->fields[2], d->fields[3], d->fields[4],
                                       d->fields[5]);
        // First and last are chosen by comparing the formatted text.
        if (camera.first.isEmpty() || shown < camera.first)
            camera.first = shown;
        if (camera.last.isEmpty() || shown > camera.last)
            camera.last = shown;
    }
    return cameras.values();
}

} // namespace Rename
