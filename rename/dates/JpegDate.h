// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ContentHash.h"
#include "platform/FileIdentity.h"

#include <QByteArrayView>
#include <QString>

namespace Rename {

// What the in-process reader found out about one photo's date taken.
struct JpegDate {
    enum class Kind {
        Date,        // `date` holds D, exactly as ParseDateTaken takes it from ExifTool's listing
        NoDate,      // ExifTool's listing would give no date line
        AskExifTool, // the reader cannot be sure: ExifTool must read this photo
    };
    Kind kind = Kind::AskExifTool;
    QString date;
    // For a date: the SubSecTimeOriginal the listing shows, spaces around it
    // trimmed ("" for none), when `subSecondKnown`; otherwise only ExifTool
    // can tell (an XMP packet may name a tag so, a copy in IFD1, a value
    // other than digits and spaces).
    QString subSecond;
    bool subSecondKnown = false;
    // Why the photo goes to ExifTool (a fixed text, for statistics and tests).
    const char *reason = "";
    // The file read, as it was opened: the date belongs to this file
    // (exists is false when nothing could be opened).
    Platform::FileIdentity identity;
    // The hash of the head the reader walked and of the file's last 64
    // bytes (trailers followed further back are read, not hashed); not
    // Valid when the file could not be read.
    Platform::ContentHash content;
};

// Reads the date taken of a JPEG file without ExifTool: walks the segments
// up to the start of the image data and the TIFF directories of the EXIF
// block, and looks at the file's last 64 bytes for trailers, following the
// chain of those it knows back from the end. It decides only when
// ExifTool's default listing is certain to give that date line (or none);
// anything unusual, damaged or unknown is AskExifTool. Reads only the header
// segments (a bounded prefix), the tail and the trailers' footers (and
// their IPTC when it may count), never the image data.
// A path that cannot be opened, or is not a regular file, is AskExifTool.
// Safe to call from several threads at once.
JpegDate ReadJpegDate(const QString &path);

// The same on a whole file held in memory (the bytes are the entire file).
JpegDate ReadJpegDate(QByteArrayView file);

} // namespace Rename
