// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Edge-case photos for the date reader, written with the real exiftool and,
// where exiftool would tidy a value or cannot lay out a file that way, by
// editing the bytes it wrote.
namespace EdgePhotos {

struct EdgePhoto {
    QString name; // also the file's base name
    QString path;
    bool mustDecide; // the in-process reader is expected to answer without ExifTool
};

// Writes every edge case into `folder`; empty (with a warning) on failure.
QList<EdgePhoto> MakeEdgePhotos(const QString &folder);

// ExifTool's listing of one photo, run as `exiftool PHOTO` on its own,
// decoded like the per-photo reader decodes dump.txt.
QString PerPhotoListing(const QString &photo);

QByteArray ReadAll(const QString &path);
bool WriteAll(const QString &path, const QByteArray &bytes);

} // namespace EdgePhotos
