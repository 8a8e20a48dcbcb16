// SPDX-License-Identifier: GPL-3.0-or-later
// The in-process date reader against the installed ExifTool on real camera
// photos (the shared corpus beside the repository) and on thousands of
// damaged and rearranged copies of them. Every photo the reader decides must
// get exactly the date ParseDateTaken takes from ExifTool's whole listing;
// the short query the kept-running ExifTool answers must give the same date
// as the whole listing on every file, decided or not.
#include "rename/dates/DateReader.h"
#include "rename/dates/ExifToolSession.h"
#include "rename/dates/JpegDate.h"
#include "support/TestPhotos.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <random>

using Rename::JpegDate;
using Rename::ReadJpegDate;

namespace {

QString CorpusFolder()
{
    const QString env = qEnvironmentVariable("FERROWYN_CORPUS");
    if (!env.isEmpty())
        return env;
    return QDir::cleanPath(QStringLiteral(FERROWYN_SOURCE_DIR "/../shared/corpus"));
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QString Show(const std::optional<QString> &date) { return date.value_or(QStringLiteral("no date")); }

// The reader's answer, when it gives one, against the whole listing's.
QString Disagreement(const JpegDate &read, const std::optional<QString> &exifTool)
{
    if (read.kind == JpegDate::Kind::Date && exifTool != read.date)
        return QStringLiteral("reader: %1, ExifTool: %2").arg(read.date, Show(exifTool));
    if (read.kind == JpegDate::Kind::NoDate && exifTool)
        return QStringLiteral("reader: no date, ExifTool: %1").arg(*exifTool);
    return {};
}

// Segments between SOI and SOS: {offset of the marker, length with the marker}.
QList<QPair<qsizetype, qsizetype>> Segments(const QByteArray &jpeg)
{
    QList<QPair<qsizetype, qsizetype>> list;
    qsizetype pos = 2;
    while (pos + 4 <= jpeg.size() && static_cast<uchar>(jpeg[pos]) == 0xff
           && static_cast<uchar>(jpeg[pos + 1]) != 0xda) {
        const qsizetype len = ((static_cast<uchar>(jpeg[pos + 2]) << 8) | static_cast<uchar>(jpeg[pos + 3])) + 2;
        if (pos + len > jpeg.size())
            break;
        list.append({pos, len});
        pos += len;
    }
    return list;
}

class Mutator {
public:
    Mutator(const QList<QByteArray> &seeds, quint32 seed) : m_seeds(seeds), m_random(seed)
    {
        for (const QByteArray &s : seeds)
            for (const auto &[at, len] : Segments(s))
                m_segments.append(s.mid(at, len));
    }

    QByteArray Next()
    {
        QByteArray m = m_seeds[Below(m_seeds.size())];
        const int count = 1 + static_cast<int>(Below(3));
        for (int k = 0; k < count; ++k)
            Mutate(m);
        return m;
    }

private:
    qsizetype Below(qsizetype n) { return n <= 0 ? 0 : static_cast<qsizetype>(m_random() % static_cast<quint32>(n)); }

    void Mutate(QByteArray &m)
    {
        static const quint32 edgeValues[] = {0,    1,    2,      3,      7,          8,         0x7f,
                                             0x80, 0xff, 0xfffe, 0xffff, 0x7fffffff, 0xffffffff};
        const auto segments = Segments(m);
        const qsizetype headerEnd = segments.isEmpty() ? std::min<qsizetype>(m.size(), 64)
                                                       : segments.last().first + segments.last().second;
        switch (Below(10)) {
        case 0: { // flip a bit within the headers
            const qsizetype at = Below(headerEnd);
            if (at < m.size())
                m[at] = static_cast<char>(m[at] ^ (1 << Below(8)));
            break;
        }
        case 1: // cut the file short, mostly within the headers
            m.truncate(Below(2) ? Below(headerEnd + 1) : Below(m.size() + 1));
            break;
        case 2: { // a 16- or 32-bit field of a segment set to an edge value: lengths, counts, offsets
            if (segments.isEmpty())
                break;
            const auto [at, len] = segments[Below(segments.size())];
            const qsizetype field = at + 2 + Below(std::min<qsizetype>(len - 2, 600));
            const quint32 v = edgeValues[Below(std::size(edgeValues))];
            const int width = Below(2) ? 2 : 4;
            const bool big = Below(2);
            for (int b = 0; b < width && field + b < m.size(); ++b)
                m[field + b] = static_cast<char>(v >> (8 * (big ? width - 1 - b : b)));
            break;
        }
        case 3: { // insert a segment of any corpus photo at a segment boundary
            if (m_segments.isEmpty())
                break;
            const qsizetype at = segments.isEmpty() ? std::min<qsizetype>(2, m.size())
                                                    : segments[Below(segments.size())].first;
            m.insert(at, m_segments[Below(m_segments.size())]);
            break;
        }
        case 4: { // swap two segments
            if (segments.size() < 2)
                break;
            qsizetype a = Below(segments.size()), b = Below(segments.size());
            if (a == b)
                break;
            if (a > b)
                std::swap(a, b);
            const auto [aAt, aLen] = segments[a];
            const auto [bAt, bLen] = segments[b];
            const QByteArray first = m.mid(aAt, aLen), second = m.mid(bAt, bLen);
            m.replace(bAt, bLen, first);
            m.replace(aAt, aLen, second);
            break;
        }
        case 5: { // drop or repeat a segment
            if (segments.isEmpty())
                break;
            const auto [at, len] = segments[Below(segments.size())];
            if (Below(2))
                m.remove(at, len);
            else
                m.insert(at, m.mid(at, len));
            break;
        }
        case 6: // bytes inserted into the headers
            m.insert(Below(headerEnd + 1), QByteArray(static_cast<int>(1 + Below(4)), static_cast<char>(m_random())));
            break;
        case 7: // bytes removed from the headers
            m.remove(Below(headerEnd), 1 + Below(4));
            break;
        case 8: // another format under the .jpg name
            m = OtherFormat(m);
            break;
        default: { // a date's text changed: control bytes, spaces, high bytes, NUL
            const qsizetype date = m.indexOf(QByteArray::fromRawData("\x3a", 1), Below(headerEnd));
            if (date >= 0 && date < headerEnd) {
                static const char bytes[] = {0, ' ', '\t', '\x7f', '\x80', '\xc3', 'Z', '0'};
                m[std::max<qsizetype>(0, date - Below(6))] = bytes[Below(sizeof bytes)];
            }
            break;
        }
        }
    }

    static QByteArray BigEndian32(quint32 v)
    {
        QByteArray b(4, '\0');
        for (int i = 0; i < 4; ++i)
            b[i] = static_cast<char>(v >> (24 - 8 * i));
        return b;
    }

    static QByteArray PngChunk(const QByteArray &type, const QByteArray &data)
    {
        // CRC-32 of type and data, as PNG wants it.
        quint32 crc = 0xffffffffu;
        for (const char c : type + data) {
            crc ^= static_cast<uchar>(c);
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        return BigEndian32(static_cast<quint32>(data.size())) + type + data + BigEndian32(~crc);
    }

    // The photo's content replaced by another kind of file, as found among
    // photos: text (a Git LFS pointer, notes, JSON, an XMP sidecar), nothing
    // at all, the photo's EXIF block as a TIFF file or inside a PNG, a GIF,
    // a BMP header, a QuickTime-like box, the photo behind a few bytes, or
    // random bytes.
    QByteArray OtherFormat(const QByteArray &photo)
    {
        const qsizetype exif = photo.indexOf(QByteArray("Exif\0\0", 6));
        const QByteArray tiff = exif < 0 ? QByteArray("II*\0\x08\0\0\0\0\0\0\0\0\0", 14)
                                         : photo.mid(exif + 6, std::min<qsizetype>(photo.size() - exif - 6, 60000));
        switch (Below(12)) {
        case 0:
            return "version https://example.org/pointer/v1\noid sha256:"
                   + QByteArray(64, static_cast<char>('a' + Below(6))) + "\nsize " + QByteArray::number(Below(1 << 20))
                   + "\n";
        case 1:
            return "# Holiday photos\n\nTaken 2019:06:15 14:03:22 with the old camera; exif data lost.\n";
        case 2:
            return R"({"DateTimeOriginal": "2019:06:15 14:03:22", "exif": true})";
        case 3:
            return R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
                   R"(<rdf:Description xmlns:exif="http://ns.adobe.com/exif/1.0/" exif:DateTimeOriginal="2019-06-15T14:03:22"/>)"
                   R"(</rdf:RDF></x:xmpmeta>)";
        case 4:
            return {};
        case 5:
            return tiff;
        case 6: {
            const QByteArray ihdr = BigEndian32(1) + BigEndian32(1) + QByteArray("\x08\x02\0\0\0", 5);
            return QByteArray("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr) + PngChunk("eXIf", tiff)
                   + PngChunk("IEND", {});
        }
        case 7:
            return QByteArray("GIF89a\x01\0\x01\0\0\0\0;", 14);
        case 8:
            return QByteArray("BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0", 18) + photo.left(40);
        case 9:
            return BigEndian32(24) + "ftypheic" + BigEndian32(0) + "mif1heic" + photo.mid(2, 200);
        case 10:
            return QByteArray(static_cast<int>(1 + Below(8)), static_cast<char>(m_random())) + photo;
        default: {
            QByteArray noise(static_cast<int>(1 + Below(4096)), '\0');
            for (char &c : noise)
                c = static_cast<char>(m_random());
            return noise;
        }
        }
    }

    QList<QByteArray> m_seeds;
    QList<QByteArray> m_segments;
    std::mt19937 m_random;
};

} // namespace

class TestJpegDateCorpus : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QStringList m_photos;
    std::unique_ptr<Rename::ExifToolSession> m_exifTool;

    // ExifTool's answer from the whole listing; checks that the short query
    // gives the same.
    std::optional<QString> ExifToolDate(const QString &path, QString &problem)
    {
        const std::optional<QString> listing = m_exifTool->Listing(path);
        if (!listing) {
            problem = QStringLiteral("ExifTool gave no listing");
            return std::nullopt;
        }
        const std::optional<QString> whole = Rename::ParseDateTaken(*listing);
        const auto brief = m_exifTool->DateTaken(path);
        if (!brief)
            problem = QStringLiteral("ExifTool gave no short answer");
        else if (*brief != whole)
            problem = QStringLiteral("short query: %1, whole listing: %2").arg(Show(*brief), Show(whole));
        return whole;
    }

    void Keep(const QString &name, const QByteArray &bytes)
    {
        WriteAll(m_dir.path() + QLatin1Char('/') + name, bytes);
        m_dir.setAutoRemove(false);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (TestSupport::RealExifTool().isEmpty())
            QSKIP("exiftool is not installed");
        const QString corpus = CorpusFolder();
        if (!QFileInfo(corpus).isDir())
            QSKIP(qPrintable(
                QStringLiteral("no photo corpus at %1 (the shared folder beside the repository)").arg(corpus)));
        QDirIterator it(corpus, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            m_photos << it.next();
        m_photos.sort();
        QVERIFY(!m_photos.isEmpty());
        QVERIFY(m_dir.isValid());
        m_exifTool = std::make_unique<Rename::ExifToolSession>(TestSupport::RealExifTool());
    }

    void cleanupTestCase() { m_exifTool.reset(); }

    // Every file of the corpus: the reader's answer, where it gives one, is
    // ExifTool's; the file and the byte readers agree.
    void corpusPhotos()
    {
        int dated = 0, datedInProcess = 0, undated = 0, undatedInProcess = 0;
        QStringList failures;
        for (const QString &path : std::as_const(m_photos)) {
            const JpegDate read = ReadJpegDate(path);
            const QByteArray bytes = ReadAll(path);
            const JpegDate fromBytes = ReadJpegDate(QByteArrayView(bytes));
            if (fromBytes.kind != read.kind || fromBytes.date != read.date)
                failures << path + QStringLiteral(": the byte reader differs");
            QString problem;
            const std::optional<QString> exifTool = ExifToolDate(path, problem);
            if (problem.isEmpty())
                problem = Disagreement(read, exifTool);
            if (!problem.isEmpty())
                failures << path + QStringLiteral(": ") + problem;
            const bool decided = read.kind != JpegDate::Kind::AskExifTool;
            (exifTool ? dated : undated) += 1;
            (exifTool ? datedInProcess : undatedInProcess) += decided ? 1 : 0;
        }
        qInfo("corpus: %d of %d dated photos decided in-process (%.1f%%), %d of %d undated files", datedInProcess,
              dated, dated ? 100.0 * datedInProcess / dated : 0.0, undatedInProcess, undated);
        const int handed = dated + undated - datedInProcess - undatedInProcess;
        qInfo("corpus: %d of %d files handed to ExifTool (%.1f%%)", handed, dated + undated,
              100.0 * handed / std::max(1, dated + undated));
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }

    // Thousands of damaged and rearranged copies: the reader must return
    // (under the sanitizers: without a report); every copy it decides, and
    // a share of the others, is checked against ExifTool.
    void mutatedPhotos()
    {
        QList<QByteArray> seeds;
        for (const QString &path : std::as_const(m_photos)) {
            const QByteArray bytes = ReadAll(path);
            if (bytes.startsWith("\xff\xd8\xff"))
                seeds << bytes;
        }
        QVERIFY(!seeds.isEmpty());
        // Fixed, so that a run is repeatable; FERROWYN_FUZZ_SEED and
        // FERROWYN_FUZZ_ROUNDS explore further.
        const quint32 seed = qEnvironmentVariableIsSet("FERROWYN_FUZZ_SEED")
                                 ? static_cast<quint32>(qEnvironmentVariableIntValue("FERROWYN_FUZZ_SEED"))
                                 : 20261213u;
        const int rounds = qEnvironmentVariableIsSet("FERROWYN_FUZZ_ROUNDS")
                               ? qEnvironmentVariableIntValue("FERROWYN_FUZZ_ROUNDS")
                               : 3000;
        // FERROWYN_FUZZ_KEEP names a folder that gets every copy handed to
        // ExifTool, named by round and reason, for studying them.
        const QString keepHanded = qEnvironmentVariable("FERROWYN_FUZZ_KEEP");
        Mutator mutator(seeds, seed);
        const QString path = m_dir.path() + QStringLiteral("/mutated.jpg");
        int decided = 0, checked = 0;
        QMap<QString, int> reasons;
        for (int round = 0; round < rounds; ++round) {
            const QByteArray m = mutator.Next();
            const JpegDate fromBytes = ReadJpegDate(QByteArrayView(m));
            const bool decides = fromBytes.kind != JpegDate::Kind::AskExifTool;
            decided += decides ? 1 : 0;
            if (!decides) {
                ++reasons[QString::fromLatin1(fromBytes.reason)];
                if (!keepHanded.isEmpty())
                    WriteAll(QStringLiteral("%1/%2-%3.jpg")
                                 .arg(keepHanded)
                                 .arg(round)
                                 .arg(QString::fromLatin1(fromBytes.reason).replace(QLatin1Char(' '), QLatin1Char('_'))),
                             m);
            }
            // Those left to ExifTool still prove the short query; one in
            // four of them is enough.
            if (!decides && round % 4 != 0)
                continue;
            ++checked;
            QVERIFY(WriteAll(path, m));
            const JpegDate read = ReadJpegDate(path);
            if (read.kind != fromBytes.kind || read.date != fromBytes.date) {
                Keep(QStringLiteral("differs.jpg"), m);
                QFAIL(qPrintable(
                    QStringLiteral("file and byte readers differ (kept: %1/differs.jpg)").arg(m_dir.path())));
            }
            QString problem;
            const std::optional<QString> exifTool = ExifToolDate(path, problem);
            if (problem.isEmpty())
                problem = Disagreement(read, exifTool);
            if (!problem.isEmpty()) {
                Keep(QStringLiteral("disagreement.jpg"), m);
                QFAIL(qPrintable(
                    problem
                    + QStringLiteral(" (round %1, file kept: %2/disagreement.jpg)").arg(round).arg(m_dir.path())));
            }
        }
        qInfo("%d of %d damaged copies decided in-process; %d checked against ExifTool", decided, rounds, checked);
        qInfo("damaged copies: %d of %d handed to ExifTool (%.1f%%), by reason:", rounds - decided, rounds,
              100.0 * (rounds - decided) / std::max(1, rounds));
        for (auto it = reasons.cbegin(); it != reasons.cend(); ++it)
            qInfo("  %5d  %s", it.value(), qPrintable(it.key()));
    }
};

QTEST_GUILESS_MAIN(TestJpegDateCorpus)
#include "tst_jpegdate_corpus.moc"
