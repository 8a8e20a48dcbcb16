// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"
#include "platform/RuntimeError.h"
#include "support/TestPhotos.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

using namespace Main;

namespace {

// Creates or truncates path; a failed QVERIFY here returns from this helper only, marking the test
// failed while the caller carries on.
void Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Gives an empty array when the file cannot be opened, so a missing file compares equal to empty
// content.
QByteArray Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// All slots share m_dir, one temporary folder for the whole object, so each slot uses its own file
// names.
class TestFileRoutines : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString P(const QString &name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    // FileExists accepts files and folders, FolderExists only folders and IsExistingFile only
    // regular files; an empty path is false throughout.
    void existenceTests()
    {
        Write(P("a.jpg"), "x");
        QVERIFY(FileExists(P("a.jpg")));
        QVERIFY(FileExists(m_dir.path()));
        QVERIFY(!FileExists(P("missing.jpg")));
        QVERIFY(!FileExists(QString()));

        QVERIFY(FolderExists(m_dir.path()));
        QVERIFY(!FolderExists(P("a.jpg")));
        QVERIFY(!FolderExists(P("missing")));
        QVERIFY(!FolderExists(QString()));

        QVERIFY(IsExistingFile(P("a.jpg")));
        QVERIFY(!IsExistingFile(m_dir.path()));
        QVERIFY(!IsExistingFile(P("missing.jpg")));

        // A dangling link still occupies its name.
        QVERIFY(QFile::link(P("nowhere"), P("dangling")));
        // FileExists must look at the link itself, since its target does not exist.
        QVERIFY(FileExists(P("dangling")));
    }

    // A missing file reads as an empty string, a zero-length one as the text "empty file", so the
    // two stay apart; line endings come back as stored.
    void readTextFile()
    {
        QCOMPARE(ReadTextFile(P("missing.txt")), QString());
        Write(P("zero.txt"), "");
        QCOMPARE(ReadTextFile(P("zero.txt")), QStringLiteral("empty file"));
        Write(P("text.txt"), "Date/Time Original : 2019\r\n\xd0\x9c\n");
        // By default the two bytes D0 9C decode together as one Cyrillic letter (UTF-8).
        QCOMPARE(ReadTextFile(P("text.txt")), QStringLiteral("Date/Time Original : 2019\r\n\u041c\n"));
        // Under Windows-1252 each of those bytes becomes a character of its own.
        QCOMPARE(ReadTextFile(P("text.txt"), Platform::CodePage::Windows1252),
                 QStringLiteral("Date/Time Original : 2019\r\n\u00d0\u0153\n"));
    }

    // The second, shorter write must truncate the first content, and a newline is appended, so
    // "short" is stored as six bytes.
    void writeTextFile()
    {
        WriteTextFile(QStringLiteral("a much longer first content"), P("w.txt"));
        WriteTextFile(QStringLiteral("short"), P("w.txt"));
        QCOMPARE(Read(P("w.txt")), QByteArray("short\n"));
        // A missing parent folder raises RuntimeError with ErrPathNotFound instead of failing
        // silently.
        try {
            WriteTextFile(QStringLiteral("x"), P("no/such/folder/w.txt"));
            QFAIL("writing into a missing folder must raise");
        } catch (const Platform::RuntimeError &e) {
            QCOMPARE(e.Number(), int(Platform::ErrPathNotFound));
        }
    }

    // RemoveFile deletes a file whose owner may only read it, and on a missing file it does
    // nothing.
    void removeFile()
    {
        Write(P("ro.jpg"), "x");
        QVERIFY(QFile::setPermissions(P("ro.jpg"), QFileDevice::ReadOwner));
        RemoveFile(P("ro.jpg"));
        QVERIFY(!FileExists(P("ro.jpg")));
        RemoveFile(P("missing.jpg")); // nothing happens, nothing raised
    }

    // CopyFileChecked copies the content and the modification time, here compared in whole
    // seconds; the doubled slash in the destination is accepted.
    void copyFileChecked()
    {
        QVERIFY(QDir(m_dir.path()).mkpath("out"));
        Write(P("src.jpg"), "photo");
        const QDateTime taken = QDateTime::currentDateTime().addDays(-400);
        {
            QFile f(P("src.jpg"));
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(taken, QFileDevice::FileModificationTime));
        }

        QVERIFY(CopyFileChecked(P("src.jpg"), P("out//copy.jpg")));
        QCOMPARE(Read(P("out/copy.jpg")), QByteArray("photo"));
        QCOMPARE(QFileInfo(P("out/copy.jpg")).lastModified().toSecsSinceEpoch(), taken.toSecsSinceEpoch());

        // Guarded by the source and the destination's folder.
        QVERIFY(!CopyFileChecked(m_dir.path(), P("out/dir.jpg")));
        QVERIFY(!CopyFileChecked(P("src.jpg"), P("nofolder/copy.jpg")));
        QVERIFY(!CopyFileChecked(P("missing.jpg"), P("out/m.jpg")));
        QVERIFY(!CopyFileChecked(QStringLiteral("  "), P("out/m.jpg")));
        QVERIFY(!FileExists(P("out/dir.jpg")) && !FileExists(P("nofolder")) && !FileExists(P("out/m.jpg")));

        // Never replaces what is already there.
        Write(P("out/taken.jpg"), "precious");
        QVERIFY(!CopyFileChecked(P("src.jpg"), P("out/taken.jpg")));
        QCOMPARE(Read(P("out/taken.jpg")), QByteArray("precious"));
    }

    // A read-only photo's copy is read-only too (permissions are copied); it
    // must still get the photo's time. Root may write anything, so an
    // unprivileged user makes the copy.
    void copyOfReadOnlyPhotoKeepsItsTime()
    {
        FERROWYN_SKIP_UNLESS_NOBODY();
        QTemporaryDir dir;
        const QString p = dir.path() + QLatin1Char('/');
        QVERIFY(QFile::copy(QStringLiteral(FERROWYN_RENAME_HELPER), p + "helper"));
        Write(p + "ro.jpg", "photo");
        // The extra 123 ms lets the check at the end prove the time is kept to the millisecond,
        // not rounded to whole seconds.
        const QDateTime taken = QDateTime::currentDateTime().addDays(-400).addMSecs(123);
        {
            QFile f(p + "ro.jpg");
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(taken, QFileDevice::FileModificationTime));
        }
        // Only read bits remain, so the copy gets no owner write bit (checked below), yet its time
        // must still be set.
        QVERIFY(QFile::setPermissions(p + "ro.jpg", QFileDevice::ReadOwner | QFileDevice::ReadOther));
        QVERIFY(QDir().mkdir(p + "out"));
        // The folder, the output folder and the photo are handed to the unprivileged user, who
        // then owns the output folder and the copy made in it.
        QVERIFY(TestSupport::ChownToNobody({dir.path(), p + "out", p + "ro.jpg"}));

        QProcess run;
        QVERIFY(
            TestSupport::RunAsNobody(run, p + "helper", {p + "ro.jpg", p + "out/copy.jpg", QStringLiteral("copy")}));
        QVERIFY2(run.exitCode() == 0, run.readAllStandardError().constData());
        // The helper prints 1 when the operation succeeded and 0 when it did not, as the table
        // test below also relies on.
        QCOMPARE(run.readAllStandardOutput().trimmed(), QByteArray("1"));
        QCOMPARE(Read(p + "out/copy.jpg"), QByteArray("photo"));
        // Masking with WriteOwner must leave no bits.
        QCOMPARE(QFileInfo(p + "out/copy.jpg").permissions() & QFileDevice::WriteOwner, QFileDevice::Permissions());
        QCOMPARE(QFileInfo(p + "out/copy.jpg").lastModified(), QFileInfo(p + "ro.jpg").lastModified());
        QCOMPARE(QFileInfo(p + "out/copy.jpg").lastModified().toMSecsSinceEpoch(), taken.toMSecsSinceEpoch());
    }

    // Copies and renames on a file system that refuses the safe rename and
    // hard links, with a second writer racing for the target name. Nothing
    // is ever replaced, and nothing of ours stays behind.
    void unsafeFileSystem_data()
    {
        QTest::addColumn<QString>("operation"); // copy, exact (a rename)
        QTest::addColumn<QString>("noReplace"); // how renameat2 refuses, "" for not at all
        QTest::addColumn<QString>("link");      // how link refuses
        QTest::addColumn<QString>("racer");     // RACE or STEAL: another writer at the target
        QTest::addColumn<QByteArray>("target"); // what the target holds afterwards
        QTest::addColumn<bool>("sourceKept");   // the source is still at its name

        // With the shim, renameat2's no-replace form and link fail with the errno named in the
        // row; an empty cell lets the real call through.
        QTest::newRow("copy, all refused") << "copy"
                                           << "EINVAL"
                                           << "EPERM"
                                           << "" << QByteArray("photo") << true;
        // With a writer at the target the copy gives way, the writer's content stays and the
        // source is untouched.
        QTest::newRow("copy, writer truncates the claim") << "copy"
                                                          << "EINVAL"
                                                          << "EPERM"
                                                          << "RACE" << QByteArray("other writer") << true;
        QTest::newRow("copy, claim replaced") << "copy"
                                              << "ENOSYS"
                                              << "EOPNOTSUPP"
                                              << "STEAL" << QByteArray("other writer") << true;
        QTest::newRow("copy, safe rename there") << "copy"
                                                 << ""
                                                 << ""
                                                 << "" << QByteArray("photo") << true;
        // A rename that succeeds leaves the source name gone, so sourceKept is false.
        QTest::newRow("rename, links work") << "exact"
                                            << "EINVAL"
                                            << ""
                                            << "" << QByteArray("photo") << false;
        QTest::newRow("rename, links refused") << "exact"
                                               << "EOPNOTSUPP"
                                               << "EPERM"
                                               << "" << QByteArray("photo") << false;
        // With the writer there first, a rename gives up whether or not links work, and the source
        // stays.
        QTest::newRow("rename, links refused, writer first") << "exact"
                                                             << "ENOSYS"
                                                             << "EPERM"
                                                             << "RACE" << QByteArray("other writer") << true;
        QTest::newRow("rename, links work, writer first") << "exact"
                                                          << "EINVAL"
                                                          << ""
                                                          << "RACE" << QByteArray("other writer") << true;
    }

    // Only the helper runs with the shim preloaded through LD_PRELOAD, so the test's own file
    // calls see the real file system.
    void unsafeFileSystem()
    {
        QFETCH(QString, operation);
        QFETCH(QString, noReplace);
        QFETCH(QString, link);
        QFETCH(QString, racer);
        QFETCH(QByteArray, target);
        QFETCH(bool, sourceKept);

        QTemporaryDir dir;
        const QString source = dir.filePath("IMG_1.jpg");
        const QString to = dir.filePath("2020-01-02-03_04_05.jpg");
        Write(source, "photo");
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LD_PRELOAD", FERROWYN_UNSAFE_FS_SHIM);
        env.insert("FERROWYN_SHIM_NOREPLACE", noReplace);
        env.insert("FERROWYN_SHIM_LINK", link);
        if (!racer.isEmpty())
            env.insert("FERROWYN_SHIM_" + racer, to);
        run.setProcessEnvironment(env);
        run.start(FERROWYN_RENAME_HELPER, {source, to, operation});
        QVERIFY(run.waitForFinished());
        QCOMPARE(run.exitCode(), 0);
        // The helper must report success exactly when the target ends up holding the photo; "copy,
        // claim replaced" expects "other writer", so its output is 0.
        const bool done = target == "photo";
        QCOMPARE(run.readAllStandardOutput().trimmed(), done ? QByteArray("1") : QByteArray("0"));

        QCOMPARE(Read(to), target);
        QCOMPARE(FileExists(source), sourceKept);
        if (sourceKept)
            QCOMPARE(Read(source), QByteArray("photo"));
        // No temporary file, note or claim of ours.
        QStringList expected{QFileInfo(to).fileName()};
        if (sourceKept)
            expected.prepend(QFileInfo(source).fileName());
        // The expected list is sorted before comparing, since the comparison is by list order.
        expected.sort();
        QCOMPARE(TestSupport::Entries(dir.path()), expected);
    }

    // A copy killed between writing its data and finishing leaves its
    // temporary file and its claim; the next run in that folder removes
    // them, and only them.
    void killedCopyLeavesNothingAfterNextRun_data()
    {
        QTest::addColumn<QString>("noReplace");
        QTest::newRow("safe rename there") << "";
        QTest::newRow("all refused") << "EINVAL";
    }

    void killedCopyLeavesNothingAfterNextRun()
    {
        QFETCH(QString, noReplace);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("out"));
        const QString source = dir.filePath("IMG_1.jpg");
        // 4 << 20 is 4,194,304 bytes.
        Write(source, QByteArray(4 << 20, 'p'));
        Write(dir.filePath("out/keep.jpg"), "");            // an empty file of the user's
        Write(dir.filePath("out/.ferrowyn-notes"), "mine"); // a dot-file of the user's

        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LD_PRELOAD", FERROWYN_UNSAFE_FS_SHIM);
        env.insert("FERROWYN_SHIM_NOREPLACE", noReplace);
        env.insert("FERROWYN_SHIM_LINK", noReplace.isEmpty() ? QString() : QStringLiteral("EPERM"));
        // The shim kills the helper during its first copy, which is why a crash exit is expected
        // below.
        env.insert("FERROWYN_SHIM_KILL", "1");
        run.setProcessEnvironment(env);
        run.start(FERROWYN_RENAME_HELPER, {source, dir.filePath("out/copy.jpg"), "copy"});
        QVERIFY(run.waitForFinished());
        QCOMPARE(run.exitStatus(), QProcess::CrashExit);
        // Left behind: the claim at the name and the temporary file.
        QVERIFY(FileExists(dir.filePath("out/copy.jpg")));
        // Four entries: keep.jpg, .ferrowyn-notes, the claim at copy.jpg and the temporary file.
        QCOMPARE(TestSupport::Entries(dir.filePath("out")).size(), 4);

        QProcess next;
        // The leftovers mode takes the folder and a placeholder destination and prints how many
        // entries it removed: 2 here, the claim and the temporary file.
        next.start(FERROWYN_RENAME_HELPER, {dir.filePath("out"), "-", "leftovers"});
        QVERIFY(next.waitForFinished());
        QCOMPARE(next.readAllStandardOutput().trimmed(), QByteArray("2"));
        // The user's empty file and dot-file survive, so the cleanup cannot rest on a file being
        // empty or on its leading dot alone.
        QCOMPARE(TestSupport::Entries(dir.filePath("out")), (QStringList{".ferrowyn-notes", "keep.jpg"}));
        // With the claim gone the name is free again, and a fresh copy completes at full size.
        QVERIFY(CopyFileChecked(source, dir.filePath("out/copy.jpg")));
        QCOMPARE(Read(dir.filePath("out/copy.jpg")).size(), 4 << 20);
    }

    // What a killed run's cut-short copy left in the output folder is
    // removed by the next run into it before it copies, or by taking the
    // killed run back, which leaves the folder as it was.
    void killedRunIsCleanedByTheNextRunOrItsUndo_data()
    {
        QTest::addColumn<QStringList>("next");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<int>("exitCode"); // the killed run's journal ends early
        // The killed run's finished copy stays, so the next run's copy of that same photo takes
        // the name with _1, and the other photo gets its own date name.
        QTest::newRow("the next run") << QStringList{"--output", "out", "in"}
                                      << QStringList{"2019-06-15-14_03_22.jpg", "2019-06-15-14_03_22_1.jpg",
                                                     "2020-01-02-03_04_05.jpg"}
                                      << 0;
        // Undo empties the output folder but, as the killed run's journal ends early, exits with
        // 1.
        QTest::newRow("--undo") << QStringList{"--undo"} << QStringList{} << 1;
    }

    void killedRunIsCleanedByTheNextRunOrItsUndo()
    {
        QFETCH(QStringList, next);
        QFETCH(QStringList, left);
        QFETCH(int, exitCode);
        const QString exifTool = TestSupport::RealExifTool();
        if (exifTool.isEmpty())
            QSKIP("exiftool is not installed");
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("in") && QDir(dir.path()).mkdir("out"));
        QVERIFY(TestSupport::MakeDatedPhoto(dir.filePath("in/a.jpg"), "2019:06:15 14:03:22"));
        QVERIFY(TestSupport::MakeDatedPhoto(dir.filePath("in/b.jpg"), "2020:01:02 03:04:05"));
        QProcess run;
        run.setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // XDG_DATA_HOME is pointed into the temporary folder, so what the CLI keeps there stays
        // inside it and is shared by both runs.
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        // killed is a copy of env with the shim added, so only the first run is interrupted; the
        // second run gets the plain environment.
        QProcessEnvironment killed = env;
        killed.insert("LD_PRELOAD", FERROWYN_UNSAFE_FS_SHIM);
        killed.insert("FERROWYN_SHIM_KILL", "2"); // in the middle of the second copy
        run.setProcessEnvironment(killed);
        run.start(FERROWYN_CLI, {"--output", "out", "in"});
        QVERIFY(run.waitForFinished(60000));
        QCOMPARE(run.exitStatus(), QProcess::CrashExit);
        QCOMPARE(TestSupport::Entries(dir.filePath("out")).size(), 3); // a copy, a claim, a temporary file

        QProcess after;
        after.setWorkingDirectory(dir.path());
        after.setProcessEnvironment(env);
        after.start(FERROWYN_CLI, next);
        QVERIFY(after.waitForFinished(60000));
        QVERIFY2(after.exitCode() == exitCode, after.readAll().constData());
        QCOMPARE(TestSupport::Entries(dir.filePath("out")), left);
        // Neither path touches the input folder.
        QCOMPARE(TestSupport::Entries(dir.filePath("in")), QStringList({"a.jpg", "b.jpg"}));
    }

    // A FIFO or a device is never opened for reading: the copy is refused at once.
    void copyRefusesSpecialFiles_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("/dev/zero") << "/dev/zero";
        QTest::newRow("/dev/null") << "/dev/null";
    }

    void copyRefusesSpecialFiles()
    {
        QFETCH(QString, source);
        QTemporaryDir dir;
        // The FIFO is made inside the temporary folder; the device rows use their fixed paths.
        if (source == "fifo") {
            source = dir.filePath("fifo.jpg");
            QCOMPARE(::mkfifo(QFile::encodeName(source).constData(), 0600), 0);
        }
        QVERIFY(Platform::IsSpecialFile(source));
        QElapsedTimer clock;
        clock.start();
        QString reason;
        // A FIFO with no writer would block a reader and /dev/zero never ends, so answering false
        // in under 2 s shows neither was read; the refusal reason comes back through the pointer.
        QVERIFY(!CopyFileChecked(source, dir.filePath("copy.jpg"), Platform::HostSeparator(), &reason));
        QVERIFY(clock.elapsed() < 2000);
        QCOMPARE(reason, QStringLiteral("Not a regular file"));
        QVERIFY(!FileExists(dir.filePath("copy.jpg")));
        // Only the FIFO itself may remain when it lives in the folder; for a device source the
        // folder stays empty.
        QCOMPARE(TestSupport::Entries(dir.path()).size(), source.startsWith(dir.path()) ? 1 : 0);
    }

    // The mount that holds a path, from a mount table: the longest mount
    // point above it, the last of a point mounted over, names escaped as
    // the kernel writes them.
    void mountTypeOfAPath_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<bool>("windowsNames");
        QTest::newRow("root") << QByteArray("/home/me/photos") << QByteArray("ext4") << false;
        QTest::newRow("card") << QByteArray("/media/me/CARD/DCIM") << QByteArray("exfat") << true;
        QTest::newRow("card itself") << QByteArray("/media/me/CARD") << QByteArray("exfat") << true;
        // "CARDS" starts with the card's mount point yet is not under it, so a match has to end at
        // a whole path component.
        QTest::newRow("beside the card") << QByteArray("/media/me/CARDS/x") << QByteArray("ext4") << false;
        QTest::newRow("space in the point") << QByteArray("/media/me/My Disk/a") << QByteArray("fuseblk") << true;
        QTest::newRow("mounted over") << QByteArray("/mnt/share/a") << QByteArray("cifs") << true;
        QTest::newRow("phone") << QByteArray("/run/user/1000/phone/DCIM") << QByteArray("fuse.jmtpfs") << true;
        QTest::newRow("remote shell") << QByteArray("/srv/remote/x") << QByteArray("fuse.sshfs") << false;
    }

    void mountTypeOfAPath()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, type);
        QFETCH(bool, windowsNames);
        // Lines follow the kernel's mount-info layout: the type comes after the " - " field, a
        // space in a mount point is written as \040, /mnt/share is mounted twice with the later
        // cifs entry winning, and the last malformed line must be skipped without failing.
        const QByteArray table = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                                 "40 22 8:17 / /media/me/CARD rw - exfat /dev/sdb1 rw\n"
                                 "41 22 8:33 / /media/me/My\\040Disk rw - fuseblk /dev/sdc1 rw\n"
                                 "42 22 0:50 / /mnt/share rw - nfs server:/x rw\n"
                                 "43 22 0:51 / /mnt/share rw - cifs //server/x rw\n"
                                 "44 22 0:52 / /run/user/1000/phone rw - fuse.jmtpfs jmtpfs rw\n"
                                 "45 22 0:53 / /srv/remote rw shared:9 - fuse.sshfs me@host: rw\n"
                                 "broken line\n";
        QCOMPARE(Platform::MountTypeOf(table, path), type);
        // In these rows exfat, fuseblk, cifs and fuse.jmtpfs count as having Windows names, while
        // ext4 and fuse.sshfs do not.
        QCOMPARE(Platform::HasWindowsNames(type), windowsNames);
    }

    // Pause takes seconds: 0.1 must wait at least 100 ms and keep handling events, so the 10 ms
    // timer fires during the wait.
    void pauseWaitsAndKeepsEventsRunning()
    {
        bool fired = false;
        QTimer::singleShot(10, this, [&] { fired = true; });
        QElapsedTimer clock;
        clock.start();
        Pause(0.1);
        QVERIFY(clock.elapsed() >= 100);
        QVERIFY(fired);
    }
};

// QTEST_GUILESS_MAIN builds a QCoreApplication, so these tests also run without a display.
QTEST_GUILESS_MAIN(TestFileRoutines)
#include "tst_fileroutines.moc"
