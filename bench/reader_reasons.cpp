// SPDX-License-Identifier: GPL-3.0-or-later
// Prints, for every photo named (folders are walked), what the in-process
// date reader says and why it hands a photo to ExifTool; with --compare,
// also ExifTool's answer through one kept-running session. For studying
// which photos the reader still leaves to ExifTool.
//   ferrowyn-reader-reasons [--compare] PATH...
#include "rename/dates/DateReader.h"
#include "rename/dates/ExifToolSession.h"
#include "rename/dates/JpegDate.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QStandardPaths>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The program name is dropped and every "--compare" is removed wherever it stands, so the rest
    // are all paths.
    QStringList args = app.arguments().mid(1);
    const bool compare = args.removeAll(QStringLiteral("--compare")) > 0;
    QStringList photos;
    for (const QString &arg : std::as_const(args)) {
        // A folder contributes every file under it, sorted by path; a plain argument is kept as
        // given, even if it does not exist.
        if (QFileInfo(arg).isDir()) {
            QDirIterator it(arg, QDir::Files, QDirIterator::Subdirectories);
            QStringList found;
            while (it.hasNext())
                found << it.next();
            found.sort();
            photos << found;
        } else {
            photos << arg;
        }
    }
    // FERROWYN_EXIFTOOL wins over a search of the PATH; the session is made even without
    // --compare.
    QString exifTool = qEnvironmentVariable("FERROWYN_EXIFTOOL");
    if (exifTool.isEmpty())
        exifTool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    Rename::ExifToolSession session(exifTool);

    // decided counts in-process answers; dated, datedDecided and disagreements are only counted
    // with --compare.
    int decided = 0, dated = 0, datedDecided = 0, disagreements = 0;
    QMap<QString, int> reasons;
    for (const QString &photo : std::as_const(photos)) {
        const Rename::JpegDate read = Rename::ReadJpegDate(photo);
        QString what;
        // Only AskExifTool photos are tallied by reason, for the summary at the end.
        switch (read.kind) {
        case Rename::JpegDate::Kind::Date:
            what = read.date;
            ++decided;
            break;
        case Rename::JpegDate::Kind::NoDate:
            what = QStringLiteral("no date");
            ++decided;
            break;
        case Rename::JpegDate::Kind::AskExifTool:
            what = QStringLiteral("ASK: ") + QString::fromLatin1(read.reason);
            ++reasons[QString::fromLatin1(read.reason)];
            break;
        }
        QString exif;
        if (compare) {
            const std::optional<QString> listing = session.Listing(photo);
            // No listing and a listing without a date both become "no date", the same text the
            // reader's NoDate gives, so the two compare alike.
            const std::optional<QString> date = listing ? Rename::ParseDateTaken(*listing) : std::nullopt;
            exif = date.value_or(QStringLiteral("no date"));
            if (date) {
                ++dated;
                if (read.kind != Rename::JpegDate::Kind::AskExifTool)
                    ++datedDecided;
            }
            // Photos the reader left to ExifTool are never counted as disagreeing.
            if (read.kind != Rename::JpegDate::Kind::AskExifTool && exif != what) {
                ++disagreements;
                exif += QStringLiteral("   <-- DISAGREES");
            }
            exif = QStringLiteral("  | exiftool: ") + exif;
        }
        std::printf("%s\t%s%s\n", qPrintable(photo), qPrintable(what), qPrintable(exif));
    }
    std::printf("\n%d of %lld decided in-process\n", decided, static_cast<long long>(photos.size()));
    if (compare)
        std::printf("dated by ExifTool: %d, of them decided in-process: %d; disagreements: %d\n", dated, datedDecided,
                    disagreements);
    // The reasons print in the map's key order, each with how many photos gave it.
    for (auto it = reasons.cbegin(); it != reasons.cend(); ++it)
        std::printf("%5d  %s\n", it.value(), qPrintable(it.key()));
    // Any disagreement makes the exit status 1.
    return disagreements > 0 ? 1 : 0;
}
