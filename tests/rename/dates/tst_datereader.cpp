// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ExifTool.h"
#include "platform/TempFolder.h"
#include "rename/dates/DateReader.h"
#include "support/TestPhotos.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

using namespace Rename;

namespace {

// The tags of a row: "Tag=value;Tag=value".
QMap<QString, QString> Tags(const QString &row)
{
    // Each part is split at its first "=" only, so a value may itself hold "=". An empty row gives
    // no tags, and "Tag=" gives an empty value. If a tag is repeated, the later one replaces the
    // earlier, since QMap::insert overwrites.
    QMap<QString, QString> tags;
    for (const QString &pair : row.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        tags.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    return tags;
}

// An absent result is shown with this marker, so it differs from a present but empty one. For
// example, an empty sub-second gives "" while a missing one gives "<no date>".
const QString NoDate = QStringLiteral("<no date>");

QString Shown(const std::optional<QString> &date) { return date.value_or(NoDate); }

} // namespace

// Tests for reading the date taken, the sub-second and the camera from ExifTool listings, and for
// running ExifTool: quoting, progress captions, failures, time limits and how the tool is found.
class TestDateReader : public QObject {
    Q_OBJECT

    QTemporaryDir m_photos;
    QTemporaryDir m_work; // the working folder, where a command injected by a name would write
    // This private folder becomes the run path in every DateReaderSetup built by Setup.
    Platform::PrivateTempFolder m_run;

    QString P(const QString &name) const { return m_photos.filePath(name); }

    DateReaderSetup Setup(const QString &exifTool = TestSupport::RealExifTool()) const
    {
        return DateReaderSetup{exifTool, m_run.Path(), 0.0, 10};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!TestSupport::RealExifTool().isEmpty(), "exiftool must be installed");
        QVERIFY(m_run.IsValid());
        // Making m_work the current folder means anything a shell command writes to a relative
        // path lands there. readRealPhotos checks that folder for such files.
        QVERIFY(QDir::setCurrent(m_work.path()));
    }

    void parse_data()
    {
        QTest::addColumn<QString>("listing");
        QTest::addColumn<QString>("date");
        // This header puts "Exif Byte Order" beyond the first seven characters, which is what lets
        // the date lines in these rows count.
        const QString head = QStringLiteral(
            "ExifTool Version Number         : 12.57\r\nExif Byte Order                 : Big-endian\r\n");
        // The space between date and time becomes a colon and a colon is appended: "2019:06:15
        // 14:03:22" gives "2019:06:15:14:03:22:".
        QTest::newRow("date/time original") << head + "Date/Time Original              : 2019:06:15 14:03:22\r\n"
                                            << "2019:06:15:14:03:22:";
        QTest::newRow("LF line ends") << QString(head).remove('\r')
                                             + "Create Date                     : 2019:06:15 14:03:22\n"
                                      << "2019:06:15:14:03:22:";
        // Date/Time Original is preferred to Create Date whichever line comes first.
        QTest::newRow("original wins wherever create stands")
            << head + "Create Date : 2001:01:01 00:00:00\r\nDate/Time Original : 2019:06:15 14:03:22\r\n"
            << "2019:06:15:14:03:22:";
        QTest::newRow("first original wins")
            << head + "Date/Time Original : 2019:06:15 14:03:22\r\nDate/Time Original : 2020:01:01 00:00:00\r\n"
            << "2019:06:15:14:03:22:";
        // An original with an empty value is still a present date, shown as ":" rather than "<no
        // date>".
        QTest::newRow("original without a value") << head + "Date/Time Original :\r\n"
                                                  << ":";
        // A line without a colon has no label, so it does not block the Create Date line.
        QTest::newRow("original without colon lets create date in")
            << head + "Date/Time Original\r\nCreate Date : 2018:02:03 04:05:06\r\n"
            << "2018:02:03:04:05:06:";
        QTest::newRow("time-zone suffix stays on the seconds")
            << head + "Date/Time Original : 2019:06:15 14:03:22+02:00\r\n"
            << "2019:06:15:14:03:22+02:00:";
        // An EXIF mention counts only from the eighth character on. This row has it only in the
        // first seven, the next row has it right at the eighth, and the row after starts it at the
        // fourth.
        QTest::newRow("EXIF only in the first 7 characters") << "EXIF   \r\nCreate Date : 2019:06:15 14:03:22\r\n"
                                                             << NoDate;
        QTest::newRow("EXIF right after the first 7 characters")
            << "1234567EXIF\r\nCreate Date : 2019:06:15 14:03:22\r\n"
            << "2019:06:15:14:03:22:";
        QTest::newRow("EXIF starting at character 4") << "123EXIF\r\nCreate Date : 2019:06:15 14:03:22\r\n" << NoDate;
        // The label is the text before the first colon; containing the words is not enough.
        QTest::newRow("label text inside a description")
            << head + "Image Description : Create Date : 1999:12:31 23:59:59\r\nCreate Date : 2019:06:15 14:03:22\r\n"
            << "2019:06:15:14:03:22:";
        QTest::newRow("label text inside the file name") << head + "File Name : 1999:12:31 23:59:59 Create Date.jpg\r\n"
                                                         << NoDate;
        // The label must match exactly, so a longer label that merely ends with "Date/Time
        // Original" is skipped.
        QTest::newRow("label with other words before it")
            << head + "Sub Date/Time Original : 1999:12:31 23:59:59\r\nDate/Time Original : 2019:06:15 14:03:22\r\n"
            << "2019:06:15:14:03:22:";
        // Matching is case-sensitive, so "create date" is not taken as Create Date.
        QTest::newRow("label in another letter case") << head + "create date : 1999:12:31 23:59:59\r\n" << NoDate;
        // The file's own name and folder say nothing about its data.
        QTest::newRow("EXIF only in the folder")
            << "ExifTool Version Number : 12.57\r\nDirectory : /home/u/exif-photos\r\n"
               "Create Date : 2019:06:15 14:03:22+02:00\r\n"
            << NoDate;
        QTest::newRow("EXIF only in the file name") << "ExifTool Version Number : 12.57\r\nFile Name : my-exif.jpg\r\n"
                                                       "Create Date : 2019:06:15 14:03:22+02:00\r\n"
                                                    << NoDate;
        QTest::newRow("EXIF in the folder and in the data")
            << "ExifTool Version Number : 12.57\r\nDirectory : /exif\r\nExif Byte Order : Big-endian\r\n"
               "Create Date : 2019:06:15 14:03:22\r\n"
            << "2019:06:15:14:03:22:";
        QTest::newRow("no EXIF at all") << "File Name : a.jpg\r\nCreate Date : 2019:06:15 14:03:22\r\n" << NoDate;
        QTest::newRow("empty") << "" << NoDate;
        QTest::newRow("empty file") << "empty file" << NoDate;
        QTest::newRow("no date line") << head + "File Name : a.jpg\r\n" << NoDate;
    }

    void parse()
    {
        QFETCH(QString, listing);
        QFETCH(QString, date);
        QCOMPARE(Shown(ParseDateTaken(listing)), date);
    }

    // The sub-second of the date, from the same listing.
    void parseSubSecond_data()
    {
        QTest::addColumn<QString>("listing");
        QTest::addColumn<QString>("subSecond");
        const QString head = QStringLiteral("Exif Byte Order : Big-endian\r\nDate/Time Original : 2019:06:15 14:03:22\r\n");
        // Spaces at the ends of the value are dropped but inner ones are kept: " 9 0 " gives "9
        // 0". The first matching line wins.
        QTest::newRow("CR LF") << head + "Sub Sec Time Original           : 90\r\n" << "90";
        QTest::newRow("LF, spaces kept inside") << QString(head).remove('\r') + "Sub Sec Time Original : 9 0 \n"
                                                << "9 0";
        QTest::newRow("first line wins") << head + "Sub Sec Time Original : 10\r\nSub Sec Time Original : 90\r\n"
                                         << "10";
        // Only the exact label "Sub Sec Time Original" counts; the other sub-second labels are
        // ignored.
        QTest::newRow("other sub-seconds do not count")
            << head + "Sub Sec Time : 11\r\nSub Sec Time Digitized : 12\r\nSub Sec Date/Time Original : 13\r\n"
            << NoDate;
        QTest::newRow("label inside a value") << head + "Comment : Sub Sec Time Original : 14\r\n" << NoDate;
        // An empty value is present, so it shows as "" and not as the no-date marker.
        QTest::newRow("empty value") << head + "Sub Sec Time Original :\r\n" << "";
        QTest::newRow("none") << head << NoDate;
    }

    void parseSubSecond()
    {
        QFETCH(QString, listing);
        QFETCH(QString, subSecond);
        QCOMPARE(Shown(ParseSubSecTimeOriginal(listing)), subSecond);
    }

    // The camera of a listing: make and model, and the serial number.
    void parseCamera_data()
    {
        QTest::addColumn<QString>("listing");
        QTest::addColumn<QString>("camera");
        // Make and model are joined with a space.
        QTest::newRow("make and model") << "Make : NIKON\r\nCamera Model Name : D750\r\n" << "NIKON D750";
        // When the model already starts with the make, the model is used alone, and the serial
        // number is added as " #0123".
        QTest::newRow("model starts with the make")
            << "Make : Canon\nCamera Model Name : Canon EOS 5D\nSerial Number : 0123\n" << "Canon EOS 5D #0123";
        QTest::newRow("first line of each") << "Make : A\nMake : B\nCamera Model Name : M\n" << "A M";
        QTest::newRow("model only") << "Camera Model Name : X100\n" << "X100";
        // A serial number is dropped when there is neither a make nor a model.
        QTest::newRow("serial without a camera") << "Serial Number : 77\n" << "";
        QTest::newRow("label inside a value") << "Comment : Make : Fake\n" << "";
        // Each control character (ESC, DEL, tab) becomes "?", while printable text such as "[31m"
        // is kept.
        QTest::newRow("control characters") << "Make : A\x1b[31m\x7f\nCamera Model Name : B\tC\n" << "A?[31m? B?C";
        QTest::newRow("none") << "Exif Byte Order : Big-endian\n" << "";
    }

    void parseCamera()
    {
        QFETCH(QString, listing);
        QFETCH(QString, camera);
        QCOMPARE(ParseCamera(listing), camera);
    }

    void scriptLineQuotesEveryWord()
    {
        // Every word is wrapped in single quotes. An embedded quote becomes '\'' (close, escaped
        // quote, reopen), and "$HOME" stays literal inside the quotes. The output goes to the dump
        // file.
        QCOMPARE(DumpScriptLine("/usr/bin/exiftool", "/p/it's $HOME.jpg", "/t/dump.txt"),
                 QStringLiteral("exec '/usr/bin/exiftool' '/p/it'\\''s $HOME.jpg' > '/t/dump.txt'"));
    }

    void readRealPhotos_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("tags");
        QTest::addColumn<QString>("date");
        QTest::newRow("original only") << "a.jpg"
                                       << "DateTimeOriginal=2019:06:15 14:03:22"
                                       << "2019:06:15:14:03:22:";
        QTest::newRow("create date only") << "b.jpg"
                                          << "CreateDate=2018:02:03 04:05:06"
                                          << "2018:02:03:04:05:06:";
        QTest::newRow("both: original wins") << "c.jpg"
                                             << "CreateDate=2018:02:03 04:05:06;DateTimeOriginal=2019:06:15 14:03:22"
                                             << "2019:06:15:14:03:22:";
        QTest::newRow("no EXIF") << "d.jpg"
                                 << "" << NoDate;
        QTest::newRow("time-zone suffix") << "e.jpg"
                                          << "XMP-exif:DateTimeOriginal=2019:06:15 14:03:22+02:00"
                                          << "2019:06:15:14:03:22+02:00:";
        // This name holds a quote, a semicolon, "$(...)", backticks, a double quote and a
        // backslash. The date must still be read, and no "pwned" file may appear.
        QTest::newRow("hostile name") << "a'b;$(touch pwned)`touch pwned2`\"\\x.jpg"
                                      << "DateTimeOriginal=2019:06:15 14:03:22"
                                      << "2019:06:15:14:03:22:";
        // A leading dash must not be taken as an option; the photo is still read and dated.
        QTest::newRow("leading dash") << "-ver.jpg"
                                      << "DateTimeOriginal=2019:06:15 14:03:22"
                                      << "2019:06:15:14:03:22:";
        QTest::newRow("cyrillic") << QStringLiteral("\u0444\u043e\u0442\u043e.jpg")
                                  << "DateTimeOriginal=2019:06:15 14:03:22"
                                  << "2019:06:15:14:03:22:";
        // Label text in a file name is not a date, so the photo stays undated.
        QTest::newRow("label text in the file name") << "1999:12:31 23:59:59 Create Date.jpg"
                                                     << "Make=Cam" << NoDate;
        // A folder whose name holds "exif" does not make the XMP-only date count, so this photo
        // stays undated.
        QTest::newRow("folder named exif, XMP date only")
            << "exif-photos/a.jpg"
            << "XMP-exif:DateTimeOriginal=2019:06:15 14:03:22;XMP-x:XMPToolkit=" << NoDate;
        QTest::newRow("label text in a comment") << "f.jpg"
                                                 << "ImageDescription=Create Date : 1999:12:31 23:59:59" << NoDate;
        QTest::newRow("cjk") << QStringLiteral("\u5199\u771f.jpg") << "DateTimeOriginal=2019:06:15 14:03:22"
                             << "2019:06:15:14:03:22:";
    }

    void readRealPhotos()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, tags);
        QFETCH(QString, date);
        // Creates the subfolder that rows such as "exif-photos/a.jpg" need.
        QVERIFY(QFileInfo(P(fileName)).dir().mkpath("."));
        QVERIFY(TestSupport::MakePhoto(P(fileName), Tags(tags)));
        QCOMPARE(Shown(ReadDateTaken(P(fileName), Setup(), nullptr, 1)), date);
        // Checks both the photos folder and the current working folder, where a command run from a
        // relative path would write.
        for (const QString &folder : {m_photos.path(), m_work.path()}) {
            QVERIFY(!QFile::exists(folder + "/pwned"));
            QVERIFY(!QFile::exists(folder + "/pwned2"));
        }
    }

    // ExifTool that takes its time: the caption counts the polls and comes
    // back; the value creeps towards the next file's share, never past the bar.
    void slowExifToolAnimatesTheBar_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("startValue");
        QTest::addColumn<int>("lowest");
        QTest::addColumn<int>("highest");
        // A share of 100/4 = 25, starting at 25, means the bar must end somewhere from 27 to 48.
        QTest::newRow("file 1 of 4") << 4 << 25 << 27 << 48; // step 2 (2.5 rounds to even), limit 48
        // For the only file, starting at 100, the value must stay at exactly 100.
        QTest::newRow("last file clamps") << 1 << 100 << 100 << 100;
    }

    void slowExifToolAnimatesTheBar()
    {
        QFETCH(int, count);
        QFETCH(int, startValue);
        QFETCH(int, lowest);
        QFETCH(int, highest);
        const QString slow = m_photos.filePath("slow-exiftool");
        // The photo sits in the same folder as the slow script and is dated, so the reader returns
        // that date once the script finishes.
        QVERIFY(TestSupport::MakeSlowExifTool(slow, 2));
        QVERIFY(TestSupport::MakeDatedPhoto(P("IMG_1.JPG"), "2019:06:15 14:03:22"));

        Platform::MemoryProgressBar bar;
        bar.SetText(QStringLiteral("Processing: IMG_1.JPG"));
        bar.SetValue(startValue);
        DateReaderSetup setup = Setup(slow);
        setup.pollMs = 2; // 50 polls come after about 0.1 s instead of 5 s
        QCOMPARE(Shown(ReadDateTaken(m_photos.filePath("IMG_1.JPG"), setup, &bar, count)),
                 QStringLiteral("2019:06:15:14:03:22:"));

        const QStringList captions = bar.Captions();
        // Caption 0 is the text set above; each poll then adds ", Please wait.. " and a counter
        // that starts at 0.
        QCOMPARE(captions.value(1), QStringLiteral("Processing: IMG_1.JPG, Please wait.. 0"));
        QCOMPARE(captions.value(2), QStringLiteral("Processing: IMG_1.JPG, Please wait.. 1"));
        QVERIFY(captions.size() > 150);
        // The caption returns to the plain text once ExifTool has answered.
        QCOMPARE(bar.Text(), QStringLiteral("Processing: IMG_1.JPG"));
        QVERIFY2(bar.Value() >= lowest && bar.Value() <= highest, qPrintable(QString::number(bar.Value())));
    }

    // A listing cut short dates nothing, whatever it holds so far.
    // An ExifTool that dies, cannot start or answers nonsense dates nothing,
    // and says why.
    void cutShortListing_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("why");
        // The process is killed partway through the seconds of the date, so the partial listing
        // must give no date.
        QTest::newRow("killed mid-listing") << "#!/bin/sh\nprintf 'ExifTool Version Number : 12.57\\nExif Byte Order : "
                                               "Big-endian\\nDate/Time Original : 2019:06:15 14:03:2'\nkill -9 $$\n"
                                            << "ExifTool ended before it had read the photo";
        QTest::newRow("interpreter missing") << "#!/no/such/perl\nprint 1;\n"
                                             << "ExifTool could not be started";
        // A full date line followed by a SEGV still gives no date, because the process did not end
        // normally.
        QTest::newRow("listing, then a crash")
            << "#!/bin/sh\nprintf 'Exif Byte Order : x\\nDate/Time Original : 2019:06:15 14:03:22\\n'\nkill -SEGV $$\n"
            << "ExifTool ended before it had read the photo";
        // A normal exit that prints no listing is reported with a reason of its own.
        QTest::newRow("nonsense, as if finished")
            << "#!/bin/sh\nprintf 'Segmentation fault\\n\\033[2J\\377\\n'\nexit 0\n"
            << "ExifTool's answer was not a listing of the photo";
    }

    void cutShortListing()
    {
        QFETCH(QString, script);
        QFETCH(QString, why);
        const QString fake = m_photos.filePath("fake-exiftool");
        QVERIFY(TestSupport::MakeScript(fake, script));
        QVERIFY(TestSupport::MakeDatedPhoto(P("cut.jpg"), "2019:06:15 14:03:22"));
        QString reason;
        // The optional last argument receives the reason, which is compared with the row's text.
        QCOMPARE(Shown(ReadDateTaken(P("cut.jpg"), Setup(fake), nullptr, 1, &reason)), NoDate);
        QCOMPARE(reason, why);
    }

    // An ExifTool that hangs on a photo is stopped at the time limit, with
    // what it started; the photo stays undated. A FIFO is never handed to it.
    void hangingExifToolIsStopped_data()
    {
        QTest::addColumn<bool>("fifo");
        QTest::newRow("ExifTool hangs") << false;
        QTest::newRow("a FIFO as the photo") << true;
    }

    void hangingExifToolIsStopped()
    {
        QFETCH(bool, fifo);
        const QString hang = m_photos.filePath("hanging-exiftool");
        // The script starts a background sleep, records its process id in "<script>.child" and
        // waits on it. Stopping ExifTool therefore has to end that child as well.
        QVERIFY(TestSupport::MakeScript(hang, "#!/bin/sh\nsleep 600 &\necho $! > \"$0.child\"\nwait\n"));
        QString photo = P("hang.jpg");
        if (fifo)
            QCOMPARE(::mkfifo(QFile::encodeName(photo).constData(), 0600), 0);
        else
            QVERIFY(TestSupport::MakeDatedPhoto(photo, "2019:06:15 14:03:22"));
        // In the FIFO row the real ExifTool is configured, but the reader must refuse the FIFO
        // with NotAFileReason instead of handing it over.
        DateReaderSetup setup = Setup(fifo ? TestSupport::RealExifTool() : hang);
        setup.timeLimitMs = 500;
        QElapsedTimer clock;
        clock.start();
        QString why;
        QCOMPARE(Shown(ReadDateTaken(photo, setup, nullptr, 1, &why)), NoDate);
        // This bounds the whole call: with the 500 ms limit it must return well within 10 s, not
        // after the script's 600 s sleep.
        QVERIFY(clock.elapsed() < 10000);
        QCOMPARE(why, fifo ? NotAFileReason() : TimeLimitReason(500));
        // TimeLimitReason states the limit in seconds, so 30000 ms reads "30 seconds".
        QCOMPARE(TimeLimitReason(30000), QStringLiteral("ExifTool gave no answer within 30 seconds"));
        if (!fifo) {
            // The sleep it started went too.
            QFile child(hang + ".child");
            QVERIFY(child.open(QIODevice::ReadOnly));
            const pid_t pid = child.readAll().trimmed().toInt();
            QVERIFY(pid > 0);
            // Gone, or a zombie waiting to be reaped by whoever adopted it.
            auto stopped = [pid] {
                // In /proc/<pid>/stat the state letter follows the last ")" and one space. The
                // last ")" is used because the command name in the parentheses may contain ")"
                // itself. A missing file means the process is gone.
                QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
                if (!stat.open(QIODevice::ReadOnly))
                    return true;
                const QByteArray line = stat.readAll();
                return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
            };
            // The check is retried until QTRY_VERIFY's timeout, since the child may take a moment
            // to die.
            QTRY_VERIFY(stopped());
        }
        // The photo is removed so the FIFO row can create its FIFO at the same path; mkfifo fails
        // if the name already exists.
        QFile::remove(photo);
    }

    void startFailure()
    {
        Platform::MemoryProgressBar bar;
        bar.SetText(QStringLiteral("Processing: a.jpg"));
        // A missing program gives ShellStartFailed + 53 instead of running.
        QCOMPARE(ShellAndWait(QStringLiteral("/no/such/program"), {}, &bar, bar.Text(), 0, 1, 10),
                 ShellStartFailed + 53);
        // Only the caption set above is recorded; no polling caption is added when the program
        // cannot start.
        QCOMPARE(bar.Captions().size(), 1);
    }

    void findExifTool()
    {
        const QByteArray saved = qgetenv("FERROWYN_EXIFTOOL");
        // A path in FERROWYN_EXIFTOOL that does not exist gives no result; the search does not
        // fall back to another copy.
        qputenv("FERROWYN_EXIFTOOL", "/no/such/exiftool");
        QCOMPARE(Platform::FindExifTool(), std::nullopt);
        // A bare name is resolved to the same path as the installed ExifTool.
        qputenv("FERROWYN_EXIFTOOL", "exiftool");
        QCOMPARE(Platform::FindExifTool(), std::optional<QString>(TestSupport::RealExifTool()));
        qunsetenv("FERROWYN_EXIFTOOL");
        QCOMPARE(Platform::FindExifTool(), std::optional<QString>(TestSupport::RealExifTool()));
        // qgetenv gives an empty value for an unset variable, so a variable that was unset or
        // empty before the test is left unset.
        if (!saved.isEmpty())
            qputenv("FERROWYN_EXIFTOOL", saved);
    }
};

QTEST_MAIN(TestDateReader)
#include "tst_datereader.moc"
