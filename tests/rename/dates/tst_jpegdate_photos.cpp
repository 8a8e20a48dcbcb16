// SPDX-License-Identifier: GPL-3.0-or-later
#include "rename/dates/tst_jpegdate_photos.h"

#include "platform/CodePage.h"
#include "support/TestPhotos.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <functional>

namespace EdgePhotos {

namespace {

// Written as DateTimeOriginal and then overwritten byte for byte, because
// exiftool tidies what it is asked to write as a date.
const QByteArray Placeholder = "1999:09:09 09:09:09";

// Runs the real exiftool with two -q flags and -overwrite_original ahead of the caller's
// arguments, so no backup copy is left beside the photo; callers put the file path last. Returns
// false, with exiftool's standard error in a warning, if the run takes over 60 seconds, fails to
// start, crashes or exits nonzero.
bool RunExifTool(const QStringList &args)
{
    QProcess exiftool;
    exiftool.start(TestSupport::RealExifTool(),
                   QStringList{QStringLiteral("-q"), QStringLiteral("-q"), QStringLiteral("-overwrite_original")}
                       + args);
    if (!exiftool.waitForFinished(60000) || exiftool.exitStatus() != QProcess::NormalExit || exiftool.exitCode() != 0) {
        QWARN(
            qPrintable(QStringLiteral("exiftool %1 failed: %2")
                           .arg(args.join(QLatin1Char(' ')), QString::fromLocal8Bit(exiftool.readAllStandardError()))));
        return false;
    }
    return true;
}

// Offsets of the segments between SOI and SOS: {start of marker, length with marker}.
QList<QPair<qsizetype, qsizetype>> Segments(const QByteArray &jpeg)
{
    // Walks the marker chain from just after SOI (offset 2). It stops at the first byte that is
    // not 0xff, at SOS (0xda), or when fewer than four bytes remain. The entries' ends are not
    // checked against the array size.
    QList<QPair<qsizetype, qsizetype>> list;
    qsizetype pos = 2;
    while (pos + 4 <= jpeg.size() && static_cast<uchar>(jpeg[pos]) == 0xff
           && static_cast<uchar>(jpeg[pos + 1]) != 0xda) {
        // The big-endian length counts its own two bytes but not the marker, hence the +2.
        // Example: FF E1 00 10 at offset 2 gives {2, 18}, and the walk goes on at offset 20.
        const qsizetype len = (static_cast<uchar>(jpeg[pos + 2]) << 8) | static_cast<uchar>(jpeg[pos + 3]);
        list.append({pos, len + 2});
        pos += len + 2;
    }
    return list;
}

QByteArray Segment(const QByteArray &jpeg, const char *signature)
{
    // The identifier is compared four bytes in, after the marker and length. The length comes from
    // qstrlen, so "Exif\0" compares only the four letters. Returns the first matching segment with
    // its marker; a truncated one is clipped by mid, and an empty array means no match.
    for (const auto &[start, len] : Segments(jpeg))
        if (jpeg.mid(start + 4, static_cast<qsizetype>(qstrlen(signature))) == signature)
            return jpeg.mid(start, len);
    return {};
}

QByteArray Patched(QByteArray jpeg, const QByteArray &value)
{
    // Only the first occurrence of the placeholder is overwritten. The value must be exactly as
    // long as the placeholder, so that no count or offset in the EXIF block moves; otherwise the
    // result is empty.
    const qsizetype at = jpeg.indexOf(Placeholder);
    if (at < 0 || value.size() != Placeholder.size()) {
        QWARN("placeholder date not found");
        return {};
    }
    return jpeg.replace(at, value.size(), value);
}

// One edge case. `name` becomes both the photo's name and its file name with ".jpg"; `mustDecide`
// is copied unchanged into the EdgePhoto. `edit` may be empty, and then the bytes exiftool wrote
// are kept.
struct Recipe {
    const char *name;
    QStringList args; // for exiftool; none: a bare JPEG
    bool mustDecide;
    std::function<QByteArray(const QByteArray &)> edit; // applied to the written bytes
};

// Copies exactly `len` bytes from `value`, embedded NULs included. That lets the "empty value" and
// "NUL inside" dates reach Patched intact. Any length other than 19 makes Patched fail.
QByteArray Patch(const QByteArray &jpeg, const char *value, int len = 19)
{
    return Patched(jpeg, QByteArray(value, len));
}

QByteArray Be(quint32 v, int bytes = 4)
{
    // Emits the low `bytes` bytes of `v`, most significant first. Example: Be(0x01020304, 2) gives
    // 03 04, and Be(640) gives 00 00 02 80.
    QByteArray out;
    for (int k = bytes - 1; k >= 0; --k)
        out.append(static_cast<char>(v >> (8 * k)));
    return out;
}

QByteArray Le(quint32 v, int bytes = 4)
{
    // Little-endian form of the same bytes. Le(1, 2) gives 01 00.
    QByteArray out = Be(v, bytes);
    std::reverse(out.begin(), out.end());
    return out;
}

// IPTC records 2:55 DateCreated and 2:60 TimeCreated (either left out when null).
QByteArray Iptc(const char *date, const char *time)
{
    // Every record here is 0x1c, record 2, a dataset byte and a two-byte big-endian length, then
    // the value. The output always opens with this one fixed record, ahead of any date or time.
    QByteArray out("\x1c\x02\x05\x00\x05Title", 10);
    // Example: Iptc("20030830", nullptr) appends a single record of 1c 02 37 00 08 followed by the
    // eight date digits. Iptc(nullptr, nullptr) leaves only the fixed record.
    for (const auto &[dataset, value] : {std::pair{'\x37', date}, std::pair{'\x3c', time}})
        if (value)
            out += QByteArray("\x1c\x02", 2) + dataset + Be(static_cast<quint32>(qstrlen(value)), 2) + value;
    return out;
}

// An AFCP trailer for a file whose bytes before it are `start` long: a
// header and footer "AXS!" (or "AXS*", little-endian), entries of a tag,
// a size and an offset from the file's start, then the values.
QByteArray Afcp(qsizetype start, const QList<QPair<QByteArray, QByteArray>> &entries, bool little = false,
                qsizetype claimedStart = -1)
{
    // The header and footer use the same byte order as the entries, chosen by `little`.
    auto u32 = [little](quint32 v) { return little ? Le(v) : Be(v); };
    auto u16 = [little](quint32 v) { return little ? Le(v, 2) : Be(v, 2); };
    const QByteArray mark = little ? "AXS*" : "AXS!";
    QByteArray dir, values;
    // The first value begins after the 12-byte header (mark, two u16 fields, a zero u32) and 12
    // bytes per entry. This assumes four-byte tags. Example: start 1000 with two entries puts the
    // first value at 1036 and the second right after it.
    quint32 at = static_cast<quint32>(start + 12 + 12 * entries.size());
    for (const auto &[tag, value] : entries) {
        dir += tag + u32(static_cast<quint32>(value.size())) + u32(at);
        values += value;
        at += static_cast<quint32>(value.size());
    }
    // The header's first u16 is 1 and its second the entry count. The 12-byte footer repeats the
    // mark, then gives the trailer's claimed start and a zero; a nonnegative `claimedStart`
    // replaces the true start there.
    return mark + u16(1) + u16(static_cast<quint32>(entries.size())) + u32(0) + dir + values + mark
           + u32(static_cast<quint32>(claimedStart < 0 ? start : claimedStart)) + u32(0);
}

// FotoStation records: data, then a tag, the size with this footer and a signature.
QByteArray FotoStation(const QList<QPair<quint16, QByteArray>> &records)
{
    QByteArray out;
    for (const auto &[tag, data] : records)
        out += data + Be(tag, 2) + Be(static_cast<quint32>(data.size() + 10)) + "\xa1\xb2\xc3\xd4";
    return out;
}

// A PhotoMechanic trailer: IPTC-like records (record 2: 221 Tagged, 223
// Rating), their size and "cbipcbbl".
QByteArray PhotoMechanic()
{
    // Two records, each with a four-byte value (1 and 4), make 18 bytes of data. The trailer is
    // then those 18 bytes, Be(18) and the eight-byte signature.
    const QByteArray data = QByteArray("\x1c\x02\xdd\x00\x04", 5) + Be(1) + QByteArray("\x1c\x02\xdf\x00\x04", 5) + Be(4);
    return data + Be(static_cast<quint32>(data.size())) + "cbipcbbl";
}

} // namespace

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as an empty array, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // Truncates first. Succeeds only if every byte was written, so an empty array yields an empty
    // file and true.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QString PerPhotoListing(const QString &photo)
{
    // Only standard output is decoded, using the host code page. Standard error goes to the null
    // device, and the exit status is not looked at. After a timeout, whatever output was produced
    // is returned.
    QProcess exiftool;
    exiftool.setStandardErrorFile(QProcess::nullDevice());
    exiftool.start(TestSupport::RealExifTool(),
                   {photo.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + photo : photo});
    exiftool.waitForFinished(60000);
    return Platform::Decode(exiftool.readAllStandardOutput(), Platform::HostCodePage());
}

// Builds every edge-case photo in `folder` and returns it with its name and flag. Any failure
// returns an empty list at once, leaving the files made so far, helpers included, in the folder.
QList<EdgePhoto> MakeEdgePhotos(const QString &folder)
{
    // The placeholder date that the `patch` edits later overwrite byte for byte.
    const QString original = QStringLiteral("-DateTimeOriginal=") + QString::fromLatin1(Placeholder);
    const QString create = QStringLiteral("-CreateDate=2018:01:02 03:04:05");
    const QString xmpDate = QStringLiteral("-XMP-exif:DateTimeOriginal=2001:02:03 04:05:06");
    // A helper photo whose EXIF segment, with a different date, is spliced into other files as a
    // second EXIF block.
    const QString other = folder + QStringLiteral("/other-exif.jpg");
    if (!TestSupport::MakePhoto(other, {{QStringLiteral("DateTimeOriginal"), QStringLiteral("2005:05:05 05:05:05")}}))
        return {};
    // Only the four letters "Exif" are matched (see Segment), giving the whole APP segment
    // including its marker.
    const QByteArray otherExif = Segment(ReadAll(other), "Exif\0");
    // A plain photo used as the embedded thumbnail of the "thumbnail" recipe.
    const QString thumb = folder + QStringLiteral("/thumb.jpg");
    if (!TestSupport::MakePhoto(thumb))
        return {};

    // Maker notes: a Canon-like IFD, a Nikon header with an IFD, a Kodak
    // header, and bytes under a make ExifTool does not know.
    const QString canonNote = folder + QStringLiteral("/canon.mn"), nikonNote = folder + QStringLiteral("/nikon.mn"),
                  kodakNote = folder + QStringLiteral("/kodak.mn"), acmeNote = folder + QStringLiteral("/acme.mn");
    // Each byte string is given with an explicit length, so its embedded NULs are written too.
    if (!WriteAll(canonNote, QByteArray("\x00\x02\x00\x10\x00\x04\x00\x00\x00\x01\x80\x00\x02\x13"
                                        "\x00\x15\x00\x04\x00\x00\x00\x01\x90\x00\x00\x00\x00\x00\x00\x00",
                                        30))
        || !WriteAll(nikonNote, QByteArray("Nikon\x00\x02\x10\x00\x00MM\x00\x2a\x00\x00\x00\x08\x00\x01"
                                           "\x00\x01\x00\x07\x00\x00\x00\x04\x30\x32\x31\x30\x00\x00\x00\x00",
                                           34))
        || !WriteAll(kodakNote, QByteArray("KDK INFO") + QByteArray(24, '\0'))
        || !WriteAll(acmeNote, QByteArray("\x01\x00\x00\x00\x00\x00\x04\x00"
                                          "ABCD",
                                          12)
                                   + QByteArray(20, '\x11')))
        return {};
    // Sets Make so exiftool handles the note under that make. The note's bytes are read from the
    // helper file through exiftool's "<=" syntax, and a DateTimeOriginal is set next to them.
    auto makerNote = [&](const char *make, const QString &note) {
        return QStringList{QStringLiteral("-Make=") + QString::fromLatin1(make),
                           QStringLiteral("-DateTimeOriginal=2019:06:15 14:03:22"),
                           QStringLiteral("-MakerNotes<=") + note};
    };

    // Arguments shared by many recipes that need only an ordinary EXIF date.
    const QStringList dated = {QStringLiteral("-DateTimeOriginal=2019:06:15 14:03:22")};
    // `bytes` put before the segment at `index` (counted from 0, after SOI).
    auto beforeSegment = [](qsizetype index, const QByteArray &bytes) {
        return [index, bytes](const QByteArray &b) {
            const auto segments = Segments(b);
            return index < segments.size() ? QByteArray(b).insert(segments[index].first, bytes) : QByteArray();
        };
    };
    // Writes nine placeholder digits as SubSecTimeOriginal; patchSubSecond later overwrites them
    // in place.
    const QStringList subSecond = dated + QStringList{QStringLiteral("-SubSecTimeOriginal=987654321")};
    auto patchSubSecond = [](const QByteArray &value) {
        return [value](const QByteArray &b) {
            // The first "987654321" in the file is replaced. The value must be nine bytes so the
            // EXIF string keeps its count; otherwise, or if the digits are missing, the edit
            // returns an empty array.
            const qsizetype at = b.indexOf("987654321");
            return at < 0 || value.size() != 9 ? QByteArray() : QByteArray(b).replace(at, 9, value);
        };
    };
    // An XMP property of the same name as the EXIF tag, the packet as long as before.
    auto xmpSubSecond = [](const QByteArray &b) {
        // The new element is 26 bytes longer than the old (51 against 25). That many spaces are
        // removed from the first 64-space run after it, so the XMP packet and its segment length
        // stay the same size. With no such run, the result is empty.
        const QByteArray old = "<xmp:Label>12</xmp:Label>", now = "<xmp:SubSecTimeOriginal>12</xmp:SubSecTimeOriginal>";
        QByteArray out = QByteArray(b).replace(old, now);
        const qsizetype pad = out.indexOf(QByteArray(64, ' '), out.indexOf(now));
        return pad < 0 ? QByteArray() : out.remove(pad, now.size() - old.size());
    };
    // Returns an edit that overwrites the placeholder date with `len` bytes of `value`.
    auto patch = [](const char *value, int len = 19) {
        return [value, len](const QByteArray &b) { return Patch(b, value, len); };
    };
    // Each entry makes one file. The base photo is made first, exiftool is run with `args` when
    // there are any, then `edit` is applied to the bytes read back.
    const QList<Recipe> recipes = {
        {"no metadata", {}, true, {}},
        {"DateTimeOriginal", {QStringLiteral("-DateTimeOriginal=2019:06:15 14:03:22")}, true, {}},
        {"both dates", {QStringLiteral("-DateTimeOriginal=2019:06:15 14:03:22"), create}, true, {}},
        {"CreateDate only", {create}, true, {}},
        {"IFD0-only date", {QStringLiteral("-IFD0:DateTimeOriginal=2011:11:11 11:11:11")}, true, {}},
        {"IFD0 and ExifIFD equal",
         {QStringLiteral("-IFD0:DateTimeOriginal=2011:11:11 11:11:11"),
          QStringLiteral("-ExifIFD:DateTimeOriginal=2011:11:11 11:11:11")},
         true,
         {}},
        {"IFD0 and ExifIFD differ",
         {QStringLiteral("-IFD0:DateTimeOriginal=2011:11:11 11:11:11"),
          QStringLiteral("-ExifIFD:DateTimeOriginal=2012:12:12 12:12:12")},
         false,
         {}},
        {"date in IFD1", {QStringLiteral("-IFD1:DateTimeOriginal=2011:11:11 11:11:11"), create}, false, {}},
        {"thumbnail",
         {QStringLiteral("-DateTimeOriginal=2019:06:15 14:03:22"), QStringLiteral("-ThumbnailImage<=") + thumb},
         true,
         {}},
        {"GPS",
         {QStringLiteral("-DateTimeOriginal=2019:06:15 14:03:22"), QStringLiteral("-GPSLatitude=1.5"),
          QStringLiteral("-GPSLatitudeRef=N"), QStringLiteral("-GPSDateStamp=2001:01:01")},
         true,
         {}},
        {"XMP after EXIF", {QStringLiteral("-DateTimeOriginal=2019:06:15 14:03:22"), xmpDate}, true, {}},
        // SubSecTimeOriginal as cameras write it, and bytes exiftool would
        // not write (put over a placeholder of nine digits).
        {"sub-second", dated + QStringList{QStringLiteral("-SubSecTimeOriginal=90")}, true, {}},
        {"sub-second of a CreateDate", {create, QStringLiteral("-SubSecTimeOriginal=041")}, true, {}},
        {"sub-second of many digits", dated + QStringList{QStringLiteral("-SubSecTimeOriginal=") + QString(80, '7')},
         true, {}},
        {"sub-second padded with spaces", subSecond, true, patchSubSecond(QByteArray(" 5\0xxxxxx", 9))},
        {"sub-second with a space inside", subSecond, true, patchSubSecond("1 2      ")},
        {"sub-second with a letter", subSecond, true, patchSubSecond("9x1234567")},
        {"sub-second with a control byte", subSecond, true, patchSubSecond("9\x01       ")},
        {"sub-second not ASCII", subSecond, true, patchSubSecond("9\xc3\xa9      ")},
        {"sub-second empty", subSecond, true, patchSubSecond(QByteArray(9, '\0'))},
        {"sub-second named in XMP too", subSecond + QStringList{QStringLiteral("-XMP-xmp:Label=12")}, false,
         xmpSubSecond},
        {"sub-second named in XMP before EXIF",
         subSecond + QStringList{QStringLiteral("-XMP-xmp:Label=12")},
         true,
         [xmpSubSecond](const QByteArray &b) {
             // The EXIF segment is removed first. XMP is then searched for in the shortened bytes,
             // so the insertion lands just after the XMP segment's true end.
             QByteArray out = xmpSubSecond(b);
             const QByteArray exif = Segment(out, "Exif\0"), xmp = Segment(out, "http://ns.adobe.com/xap/1.0/");
             out.replace(out.indexOf(exif), exif.size(), QByteArray());
             return out.insert(out.indexOf(xmp) + xmp.size(), exif);
         }},
        {"XMP before EXIF",
         {QStringLiteral("-DateTimeOriginal=2019:06:15 14:03:22"), xmpDate},
         true,
         [](const QByteArray &b) {
             // Same move as above: EXIF is cut out, then put back directly after the XMP segment,
             // so XMP now comes first.
             const QByteArray exif = Segment(b, "Exif\0"), xmp = Segment(b, "http://ns.adobe.com/xap/1.0/");
             QByteArray out = b;
             out.replace(out.indexOf(exif), exif.size(), QByteArray());
             return out.insert(out.indexOf(xmp) + xmp.size(), exif);
         }},
        {"XMP date in another namespace",
         {QStringLiteral("-DateTimeOriginal=2019:06:15 14:03:22"), xmpDate},
         false,
         [](const QByteArray &b) {
             // Changes one letter of the namespace URI, keeping its length. The date property
             // stays in the packet but is no longer in that namespace.
             return QByteArray(b).replace("http://ns.adobe.com/exif/1.0/", "http://ns.adobe.com/exiX/1.0/");
         }},
        {"Canon maker note", makerNote("Canon", canonNote), true, {}},
        {"Nikon maker note", makerNote("NIKON CORPORATION", nikonNote), true, {}},
        {"Kodak maker note", makerNote("EASTMAN KODAK COMPANY", kodakNote), false, {}},
        {"maker note of an unknown make", makerNote("Acme", acmeNote), false, {}},
        {"XMP only", {xmpDate}, false, {}},
        {"XMP date and EXIF CreateDate", {xmpDate, create}, false, {}},
        {"XMP CreateDate and EXIF date",
         {QStringLiteral("-XMP-xmp:CreateDate=2001:02:03 04:05:06"),
          QStringLiteral("-DateTimeOriginal=2019:06:15 14:03:22")},
         true,
         {}},
        {"second EXIF segment",
         {QStringLiteral("-DateTimeOriginal=2019:06:15 14:03:22")},
         false,
         [otherExif](const QByteArray &b) {
             // The helper's EXIF segment goes right after this file's own, so the file carries two
             // EXIF blocks with different dates.
             const QByteArray exif = Segment(b, "Exif\0");
             return QByteArray(b).insert(b.indexOf(exif) + exif.size(), otherExif);
         }},
        {"tab in value", {original}, false, patch("2019:06:15\t14:03:22")},
        {"tab at the end", {original}, false, patch("2019:06:15 14:03:2\t")},
        {"trailing spaces", {original}, true, patch("2019:06:15 14:03   ")},
        {"leading spaces", {original}, true, patch("   2019:06:15 14:03")},
        {"two spaces inside", {original}, true, patch("2019:06:15  14:03:2")},
        {"blank camera date", {original}, true, patch("    :  :     :  :  ")},
        {"empty value", {original}, true, patch("\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 19)},
        {"spaces only", {original}, true, patch("                   ")},
        {"NUL inside", {original}, true, patch("2019:06:15\0garbage!", 19)},
        {"all-zero date", {original}, true, patch("0000:00:00 00:00:00")},
        {"time zone suffix", {original}, true, patch("2019:06:15 14+02:00")},
        {"non-ASCII byte", {original}, false, patch("2019:06:15 14:03:2\xe9")},
        {"UTF-8 letter", {original}, false, patch("2019:06:15 14:03:\xc3\xa9")},
        {"control byte", {original}, false, patch("2019:06:15 14:03:2\x01")},
        {"escape sequence", {original}, false, patch("2019:06:15 1\x1b[31m4:3")},
        // Without an EXIF block a date line counts only when something else
        // in the listing mentions EXIF: an IPTC value, IPTC's "Exif Camera
        // Info", an XMP name, a character reference spelling it.
        {"IPTC only",
         {QStringLiteral("-IPTC:DateCreated=2019:06:15"), QStringLiteral("-IPTC:TimeCreated=14:03:22")},
         true,
         {}},
        {"IPTC date, a caption mentions EXIF",
         {QStringLiteral("-IPTC:DateCreated=2019:06:15"), QStringLiteral("-IPTC:TimeCreated=14:03:22"),
          QStringLiteral("-IPTC:Caption-Abstract=from the camera's eXiF")},
         false,
         {}},
        {"IPTC date and Exif Camera Info",
         {QStringLiteral("-IPTC:DateCreated=2019:06:15"), QStringLiteral("-IPTC:TimeCreated=14:03:22"),
          QStringLiteral("-IPTC:ExifCameraInfo=abc")},
         false,
         {}},
        {"XMP CreateDate, toolkit renamed",
         {QStringLiteral("-XMP-xmp:CreateDate=2001:02:03 04:05:06")},
         true,
         [](const QByteArray &b) { return QByteArray(b).replace("Image::ExifTool", "Image::EditTool"); }},
        {"XMP CreateDate, a character reference spells EXIF",
         {QStringLiteral("-XMP-xmp:CreateDate=2001:02:03 04:05:06"), QStringLiteral("-XMP-dc:Description=QQQQQXIF")},
         false,
         [](const QByteArray &b) {
             return QByteArray(b).replace("Image::ExifTool", "Image::EditTool").replace("QQQQQXIF", "&#69;XIF");
         }},
        {"XMP CreateDate and a comment mentioning EXIF",
         {QStringLiteral("-XMP-xmp:CreateDate=2001:02:03 04:05:06"), QStringLiteral("-Comment=no EXIF here")},
         false,
         [](const QByteArray &b) { return QByteArray(b).replace("Image::ExifTool", "Image::EditTool"); }},
        {"IPTC and EXIF date",
         {QStringLiteral("-IPTC:DateCreated=2001:02:03"), QStringLiteral("-IPTC:TimeCreated=04:05:06"),
          QStringLiteral("-DateTimeOriginal=2019:06:15 14:03:22")},
         true,
         {}},
        {"label in a comment", {QStringLiteral("-Comment=Create Date : 2001:01:01 01:01:01")}, true, {}},
        {"label after a line break in a comment",
         {QStringLiteral("-Comment=x\nDate/Time Original : 2001:01:01 01:01:01"), create},
         true,
         {}},
        {"comment mentions EXIF", {QStringLiteral("-Comment=EXIF")}, true, {}},
        {"truncated inside EXIF",
         {QStringLiteral("-DateTimeOriginal=2019:06:15 14:03:22")},
         false,
         [](const QByteArray &b) { return b.left(b.indexOf("Exif") + 40); }},
        {"truncated image data",
         {QStringLiteral("-DateTimeOriginal=2019:06:15 14:03:22")},
         false,
         [](const QByteArray &b) { return b.left(b.size() - 40); }},
        {"three bytes", {}, false, [](const QByteArray &b) { return b.left(3); }},
        {"empty file", {}, false, [](const QByteArray &) { return QByteArray(); }},
        {"text file",
         {},
         false,
         [](const QByteArray &) { return QByteArray("EXIF\nDate/Time Original : 2019:06:15 14:03:22\n"); }},
        // Trailers ExifTool chains from the end of the file: AFCP,
        // FotoStation and PhotoMechanic list no date tag; their IPTC date
        // and time make a DateTimeOriginal only when no other exists.
        {"AFCP trailer with an IPTC date", dated, true,
         [](const QByteArray &b) {
             // The trailer's offsets count from the start of the file, so the current size is
             // passed as its start.
             return b + Afcp(b.size(), {{"IPTC", Iptc("20030830", "000000+0000")}, {"TEXT", "EXIF notes"}});
         }},
        {"AFCP trailer with an IPTC date, EXIF create date", {create}, true,
         [](const QByteArray &b) { return b + Afcp(b.size(), {{"IPTC", Iptc("20030830", "101112-0130")}}); }},
        {"little-endian AFCP trailer with an IPTC date and no time", {create}, true,
         [](const QByteArray &b) { return b + Afcp(b.size(), {{"IPTC", Iptc("20030830", nullptr)}}, true); }},
        {"AFCP trailer, IPTC entry past the end", {create}, true,
         [](const QByteArray &b) {
             // TEXT comes first, so the IPTC entry is the second in the directory.
             QByteArray t = Afcp(b.size(), {{"TEXT", "x"}, {"IPTC", Iptc("20030830", "101112")}});
             // 12 header bytes, then the first 12-byte entry, then the second entry's tag and size
             // (8 bytes), reach the first, high byte of that entry's big-endian offset. Setting it
             // to 0x7f pushes the offset far past the end of the file.
             t[12 + 12 + 8] = '\x7f'; // the IPTC entry's offset
             return b + t;
         }},
        {"AFCP trailer not where its footer says", {create}, false,
         [](const QByteArray &b) {
             // The footer claims a start seven bytes before where the trailer really begins, while
             // the entry offsets still count from the real start.
             return b + Afcp(b.size(), {{"IPTC", Iptc("20030830", "101112")}}, false, b.size() - 7);
         }},
        {"FotoStation trailer with an IPTC date", {create}, true,
         [](const QByteArray &b) {
             // A record with tag 1 carries the IPTC date; a second record, with tag 3, holds 40
             // filler bytes.
             return b + FotoStation({{1, Iptc("20110203", "040506+0200")}, {3, QByteArray(40, '\xee')}});
         }},
        {"FotoStation record longer than the file", {create}, true,
         [](const QByteArray &b) {
             // Built as a single record, so its size field is the four bytes just before the
             // trailing signature.
             QByteArray t = FotoStation({{1, Iptc("20110203", "040506")}});
             // Overwrites that size field with a value one byte more than the whole finished file.
             t.replace(t.size() - 8, 4, Be(static_cast<quint32>(b.size() + t.size() + 1)));
             return b + t;
         }},
        {"AFCP, FotoStation and PhotoMechanic trailers", {create}, true,
         [](const QByteArray &b) {
             // Three trailers in a row after the image: AFCP with the only IPTC date, a
             // FotoStation record with tag 2 holding two four-byte values (640 and 480), then
             // PhotoMechanic last.
             return b + Afcp(b.size(), {{"IPTC", Iptc("19991231", "235959")}}) + FotoStation({{2, Be(640) + Be(480)}})
                    + PhotoMechanic();
         }},
        {"IPTC dates in two trailers", {create}, false,
         [](const QByteArray &b) {
             // Both trailers carry an IPTC date and time, and the two dates differ.
             return b + Afcp(b.size(), {{"IPTC", Iptc("20030830", "101112")}})
                    + FotoStation({{1, Iptc("20110203", "040506")}});
         }},
        {"IPTC dates in Photoshop data and a trailer", {create, QStringLiteral("-IPTC:DateCreated=2007:07:07"),
                                                          QStringLiteral("-IPTC:TimeCreated=07:07:07")},
         false,
         [](const QByteArray &b) { return b + FotoStation({{1, Iptc("20110203", "040506")}}); }},
        {"Samsung trailer before a PhotoMechanic one", dated, false,
         [](const QByteArray &b) { return b + QByteArray("\0\0\0\0\0\0\0\0\0\0SEFT", 14) + PhotoMechanic(); }},
        {"PhotoMechanic trailer before a newline", dated, false,
         [](const QByteArray &b) { return b + PhotoMechanic() + "\n"; }},
        {"PhotoMechanic size past the start", dated, true,
         [](const QByteArray &b) { return b + QByteArray(56, 'x') + "cbipcbbl"; }},
        {"APP segment of another kind",
         {QStringLiteral("-DateTimeOriginal=2019:06:15 14:03:22")},
         false,
         [](const QByteArray &b) { return QByteArray(b).insert(2, QByteArray("\xff\xe9\x00\x06Junk", 8)); }},
        {"exif", {}, true, {}}, // "exif" in the file name
        // The segment walk: bytes between segments, fill bytes, stand-alone
        // markers, a cut that leaves the segment before it unread, EOI
        // before any scan, EXIF twice and spelt otherwise.
        {"garbage between segments", dated, true, beforeSegment(1, QByteArray("abc\0\x01", 5))},
        {"fill bytes and stand-alone markers", dated, true,
         beforeSegment(1, QByteArray("\xff\xff\xff\xd8\xff\xd0\xff\x01\xff", 9))},
        {"cut in the segment after EXIF", dated, true,
         [](const QByteArray &b) {
             // Finds the EXIF segment and keeps the file only up to six bytes into the segment
             // after it: its marker, its length and two bytes. It gives an empty array if EXIF is
             // missing or last.
             const auto segments = Segments(b);
             for (qsizetype i = 0; i + 1 < segments.size(); ++i)
                 if (b.mid(segments[i].first + 4, 5) == "Exif\0")
                     return b.left(segments[i + 1].first + 6);
             return QByteArray();
         }},
        {"EOI after EXIF", dated, true,
         [](const QByteArray &b) {
             // Keeps everything through the end of the first EXIF segment and appends EOI (FF D9)
             // before any scan data.
             const auto segments = Segments(b);
             for (const auto &[at, len] : segments)
                 if (b.mid(at + 4, 5) == "Exif\0")
                     return b.left(at + len) + "\xff\xd9";
             return QByteArray();
         }},
        {"two EXIF segments", dated, true, beforeSegment(1, otherExif)},
        {"EXIF header in lower case behind two bytes", dated, true,
         [](const QByteArray &b) {
             QByteArray e = b;
             // The EXIF header is searched for with both NULs, so a stray "Exif" elsewhere does
             // not match. The two length bytes must sit just before it, so anything closer than
             // four bytes to the start is refused.
             const qsizetype at = e.indexOf(QByteArray("Exif\0\0", 6));
             if (at < 4)
                 return QByteArray();
             // Eight bytes replace six, which makes the segment two bytes longer.
             e.replace(at, 6, QByteArray("\x01\x02exif\0\0", 8));
             // Reads the segment length from the two bytes just before the identifier and adds 2
             // for the inserted bytes. Example: 0x0100 becomes 0x0102.
             const int len = ((static_cast<uchar>(e[at - 2]) << 8) | static_cast<uchar>(e[at - 1])) + 2;
             e[at - 2] = static_cast<char>(len >> 8);
             e[at - 1] = static_cast<char>(len);
             return e;
         }},
        // Other kinds of file under a .jpg name: text (Latin-1 bytes too) is
        // undated; JSON, markup and text with control bytes go to ExifTool.
        {"Git LFS pointer", {}, true,
         [](const QByteArray &) {
             // A few lines of plain text saved under a .jpg name.
             return QByteArray("version https://example.org/pointer/v1\noid sha256:4d7a\nsize 1234\n");
         }},
        {"Latin-1 notes", {}, true,
         [](const QByteArray &) { return QByteArray("Caf\xe9 \xe0 Paris, 2019:06:15 14:03:22, exif lost\r\n"); }},
        // JSON labels a key "DateTimeOriginal" as "Date Time Original";
        // only a key spelling "create" can give a date line.
        {"JSON with a date", {}, true,
         [](const QByteArray &) { return QByteArray(R"({"DateTimeOriginal": "2019:06:15 14:03:22", "exif": 1})"); }},
        {"JSON with a CreateDate", {}, false,
         [](const QByteArray &) { return QByteArray(R"({"a": {"Create": {"Date": "2019:06:15 14:03:22"}}})"); }},
        {"JSON with escapes", {}, false,
         [](const QByteArray &) { return QByteArray(R"({"\u0043reateDate": "2019:06:15 14:03:22"})"); }},
        // An XMP sidecar lists its date, but nothing in it mentions EXIF;
        // a property whose label does (exif:PixelXDimension is "Exif Image
        // Width") or a value ExifTool decodes goes to ExifTool.
        {"XMP sidecar with a date", {}, true,
         [](const QByteArray &) {
             return QByteArray(R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
                               R"(<rdf:Description xmlns:exif="http://ns.adobe.com/exif/1.0/" exif:DateTimeOriginal="2019-06-15T14:03:22"/>)"
                               R"(</rdf:RDF></x:xmpmeta>)");
         }},
        {"XMP sidecar with an EXIF-named tag", {}, false,
         [](const QByteArray &) {
             return QByteArray(R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
                               R"(<rdf:Description xmlns:exif="http://ns.adobe.com/exif/1.0/" exif:DateTimeOriginal="2019-06-15T14:03:22")"
                               R"( exif:PixelXDimension="640"/></rdf:RDF></x:xmpmeta>)");
         }},
        {"XMP sidecar with a base64 value", {}, false,
         [](const QByteArray &) {
             return QByteArray(R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
                               R"(<rdf:Description xmlns:a="urn:a"><a:Note rdf:datatype="base64">RVhJRiBub3Rl</a:Note>)"
                               R"(</rdf:Description></rdf:RDF></x:xmpmeta>)");
         }},
        {"text with control bytes", {}, false,
         [](const QByteArray &) { return QByteArray("notes\x01\x02 2019:06:15 14:03:22\n"); }},
        // Bytes no format takes: ExifTool reads the JPEG behind them, or
        // with none in the first 1024 bytes lists no date. Bytes that a
        // format's pattern fits (MPEG-TS's "G") or that MP3 takes for a
        // frame go to ExifTool.
        {"JPEG behind an unknown header", dated, true, [](const QByteArray &b) { return QByteArray("JUNK") + b; }},
        {"JPEG behind bytes of another format's pattern", dated, false,
         [](const QByteArray &b) { return QByteArray("GGG") + b; }},
        {"JPEG behind an MPEG audio frame header", dated, false,
         [](const QByteArray &b) { return QByteArray("\x9c\xff\xfb\x90\x64", 5) + b; }},
        {"JPEG past the first 1024 bytes", {}, true,
         [](const QByteArray &b) { return QByteArray("\x9c\x01").repeated(550) + b; }},
        {"binary bytes of no format", {}, true,
         [](const QByteArray &) {
             // A deterministic 3000-byte pattern, the same on every run.
             QByteArray noise(3000, '\0');
             for (int i = 0; i < noise.size(); ++i)
                 noise[i] = static_cast<char>((i * 167 + 13) % 251); // never 0xff, no two bytes alike in a row
             return noise;
         }},
        // GIF and BMP list no date; but when ExifTool's reading of one
        // fails it tries other formats, up to a TIFF or JPEG header within
        // the first 1024 bytes, which dates these.
        {"GIF with an image", {}, true,
         [](const QByteArray &) {
             // The explicit length keeps the embedded NULs of this minimal GIF.
             return QByteArray("GIF89a\x01\0\x01\0\x80\0\0" "\0\0\0\xff\xff\xff"
                               "\x2c\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0;",
                               35);
         }},
        {"GIF image data running on into other bytes", dated, false,
         [](const QByteArray &b) {
             // The bytes taken start six past "Exif", after "Exif" and its two NULs, so 300 bytes
             // of the TIFF-format EXIF data follow the GIF bytes.
             return QByteArray("GIF89a\x01\0\x01\0\0\0\0\x2c\0\0\0\0\x01\0\x01\0\0\x02\x7f", 25)
                    + b.mid(b.indexOf("Exif") + 6, 300);
         }},
        {"GIF with a comment", {}, false,
         [](const QByteArray &) { return QByteArray("GIF89a\x01\0\x01\0\0\0\0\x21\xfe\x04EXIF\0;", 21); }},
        {"GIF colour table past the end, a TIFF header after", dated, false,
         [](const QByteArray &b) {
             // As above, but 500 bytes of the TIFF data follow a short GIF header.
             return QByteArray("GIF89a\x01\0\x01\0\x87\0\0", 13) + b.mid(b.indexOf("Exif") + 6, 500);
         }},
        {"BMP header", {}, true,
         [](const QByteArray &b) {
             // An 18-byte BMP header followed by the first 40 bytes of the photo.
             return QByteArray("BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0", 18) + b.left(40);
         }},
        {"BMP header longer than the file, a JPEG after", dated, false,
         [](const QByteArray &b) { return QByteArray("BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\xff\xff\0\0", 18) + b; }},
    };

    QList<EdgePhoto> photos;
    for (const Recipe &recipe : recipes) {
        // The recipe name is used directly as the file name, spaces and all, with ".jpg" added.
        const QString path = folder + QLatin1Char('/') + QString::fromLatin1(recipe.name) + QStringLiteral(".jpg");
        // exiftool is not run when `args` is empty, so those entries start from the plain photo
        // that MakePhoto wrote.
        if (!TestSupport::MakePhoto(path) || (!recipe.args.isEmpty() && !RunExifTool(recipe.args + QStringList{path})))
            return {};
        if (recipe.edit) {
            // The edit's result is written as it is, even when it is an empty array.
            const QByteArray edited = recipe.edit(ReadAll(path));
            if (!WriteAll(path, edited))
                return {};
        }
        // Entries keep the order of the recipes table, with the flag copied unchanged.
        photos.append({QString::fromLatin1(recipe.name), path, recipe.mustDecide});
    }

    // An ICC profile (APP2), as many cameras and editors write it.
    {
        // Saved through QImage rather than MakePhoto; the sRGB colour space set on the image is
        // what brings an ICC profile into the saved JPEG.
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Qt::darkRed);
        image.setColorSpace(QColorSpace::SRgb);
        const QString path = folder + QStringLiteral("/ICC profile.jpg");
        if (!image.save(path, "JPEG") || !RunExifTool({QStringLiteral("-DateTimeOriginal=2019:06:15 14:03:22"), path}))
            return {};
        photos.append({QStringLiteral("ICC profile"), path, true});
    }
    // Not a JPEG, though ExifTool finds an EXIF date in it.
    {
        // Saved as PNG with a .png name, unlike every file above it.
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Qt::darkBlue);
        const QString path = folder + QStringLiteral("/PNG with EXIF date.png");
        if (!image.save(path, "PNG") || !RunExifTool({QStringLiteral("-DateTimeOriginal=2019:06:15 14:03:22"), path}))
            return {};
        photos.append({QStringLiteral("PNG with EXIF date"), path, false});
    }
    // The helper files are removed only here, once every photo has been made; the early returns
    // above leave them in the folder.
    for (const QString &helper : {other, thumb, canonNote, nikonNote, kodakNote, acmeNote})
        QFile::remove(helper);
    return photos;
}

} // namespace EdgePhotos
