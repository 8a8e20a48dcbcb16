#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace TestSupport {

// Writes a small real JPEG at `path` and, when `tags` is not empty, lets the
// real exiftool write them (for example {"DateTimeOriginal", "2019:06:15 14:03:22"}).
// Returns false (with a QWARN) when anything fails.
bool MakePhoto(const QString &path, const QMap<QString, QString> &tags = {});

// Convenience: a photo with only DateTimeOriginal set.
bool MakeDatedPhoto(const QString &path, const QString &dateTimeOriginal);

// The real exiftool, or empty when it is not installed.
QString RealExifTool();

// Writes `text` to `path` as a program its owner may run (a script with its "#!" line).
bool MakeScript(const QString &path, const QString &text);

// Writes an executable script at `path` that sleeps `seconds` and then runs
// the real exiftool: an ExifTool that takes its time.
bool MakeSlowExifTool(const QString &path, int seconds);

// Sorted names of the entries of a folder (hidden ones too).
QStringList Entries(const QString &folder);

} // namespace TestSupport
