// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/NameFormat.h"
#include "rename/dates/DateReader.h"
#include "rename/dates/ExifToolSession.h"
#include "rename/dates/JpegDate.h"
#include "rename/dates/tst_jpegdate_photos.h"
#include "support/TestPhotos.h"

#include <QTemporaryDir>
#include <QTest>

#include <random>

using Rename::JpegDate;
using Rename::ReadJpegDate;

namespace {

// Gives each kind a printable name so that QCOMPARE shows words, not numbers, on a mismatch;
// AskExifTool and any value outside the two named cases fall through to the last return.
const char *KindName(JpegDate::Kind kind)
{
    switch (kind) {
    case JpegDate::Kind::Date:
        return "Date";
    case JpegDate::Kind::NoDate:
        return "NoDate";
    case JpegDate::Kind::AskExifTool:
        break;
    }
    return "AskExifTool";
}

// What the reader says about `bytes` (the photo at `path`) agrees with what
// ParseDateTaken takes from `listing`; empty when it does.
QString Disagreement(const JpegDate &read, const QString &listing)
{
    // ExifTool's date as ParseDateTaken takes it from the whole listing; nullopt means the listing
    // holds no date.
    const std::optional<QString> expected = Rename::ParseDateTaken(listing);
    // A decided date must match ExifTool's text exactly, and it also disagrees when ExifTool finds
    // no date.
    if (read.kind == JpegDate::Kind::Date && (!expected || *expected != read.date))
        return QStringLiteral("reader: %1, ExifTool: %2").arg(read.date, expected.value_or(QStringLiteral("no date")));
    // AskExifTool never counts as a disagreement, so only a NoDate that ExifTool dates is reported
    // here.
    if (read.kind == JpegDate::Kind::NoDate && expected)
        return QStringLiteral("reader: no date, ExifTool: %1").arg(*expected);
    // A sub-second the reader gives orders a burst as the listing's would.
    if (read.kind == JpegDate::Kind::Date && read.subSecondKnown) {
        // A listing without the sub-second tag compares as an empty string.
        const QString listed = Rename::ParseSubSecTimeOriginal(listing).value_or(QString());
        // Dereferencing expected is sound here: the first check returns unless it holds a value
        // equal to read.date.
        if (Rename::BurstSubSecond(read.subSecond, read.date) != Rename::BurstSubSecond(listed, *expected))
            return QStringLiteral("reader: sub-second \"%1\", ExifTool: \"%2\"").arg(read.subSecond, listed);
    }
    // An empty string means agreement; callers test isEmpty and use any other text as the failure
    // message.
    return {};
}

} // namespace

// Tests the in-process JPEG date reader against the installed ExifTool, on edge-case photos built
// once in a temporary folder.
class TestJpegDate : public QObject {
    Q_OBJECT

private:
    // Removed at the end unless mutatedFiles turns off auto-removal to keep a disagreeing copy.
    QTemporaryDir m_dir;
    // Filled once by initTestCase; every other slot reads it and none changes it.
    QList<EdgePhotos::EdgePhoto> m_photos;

private Q_SLOTS:
    void initTestCase()
    {
        // Without ExifTool there is no listing to compare against, so the whole class is skipped.
        if (TestSupport::RealExifTool().isEmpty())
            QSKIP("exiftool is not installed");
        QVERIFY(m_dir.isValid());
        m_photos = EdgePhotos::MakeEdgePhotos(m_dir.path());
        QVERIFY(!m_photos.isEmpty());
    }

    // Each edge case is decided exactly as ParseDateTaken reads the real
    // ExifTool's listing, or left to ExifTool; the file and the byte
    // readers agree.
    void agreesWithExifTool_data()
    {
        QTest::addColumn<QString>("path");
        // mustDecide marks photos the reader has to settle itself rather than hand to ExifTool.
        QTest::addColumn<bool>("mustDecide");
        for (const auto &photo : std::as_const(m_photos))
            QTest::newRow(qPrintable(photo.name)) << photo.path << photo.mustDecide;
    }

    void agreesWithExifTool()
    {
        QFETCH(QString, path);
        QFETCH(bool, mustDecide);
        // The path reader and the byte reader run on the same photo and must agree on both kind
        // and date.
        const JpegDate read = ReadJpegDate(path);
        const QByteArray bytes = EdgePhotos::ReadAll(path);
        const JpegDate fromBytes = ReadJpegDate(QByteArrayView(bytes));
        QCOMPARE(KindName(fromBytes.kind), KindName(read.kind));
        QCOMPARE(fromBytes.date, read.date);
        // For these photos, handing off to ExifTool is itself a failure; the reader's reason
        // becomes the message.
        if (mustDecide)
            QVERIFY2(read.kind != JpegDate::Kind::AskExifTool, read.reason);
        const QString disagreement = Disagreement(read, EdgePhotos::PerPhotoListing(path));
        QVERIFY2(disagreement.isEmpty(), qPrintable(disagreement));
    }

    // The sub-second comes with the date where the reader is sure of it
    // (agreesWithExifTool checks its value); elsewhere ExifTool tells.
    void subSecondWhereSure_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("known");
        QTest::addColumn<QString>("subSecond");
        // Each row names an edge photo, whether the reader should be sure of its sub-second, and
        // the text it should give.
        QTest::newRow("tag") << "sub-second" << true << "90";
        QTest::newRow("of a CreateDate") << "sub-second of a CreateDate" << true << "041";
        QTest::newRow("padded") << "sub-second padded with spaces" << true << "5";
        // Known with an empty value means the reader is sure there is no sub-second, not that it
        // gave up.
        QTest::newRow("empty") << "sub-second empty" << true << "";
        QTest::newRow("none") << "DateTimeOriginal" << true << "";
        // Rows with known false still expect a date; only the sub-second is left to ExifTool.
        QTest::newRow("beyond a date's length") << "sub-second of many digits" << false << "";
        QTest::newRow("space inside: no sub-second either way") << "sub-second with a space inside" << true << "1 2";
        QTest::newRow("letter") << "sub-second with a letter" << false << "";
        QTest::newRow("control byte") << "sub-second with a control byte" << false << "";
        QTest::newRow("not ASCII") << "sub-second not ASCII" << false << "";
        QTest::newRow("XMP may name one") << "sub-second named in XMP before EXIF" << false << "";
    }

    void subSecondWhereSure()
    {
        QFETCH(QString, name);
        QFETCH(bool, known);
        QFETCH(QString, subSecond);
        // A row whose name matches no edge photo fails at the check below rather than reading an
        // end iterator.
        const auto photo = std::find_if(m_photos.cbegin(), m_photos.cend(),
                                        [&](const EdgePhotos::EdgePhoto &p) { return p.name == name; });
        QVERIFY(photo != m_photos.cend());
        const JpegDate read = ReadJpegDate(photo->path);
        // Every row is a dated photo; only the sub-second varies.
        QCOMPARE(KindName(read.kind), "Date");
        QCOMPARE(read.subSecondKnown, known);
        QCOMPARE(read.subSecond, subSecond);
    }

    void missingFileAndFolderGoToExifTool()
    {
        // Neither a missing file nor a folder is decided as NoDate; both go to ExifTool.
        QCOMPARE(KindName(ReadJpegDate(m_dir.path() + QStringLiteral("/none.jpg")).kind), "AskExifTool");
        QCOMPARE(KindName(ReadJpegDate(m_dir.path()).kind), "AskExifTool");
    }

    // Thousands of damaged copies of the edge cases: bit flips, cuts, length
    // and offset fields set to edge values (in the headers and in the
    // trailers at the end), inserted and removed bytes. The
    // reader must return (under the sanitizers: without a report), and every
    // copy it decides must agree with ExifTool.
    void mutatedFiles()
    {
        // Fixed, so that a run is repeatable; FERROWYN_FUZZ_SEED explores others.
        std::mt19937 random(qEnvironmentVariableIsSet("FERROWYN_FUZZ_SEED")
                                ? static_cast<quint32>(qEnvironmentVariableIntValue("FERROWYN_FUZZ_SEED"))
                                : 20261213u);
        // Returns a value in 0 to n-1, and 0 when n is 0 or less, so empty or shrunken copies
        // never divide by zero.
        auto below = [&random](qsizetype n) {
            return n <= 0 ? qsizetype(0) : static_cast<qsizetype>(random() % static_cast<quint32>(n));
        };
        QList<QByteArray> seeds;
        for (const auto &photo : std::as_const(m_photos)) {
            const QByteArray bytes = EdgePhotos::ReadAll(photo.path);
            // Seeds are only photos that start with SOI and a marker byte and hold more than 64
            // bytes.
            if (bytes.startsWith("\xff\xd8\xff") && bytes.size() > 64)
                seeds.append(bytes);
        }
        QVERIFY(!seeds.isEmpty());
        const quint32 edgeValues[] = {0, 1, 2, 3, 7, 8, 0x7f, 0x80, 0xff, 0xfffe, 0xffff, 0x7fffffff, 0xffffffff};

        // decided keeps at most 400 distinct copies for the slow ExifTool check, while
        // decidedCount counts every decided round.
        QList<QByteArray> decided;
        int decidedCount = 0;
        for (int round = 0; round < 6000; ++round) {
            QByteArray m = seeds[below(seeds.size())];
            // One to three mutations are applied to each copy.
            const int mutations = 1 + static_cast<int>(below(3));
            for (int k = 0; k < mutations; ++k) {
                switch (below(7)) {
                case 0: { // flip a bit, mostly within the headers
                    const qsizetype at = below(std::min<qsizetype>(m.size(), 2048));
                    // Guards the empty file, where below returns 0 and there is no byte to flip.
                    if (at < m.size())
                        m[at] = static_cast<char>(m[at] ^ (1 << below(8)));
                    break;
                }
                case 1: // cut the file short
                    // below(size + 1) can leave the whole file, so a cut is sometimes no change.
                    m.truncate(below(m.size() + 1));
                    break;
                case 2: { // a segment's length field
                    // Walks the segment chain from just after SOI, skipping up to pick segments,
                    // and stops at the first byte that is not 0xff.
                    qsizetype pos = 2, n = 0;
                    const qsizetype pick = below(8);
                    while (pos + 4 <= m.size() && static_cast<uchar>(m[pos]) == 0xff && n < pick) {
                        // Each step adds the marker's two bytes to the big-endian length; a length
                        // of 0x0010 at pos 2 moves pos to 20.
                        pos += 2 + ((static_cast<uchar>(m[pos + 2]) << 8) | static_cast<uchar>(m[pos + 3]));
                        ++n;
                    }
                    if (pos + 4 <= m.size()) {
                        // Half the time an edge value, otherwise the old length moved by -4 to +4
                        // (16 becomes 12 to 20); a length below 4 wraps in unsigned arithmetic.
                        const quint32 v = below(2)
                                              ? edgeValues[below(std::size(edgeValues))]
                                              : ((static_cast<uchar>(m[pos + 2]) << 8) | static_cast<uchar>(m[pos + 3]))
                                                    + static_cast<quint32>(below(9)) - 4;
                        // Only the low 16 bits of v are written, high byte first, as JPEG lengths
                        // are stored.
                        m[pos + 2] = static_cast<char>(v >> 8);
                        m[pos + 3] = static_cast<char>(v);
                    }
                    break;
                }
                case 3: { // a 16- or 32-bit field inside the EXIF block: counts, offsets, types
                    const qsizetype exif = m.indexOf("Exif\0\0");
                    if (exif < 0)
                        break;
                    // The target lies within the first 400 bytes after the match, so headers and
                    // early tags are hit most often.
                    const qsizetype at = exif + 6 + below(std::min<qsizetype>(400, m.size() - exif));
                    const quint32 v = edgeValues[below(std::size(edgeValues))];
                    const int width = below(2) ? 2 : 4;
                    // Written low byte first and cut short at the end of the file.
                    for (int b = 0; b < width && at + b < m.size(); ++b)
                        m[at + b] = static_cast<char>(v >> (8 * b));
                    break;
                }
                case 4: // insert bytes
                    // Inserts one to four copies of a single random byte within the first 1024
                    // bytes.
                    m.insert(below(std::min<qsizetype>(m.size(), 1024) + 1),
                             QByteArray(static_cast<int>(1 + below(4)), static_cast<char>(random())));
                    break;
                case 5: { // a byte or a 32-bit field near the end: trailers' sizes, offsets and signatures
                    // Picks a byte among the last 256; at is negative only for an empty file.
                    const qsizetype at = m.size() - 1 - below(std::min<qsizetype>(m.size(), 256));
                    if (at < 0)
                        break;
                    const quint32 v = below(2) ? edgeValues[below(std::size(edgeValues))] : static_cast<quint32>(random());
                    const int width = below(2) ? 1 : 4;
                    for (int b = 0; b < width && at + b < m.size(); ++b)
                        m[at + b] = static_cast<char>(v >> (8 * (width - 1 - b)));
                    break;
                }
                default: // remove bytes
                    m.remove(below(std::min<qsizetype>(m.size(), 1024)), 1 + below(4));
                    break;
                }
            }
            // Only the byte reader runs for every round; copies it hands to ExifTool need no
            // check.
            const JpegDate read = ReadJpegDate(QByteArrayView(m));
            if (read.kind != JpegDate::Kind::AskExifTool) {
                ++decidedCount;
                // contains keeps duplicate copies from costing an ExifTool run twice.
                if (decided.size() < 400 && !decided.contains(m))
                    decided.append(m);
            }
        }
        qInfo("%d of 6000 mutated files decided in-process; %lld distinct ones checked against ExifTool", decidedCount,
              static_cast<long long>(decided.size()));

        // One running ExifTool serves every kept copy instead of a process per file.
        Rename::ExifToolSession exifTool(TestSupport::RealExifTool());
        const QString path = m_dir.path() + QStringLiteral("/mutated.jpg");
        for (const QByteArray &m : std::as_const(decided)) {
            // Every copy reuses the same path, so each write replaces the previous one.
            QVERIFY(EdgePhotos::WriteAll(path, m));
            const JpegDate read = ReadJpegDate(path);
            // The path reader must reach the same kind as the byte reader on the written copy.
            QCOMPARE(KindName(read.kind), KindName(ReadJpegDate(QByteArrayView(m)).kind));
            const std::optional<QString> listing = exifTool.Listing(path);
            QVERIFY(listing);
            const QString disagreement = Disagreement(read, *listing);
            if (!disagreement.isEmpty()) {
                EdgePhotos::WriteAll(m_dir.path() + QStringLiteral("/disagreement.jpg"), m);
                // Keeps the temporary folder so the disagreeing copy survives the test for study.
                m_dir.setAutoRemove(false);
                QFAIL(qPrintable(disagreement + QStringLiteral(" (file kept: %1/disagreement.jpg)").arg(m_dir.path())));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestJpegDate)
#include "tst_jpegdate.moc"
