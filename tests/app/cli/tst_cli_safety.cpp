// SPDX-License-Identifier: GPL-3.0-or-later
// The command line against inputs that used to be skipped in silence or to
// hang: folders that cannot be read or move away during the scan, FIFOs and
// devices given as paths, extensions typed with their dot, an output folder
// inside the scanned tree, and a symbolic link to a photo.
#include "filelist/AddFiles.h"
#include "rename/dates/JpegDate.h"
#include "support/TestPhotos.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <memory>
#include <vector>

using TestSupport::Entries;

namespace {

struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

class TestCliSafety : public QObject {
    Q_OBJECT

    QTemporaryDir m_data;

    CliRun Run(const QStringList &args, const QProcessEnvironment &extra = {}, bool asNobody = false,
               const QString &program = QStringLiteral(FERROWYN_CLI))
    {
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("FERROWYN_EXIFTOOL"));
        env.insert(extra);
        cli.setProcessEnvironment(env);
        if (asNobody) {
            if (!TestSupport::RunAsNobody(cli, program, args))
                return {};
        } else {
            cli.start(program, args);
            if (!cli.waitForFinished(120000))
                return {};
        }
        return {cli.exitCode(), QString::fromUtf8(cli.readAllStandardOutput()),
                QString::fromUtf8(cli.readAllStandardError())};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!TestSupport::RealExifTool().isEmpty(), "exiftool must be installed");
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
    }

    // A sub-folder that cannot be read, or that moves away while the tree is
    // scanned: named in the report with the reason, exit status 1, and the
    // photos that could be read are still copied.
    void foldersThatCannotBeRead_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no permission, as nobody") << "unreadable"
                                                  << "permission denied";
        QTest::newRow("moved during the scan") << "vanish"
                                               << "removed or renamed during the scan";
    }

    void foldersThatCannotBeRead()
    {
        QFETCH(QString, how);
        QFETCH(QString, reason);
        const bool asNobody = how == "unreadable";
        if (asNobody)
            FERROWYN_SKIP_UNLESS_NOBODY();
        QTemporaryDir dir;
        const QString tree = dir.filePath("tree");
        QVERIFY(QDir().mkpath(tree + "/closed") && QDir().mkpath(dir.filePath("out")));
        QVERIFY(TestSupport::MakeDatedPhoto(tree + "/a.jpg", "2019:06:15 14:03:22"));
        QVERIFY(TestSupport::MakeDatedPhoto(tree + "/closed/b.jpg", "2019:06:16 14:03:22"));

        QProcessEnvironment env;
        QString program = QStringLiteral(FERROWYN_CLI);
        if (asNobody) {
            QVERIFY(QFile::copy(program, dir.filePath("ferrowyn-cli")));
            program = dir.filePath("ferrowyn-cli");
            env.insert("XDG_DATA_HOME", dir.filePath("data"));
            env.insert("TEMP", dir.filePath("temp"));
            QVERIFY(QDir().mkpath(dir.filePath("data")) && QDir().mkpath(dir.filePath("temp")));
            QVERIFY(TestSupport::ChownToNobody({dir.path()}, true));
            QVERIFY(QFile::setPermissions(tree + "/closed", QFileDevice::Permissions()));
        } else {
            env.insert("LD_PRELOAD", FERROWYN_UNSAFE_FS_SHIM);
            env.insert("FERROWYN_SHIM_VANISH", tree + "/closed");
        }
        const CliRun run = Run({"--output", dir.filePath("out"), tree}, env, asNobody, program);
        QVERIFY2(run.exitCode == 1, qPrintable(run.out + run.err));
        QVERIFY2(run.out.contains("These folders could not be read"), qPrintable(run.out));
        QVERIFY2(run.out.contains(tree + "/closed/ (") && run.out.contains(reason), qPrintable(run.out));
        QCOMPARE(Entries(dir.filePath("out")), QStringList{"2019-06-15-14_03_22.jpg"});
        if (asNobody)
            QFile::setPermissions(tree + "/closed",
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // Names left out for their characters are named, not only counted.
    void skippedNamesAreNamed()
    {
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath("tree/bad\x1b[2Jname")));
        QVERIFY(TestSupport::MakeDatedPhoto(dir.filePath("tree/a.jpg"), "2019:06:15 14:03:22"));
        QVERIFY(QDir().mkpath(dir.filePath("out")));
        const CliRun run = Run({"--output", dir.filePath("out"), dir.filePath("tree")});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.out.contains("1 file or folder name(s) were skipped"), qPrintable(run.out));
        QVERIFY2(run.out.contains(dir.filePath("tree/bad\\x1b[2Jname")), qPrintable(run.out));
    }

    void extensionForms_data()
    {
        QTest::addColumn<QString>("ext");
        QTest::newRow("jpg") << "jpg";
        QTest::newRow(".jpg") << ".jpg";
        QTest::newRow("*.jpg") << "*.jpg";
        QTest::newRow("JPG") << "JPG";
    }

    void extensionForms()
    {
        QFETCH(QString, ext);
        QTemporaryDir dir;
        QVERIFY(TestSupport::MakeDatedPhoto(dir.filePath("a.jpg"), "2019:06:15 14:03:22"));
        QVERIFY(TestSupport::MakeDatedPhoto(dir.filePath("b.JPG"), "2019:06:16 14:03:22"));
        const CliRun run = Run({"--in-place", "--dry-run", "--format-output", "tsv", "--ext", ext, dir.path()});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out.count(QLatin1String("rename\t")), 2);
    }

    // A FIFO, a device or a socket given as a path is refused at once and
    // never opened; the other paths are handled.
    void specialPaths_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("/dev/zero") << "/dev/zero";
        QTest::newRow("socket") << "socket";
    }

    void specialPaths()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QString path = kind;
        int listener = -1;
        if (kind == "fifo") {
            path = dir.filePath("photo.jpg");
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == "socket") {
            path = dir.filePath("s.jpg");
            listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path);
            QCOMPARE(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        }
        QVERIFY(TestSupport::MakeDatedPhoto(dir.filePath("a.jpg"), "2019:06:15 14:03:22"));
        QVERIFY(QDir().mkpath(dir.filePath("out")));
        QElapsedTimer clock;
        clock.start();
        const CliRun run = Run({"--output", dir.filePath("out"), path, dir.filePath("a.jpg")});
        if (listener >= 0)
            ::close(listener);
        QVERIFY(clock.elapsed() < 30000);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.out.contains("were not handled because they are not files"), qPrintable(run.out));
        QVERIFY(run.out.contains(path));
        QCOMPARE(Entries(dir.filePath("out")), QStringList{"2019-06-15-14_03_22.jpg"});
    }

    // Renaming in place where the file system refuses the safe rename and
    // hard links, and sets a file's time when it is renamed (FAT through
    // FUSE): the preview names exactly what the run does, nothing of ours
    // stays, and undo takes every rename back; when another writer takes a
    // name first, that file stays and the photo takes the next free name.
    void inPlaceWithoutSafeRename_data()
    {
        QTest::addColumn<bool>("race");
        QTest::newRow("alone") << false;
        QTest::newRow("another writer takes the name") << true;
    }

    void inPlaceWithoutSafeRename()
    {
        QFETCH(bool, race);
        QTemporaryDir dir;
        QVERIFY(TestSupport::MakeDatedPhoto(dir.filePath("a.jpg"), "2019:06:15 14:03:22"));
        QVERIFY(TestSupport::MakeDatedPhoto(dir.filePath("b.jpg"), "2019:06:15 14:03:22"));
        QVERIFY(TestSupport::MakeDatedPhoto(dir.filePath("c.jpg"), "2019:06:16 10:00:00"));
        QProcessEnvironment env;
        env.insert("LD_PRELOAD", FERROWYN_UNSAFE_FS_SHIM);
        env.insert("FERROWYN_SHIM_NOREPLACE", "EINVAL");
        env.insert("FERROWYN_SHIM_LINK", "EPERM");
        env.insert("FERROWYN_SHIM_TOUCH_ON_RENAME", "1");
        const CliRun preview = Run({"--in-place", "--dry-run", "--format-output", "tsv", dir.path()}, env);
        QCOMPARE(preview.exitCode, 0);
        const QString d = dir.path() + "/";
        QCOMPARE(preview.out, "rename\t" + d + "a.jpg\t" + d + "2019-06-15-14_03_22.jpg\n" + "rename\t" + d + "b.jpg\t"
                                  + d + "2019-06-15-14_03_22_1.jpg\n" + "rename\t" + d + "c.jpg\t" + d
                                  + "2019-06-16-10_00_00.jpg\n");
        if (race)
            env.insert("FERROWYN_SHIM_RACE", d + "2019-06-15-14_03_22.jpg");
        const CliRun run = Run({"--in-place", dir.path()}, env);
        if (!race) {
            QCOMPARE(run.exitCode, 0);
            QCOMPARE(Entries(dir.path()),
                     (QStringList{"2019-06-15-14_03_22.jpg", "2019-06-15-14_03_22_1.jpg", "2019-06-16-10_00_00.jpg"}));
            const CliRun undo = Run({"--undo"}, env);
            QVERIFY2(undo.exitCode == 0 && undo.out.contains("Run undone"), qPrintable(undo.out + undo.err));
            QCOMPARE(Entries(dir.path()), (QStringList{"a.jpg", "b.jpg", "c.jpg"}));
            return;
        }
        // The other writer's file is there first: it stays, and a.jpg takes
        // the next free name.
        QVERIFY2(run.exitCode == 0, qPrintable(run.out));
        QFile taken(d + "2019-06-15-14_03_22.jpg");
        QVERIFY(taken.open(QIODevice::ReadOnly));
        QCOMPARE(taken.readAll(), QByteArray("other writer"));
        QCOMPARE(Entries(dir.path()), (QStringList{"2019-06-15-14_03_22.jpg", "2019-06-15-14_03_22_1.jpg",
                                                   "2019-06-15-14_03_22_2.jpg", "2019-06-16-10_00_00.jpg"}));
    }

    // Copies into a folder inside the scanned tree are not scanned again:
    // each run copies the one photo once more, no more.
    void outputFolderInsideTheTree()
    {
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath("out")));
        QVERIFY(TestSupport::MakeDatedPhoto(dir.filePath("a.jpg"), "2019:06:15 14:03:22"));
        for (int run = 1; run <= 3; ++run) {
            // The output folder named another way round.
            const CliRun result = Run({"--output", dir.filePath("out/../out"), dir.path()});
            QCOMPARE(result.exitCode, 0);
            QCOMPARE(Entries(dir.filePath("out")).size(), run);
        }
    }

    // A symbolic link to a photo: the link itself gets the new name and
    // still leads to the photo, which keeps its name and content.
    void symbolicLinkToAPhoto()
    {
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath("photos")) && QDir().mkpath(dir.filePath("links")));
        QVERIFY(TestSupport::MakeDatedPhoto(dir.filePath("photos/a.jpg"), "2019:06:15 14:03:22"));
        QVERIFY(QFile::link("../photos/a.jpg", dir.filePath("links/l.jpg")));
        for (const bool preview : {true, false}) {
            QStringList args{"--in-place", dir.filePath("links")};
            if (preview)
                args.prepend("--dry-run");
            const CliRun run = Run(args);
            QCOMPARE(run.exitCode, 0);
            if (preview)
                QVERIFY2(run.out.contains(dir.filePath("links/2019-06-15-14_03_22.jpg")), qPrintable(run.out));
        }
        const QFileInfo renamed(dir.filePath("links/2019-06-15-14_03_22.jpg"));
        QVERIFY(renamed.isSymLink());
        QCOMPARE(renamed.canonicalFilePath(), QFileInfo(dir.filePath("photos/a.jpg")).canonicalFilePath());
        QCOMPARE(Entries(dir.filePath("photos")), QStringList{"a.jpg"});
        QCOMPARE(Entries(dir.filePath("links")), QStringList{"2019-06-15-14_03_22.jpg"});
    }

    // Names that lead to one photo list it once: a folder and a link to it,
    // a photo and a link to it beside it. The photo is renamed once (the
    // link, not the file it leads to, so the link never dangles), in the
    // preview as in the run.
    void onePhotoOneEntry_data()
    {
        QTest::addColumn<QStringList>("given");    // relative to the fixture
        QTest::addColumn<QStringList>("expected"); // the fixture's files afterwards, links with their target
        QTest::newRow("a folder and a link to it")
            << QStringList{"photos", "photos-link"}
            << QStringList{"photos-link -> photos", "photos/2019-06-15-14_03_22.jpg"};
        QTest::newRow("a link to a folder, then the folder")
            << QStringList{"photos-link", "photos"}
            << QStringList{"photos-link -> photos", "photos/2019-06-15-14_03_22.jpg"};
        QTest::newRow("a photo and a link beside it")
            << QStringList{"photos/a.jpg", "photos/l.jpg"}
            << QStringList{"photos-link -> photos", "photos/2019-06-15-14_03_22.jpg -> a.jpg", "photos/a.jpg"};
        QTest::newRow("a link beside a photo, then the photo")
            << QStringList{"photos/l.jpg", "photos/a.jpg"}
            << QStringList{"photos-link -> photos", "photos/2019-06-15-14_03_22.jpg -> a.jpg", "photos/a.jpg"};
    }

    void onePhotoOneEntry()
    {
        QFETCH(QStringList, given);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath("photos")));
        QVERIFY(TestSupport::MakeDatedPhoto(dir.filePath("photos/a.jpg"), "2019:06:15 14:03:22"));
        QVERIFY(QFile::link("photos", dir.filePath("photos-link")));
        const bool linkBeside = given.contains("photos/l.jpg");
        if (linkBeside)
            QVERIFY(QFile::link("a.jpg", dir.filePath("photos/l.jpg")));
        QStringList args{"--in-place"};
        for (const QString &path : given)
            args << dir.filePath(path);

        const CliRun preview = Run(QStringList{"--dry-run", "--format-output", "tsv"} + args);
        QCOMPARE(preview.out.count(QLatin1String("rename\t")), 1);
        const CliRun run = Run(args);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(QLatin1String("1 renamed, 0 copied")), qPrintable(run.out));
        QVERIFY2(run.out.contains(FileListing::AlreadyListedMessage(1)), qPrintable(run.out));
        QStringList files;
        QDirIterator it(dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (it.fileInfo().isDir() && !it.fileInfo().isSymLink())
                continue;
            if (path.startsWith(dir.filePath("photos-link/")))
                continue; // the same files again, through the link
            QString entry = QDir(dir.path()).relativeFilePath(path);
            if (it.fileInfo().isSymLink()) {
                entry += QStringLiteral(" -> ") + QFile::symLinkTarget(path).section('/', -1);
                QVERIFY2(it.fileInfo().exists(), qPrintable(entry + " dangles")); // never left dangling
            }
            files << entry;
        }
        files.sort();
        QCOMPARE(files, expected);
    }

    // Another program exchanges the names of two photos all the while (a
    // sync tool, a second renamer): every photo is named after its own date
    // or left as it is with the reason; none is named after another's date,
    // and none is lost.
    void onlyTheFileReadIsRenamed_data()
    {
        QTest::addColumn<bool>("perFile");
        QTest::addColumn<bool>("inPlace");
        QTest::addColumn<int>("pairs");
        QTest::addColumn<int>("intervalUs");
        QTest::newRow("fast, in place") << false << true << 6 << 0;
        QTest::newRow("fast, copies") << false << false << 6 << 0;
        QTest::newRow("per file, in place") << true << true << 3 << 20000;
    }

    void onlyTheFileReadIsRenamed()
    {
        QFETCH(bool, perFile);
        QFETCH(bool, inPlace);
        QFETCH(int, pairs);
        QFETCH(int, intervalUs);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("out"));
        QStringList photos;
        for (int k = 0; k < 2 * pairs; ++k) {
            const QString photo = dir.filePath(QStringLiteral("IMG_%1.jpg").arg(k));
            QVERIFY(
                TestSupport::MakeDatedPhoto(photo, QStringLiteral("2001:01:01 01:01:%1").arg(k, 2, 10, QChar('0'))));
            photos << photo;
        }
        // The photos' contents, as the hashes of a snapshot of their folder.
        auto contents = [](const QString &folder) {
            QStringList hashes;
            for (const QString &entry : TestSupport::Snapshot(folder))
                if (!entry.endsWith(QLatin1Char('/')) && !entry.startsWith(QLatin1String("out/")))
                    hashes << entry.section(QLatin1Char(' '), -1);
            hashes.sort();
            return hashes;
        };
        const QStringList before = contents(dir.path());
        std::vector<std::unique_ptr<QProcess>> exchangers;
        for (int k = 0; k < pairs; ++k) {
            auto exchanger = std::make_unique<QProcess>();
            exchanger->start(QStringLiteral(FERROWYN_EXCHANGER),
                             {photos[2 * k], photos[2 * k + 1], QString::number(intervalUs)});
            QVERIFY(exchanger->waitForReadyRead(10000));
            exchangers.push_back(std::move(exchanger));
        }
        QStringList args = inPlace ? QStringList{"--in-place"} : QStringList{"--output", dir.filePath("out")};
        if (perFile)
            args << "--per-file";
        const CliRun run = Run(args << "--" << photos);
        qint64 exchanges = 0;
        for (auto &exchanger : exchangers) {
            exchanger->terminate();
            QVERIFY(exchanger->waitForFinished(10000));
            exchanges += exchanger->readAllStandardOutput().split('\n').value(1).toLongLong();
        }
        QVERIFY2(run.exitCode == 0 || run.exitCode == 1, qPrintable(run.out + run.err));
        QVERIFY2(exchanges > 0, "the other program never got to exchange the photos");

        // Each file with a date name holds that date; every photo is there.
        const QString folder = inPlace ? dir.path() : dir.filePath("out");
        const QRegularExpression stamp(
            QStringLiteral("^(\\d{4})-(\\d\\d)-(\\d\\d)-(\\d\\d)_(\\d\\d)_(\\d\\d)(_\\d+)?\\.jpg$"));
        QStringList misnamed;
        int named = 0;
        for (const QString &name : Entries(folder)) {
            const QRegularExpressionMatch m = stamp.match(name);
            if (!m.hasMatch())
                continue;
            ++named;
            const Rename::JpegDate read = Rename::ReadJpegDate(folder + QLatin1Char('/') + name);
            const QString expected = QStringLiteral("%1:%2:%3:%4:%5:%6")
                                         .arg(m.captured(1), m.captured(2), m.captured(3), m.captured(4), m.captured(5),
                                              m.captured(6));
            if (read.kind != Rename::JpegDate::Kind::Date || !read.date.startsWith(expected))
                misnamed << name + QStringLiteral(" holds ") + read.date;
        }
        QVERIFY2(misnamed.isEmpty(), qPrintable(misnamed.join(QLatin1Char('\n'))));
        // Nothing lost, nothing there twice; a copy is a copy of a photo
        // (the same photo may be copied twice: the other program put it at
        // two listed names in turn).
        QCOMPARE(contents(dir.path()), before);
        if (!inPlace)
            for (const QString &copy : contents(dir.filePath("out")))
                QVERIFY(before.contains(copy));
        // What was not renamed or copied says why. The other program may
        // have put one photo at two listed names while the list was made:
        // it is then listed once and the closing lines say so.
        const QRegularExpression notAdded(QStringLiteral("(\\d+) file\\(s\\) already in the list were not added again"));
        const int listedTwice = notAdded.match(run.out).captured(1).toInt();
        const int left = 2 * pairs - named - listedTwice;
        if (left > 0)
            QVERIFY2(run.out.contains(QLatin1String("Why:")), qPrintable(run.out));
    }
};

QTEST_GUILESS_MAIN(TestCliSafety)
#include "tst_cli_safety.moc"
