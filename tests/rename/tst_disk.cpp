// SPDX-License-Identifier: GPL-3.0-or-later
// The one model of the disk: what a plan of a rename or copy says must be
// what the run then finds when it makes it, in the same situations on the
// real disk.

#include "platform/FileSystem.h"
#include "rename/Disk.h"
#include "support/TestPhotos.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>

using Rename::Disk;

namespace {

void Write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A process id that no process has now.
qint64 DeadPid()
{
    for (qint64 pid = 4000000; pid > 1000; --pid)
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            return pid;
    return 0;
}

// What a killed run left at `name` in `folder`: a claim of the name and
// the note that says whose it is.
void LeaveClaim(const QString &folder, const QString &name)
{
    const qint64 pid = DeadPid();
    QVERIFY(pid > 0);
    Write(folder + "/" + Platform::LeftoverPrefix + QString::number(pid) + "-7-" + name, "");
    Write(folder + "/" + name, QByteArray(Platform::ClaimMarker) + QByteArray::number(pid) + "-7\n");
}

// Every entry under `root` with its size, never opened (a FIFO among them).
QStringList Tree(const QString &root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        entries << QDir(root).relativeFilePath(it.filePath()) + QLatin1Char(' ')
                       + QString::number(it.fileInfo().isSymLink() ? -1 : it.fileInfo().size());
    }
    entries.sort();
    return entries;
}

// One operation and what became of it, paths relative to the folder.
struct Answer {
    bool made = false;
    QString path;
    QString why;

    bool operator==(const Answer &) const = default;
};

char *toString(const Answer &answer)
{
    return qstrdup(QStringLiteral("made %1, path \"%2\", why \"%3\"")
                       .arg(answer.made)
                       .arg(answer.path, answer.why)
                       .toUtf8()
                       .constData());
}

} // namespace

class TestDisk : public QObject {
    Q_OBJECT

    // Sets up the situation named by `situation` in `dir` and carries out
    // `operation` there on `disk`.
    static Answer Carry(Disk &disk, const QString &dir, const QString &operation)
    {
        const QString in = dir + "/in/", out = dir + "/out/";
        auto relative = [&](const QString &path) { return QDir(dir).relativeFilePath(path); };
        Answer answer;
        if (operation == "rename" || operation == "rename into a folder") {
            const QString target = operation == "rename" ? in + "2019.jpg" : in + "2019/06.jpg";
            if (operation != "rename" && !disk.MakeFolders(in, {"2019"}, nullptr))
                return {false, QString(), disk.TakeFailure()};
            const std::optional<QString> made = disk.Rename(in + "a.jpg", target);
            answer = {made.has_value(), made ? relative(*made) : QString(), disk.TakeFailure()};
        } else if (operation == "copy") {
            answer.made = disk.Copy(in + "a.jpg", out + "2019.jpg");
            answer.path = answer.made ? QStringLiteral("out/2019.jpg") : QString();
            answer.why = disk.TakeFailure();
        } else if (operation == "folders") {
            QStringList made;
            answer.made = disk.MakeFolders(out, {"2019", "06"}, &made);
            for (const QString &folder : made)
                answer.path += relative(folder) + QLatin1Char(' ');
            answer.why = disk.TakeFailure();
        }
        return answer;
    }

    static void Situation(const QString &dir, const QString &situation)
    {
        QVERIFY(QDir(dir).mkpath("in") && QDir(dir).mkpath("out"));
        if (situation == "hidden photo")
            Write(dir + "/in/.a.jpg", "photo");
        if (situation == "folder named like a photo")
            QVERIFY(QDir(dir).mkpath("in/a.jpg"));
        if (situation != "hidden photo" && situation != "folder named like a photo" && situation != "no photo")
            Write(dir + "/in/a.jpg", "photo");
        if (situation == "name taken") {
            QVERIFY(QDir(dir).mkpath("in/2019"));
            Write(dir + "/in/2019.jpg", "another");
            Write(dir + "/in/2019/06.jpg", "another");
            Write(dir + "/out/2019.jpg", "another");
        }
        if (situation == "name taken twice") {
            Write(dir + "/in/2019.jpg", "another");
            Write(dir + "/in/20191.jpg", "another");
        }
        if (situation == "name claimed by a killed run") {
            LeaveClaim(dir + "/in", "2019.jpg");
            LeaveClaim(dir + "/out", "2019.jpg");
        }
        if (situation == "dangling link at the name") {
            QVERIFY(QFile::link(dir + "/nowhere", dir + "/in/2019.jpg"));
            QVERIFY(QFile::link(dir + "/nowhere", dir + "/out/2019.jpg"));
        }
        if (situation == "file in the folder's way")
            Write(dir + "/out/2019", "a file");
        if (situation == "FIFO") {
            QFile::remove(dir + "/in/a.jpg");
            QCOMPARE(::mkfifo(QFile::encodeName(dir + "/in/a.jpg").constData(), 0600), 0);
        }
    }

private Q_SLOTS:
    // The plan's answer and the disk's, in each situation: the same new
    // name, the same refusal, the same reason.
    void planForeseesTheDisk_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("operation");
        const QStringList situations{"free name",
                                     "name taken",
                                     "name taken twice",
                                     "name claimed by a killed run",
                                     "hidden photo",
                                     "folder named like a photo",
                                     "no photo",
                                     "dangling link at the name",
                                     "file in the folder's way",
                                     "FIFO"};
        for (const QString &situation : situations)
            for (const char *operation : {"rename", "rename into a folder", "copy", "folders"})
                QTest::addRow("%s, %s", qPrintable(situation), operation) << situation << QString(operation);
    }

    void planForeseesTheDisk()
    {
        QFETCH(QString, situation);
        QFETCH(QString, operation);
        QTemporaryDir dir;
        Situation(dir.path(), situation);
        const QStringList before = Tree(dir.path());

        Disk plan(Disk::Mode::Plan);
        const Answer planned = Carry(plan, dir.path(), operation);
        QCOMPARE(Tree(dir.path()), before); // a plan touches nothing

        Disk disk(Disk::Mode::Act);
        const Answer made = Carry(disk, dir.path(), operation);
        QCOMPARE(planned, made);
    }

    // A drive of Windows names (FAT, exFAT, NTFS, SMB) refuses some names:
    // the plan foresees it with the disk's reason, and the run makes
    // nothing, not even the outer folders of a folder step it refuses.
    void namesTheDriveCannotHold_data()
    {
        QTest::addColumn<bool>("windowsNames");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("why");
        const QString colon = QStringLiteral("The drive does not allow \":\" in a name");
        QTest::newRow("colon, Windows names") << true << "14:03:22.jpg" << colon;
        QTest::newRow("colon elsewhere") << false << "14:03:22.jpg" << QString();
        QTest::newRow("pipe") << true << "a|b.jpg" << "The drive does not allow \"|\" in a name";
        QTest::newRow("escape character") << true << "a\x1b[31m.jpg"
                                          << "The drive does not allow control characters in a name";
        QTest::newRow("trailing dot") << true << "2019." << "The drive does not allow a name that ends in a dot or a space";
        QTest::newRow("trailing space") << true << "2019 " << "The drive does not allow a name that ends in a dot or a space";
        QTest::newRow("255 units") << true << QString(251, QChar('a')) + ".jpg" << QString();
        QTest::newRow("256 units") << true << QString(252, QChar(0xe9)) + ".jpg" << "Name too long for the drive";
        QTest::newRow("256 bytes") << false << QString(252, 'a') + ".jpg" << "Name too long for the drive";
        QTest::newRow("non-UTF-8 bytes") << true << QFile::decodeName("\xff\xfe.jpg") << QString();
    }

    void namesTheDriveCannotHold()
    {
        QFETCH(bool, windowsNames);
        QFETCH(QString, name);
        QFETCH(QString, why);
        Platform::NameRules rules;
        rules.windowsNames = windowsNames;
        rules.maxUnits = windowsNames ? 255 : -1;
        rules.maxBytes = windowsNames ? 1530 : 255;
        QTemporaryDir dir;
        Situation(dir.path(), "free name");
        const QString in = dir.filePath("in/"), out = dir.filePath("out/");
        for (Disk::Mode mode : {Disk::Mode::Plan, Disk::Mode::Act}) {
            Disk disk(mode);
            disk.SetNameRulesProbe([rules](const QString &) { return rules; });
            QStringList made;
            const bool folders = disk.MakeFolders(out, {"2019", name}, &made);
            QCOMPARE(disk.TakeFailure(), why);
            QCOMPARE(folders, why.isEmpty());
            QCOMPARE(made.size(), why.isEmpty() ? 2 : 0);
            QCOMPARE(disk.Copy(in + "a.jpg", out + name), why.isEmpty());
            QCOMPARE(disk.TakeFailure(), why);
            QCOMPARE(disk.Rename(in + "a.jpg", in + name).has_value(), why.isEmpty());
            QCOMPARE(disk.TakeFailure(), why);
            if (mode == Disk::Mode::Act)
                break;
            QVERIFY(!QFileInfo::exists(out + "2019")); // a plan touches nothing
        }
        QCOMPARE(QFileInfo::exists(in + "a.jpg"), !why.isEmpty());
        QCOMPARE(QFileInfo::exists(out + "2019"), why.isEmpty());
    }

    // After a planned step the plan holds the disk as the run will leave it:
    // the new name is taken, holding the photo; the old one is free.
    void planKeepsWhatItPlanned()
    {
        QTemporaryDir dir;
        Situation(dir.path(), "free name");
        const QString photo = dir.filePath("in/a.jpg"), renamed = dir.filePath("in/2019.jpg");
        Disk plan(Disk::Mode::Plan);
        QCOMPARE(plan.Rename(photo, renamed), std::optional<QString>(renamed));
        QVERIFY(plan.Taken(renamed));
        QVERIFY(!plan.Taken(photo));
        QCOMPARE(plan.Origin(renamed), photo);
        QCOMPARE(plan.Identity(renamed), Platform::IdentityOf(photo));
        QVERIFY(!plan.Identity(photo).exists);
        // A second photo of that second gets the next number, as on the disk.
        Write(dir.filePath("in/b.jpg"), "photo");
        QCOMPARE(plan.Rename(dir.filePath("in/b.jpg"), renamed), std::optional<QString>(dir.filePath("in/20191.jpg")));
        QVERIFY(QFile::exists(photo) && !QFile::exists(renamed));
    }

    // On a file system that ignores case, "A.JPG" and "a.jpg" are one name:
    // the plan must see it so, as the disk will in the run.
    void planFoldsCaseWhereTheFolderDoes_data()
    {
        QTest::addColumn<bool>("insensitive");
        QTest::newRow("case-insensitive") << true;
        QTest::newRow("case-sensitive") << false;
    }

    void planFoldsCaseWhereTheFolderDoes()
    {
        QFETCH(bool, insensitive);
        QTemporaryDir dir;
        Write(dir.filePath("a.JPG"), "a");
        Write(dir.filePath("b.jpg"), "b");
        QVERIFY(!Platform::IsCaseInsensitiveFolder(dir.path())); // the test's own disk tells case apart
        Disk plan(Disk::Mode::Plan);
        plan.SetCaseProbe([insensitive](const QString &) { return insensitive; });
        QCOMPARE(plan.Rename(dir.filePath("a.JPG"), dir.filePath("2020.JPG")), dir.filePath("2020.JPG"));
        QCOMPARE(plan.Taken(dir.filePath("2020.jpg")), insensitive);
        QCOMPARE(plan.Taken(dir.filePath("A.jpg")), false);
        // The next photo of that second gets the next number only where the
        // names are one.
        QCOMPARE(plan.Rename(dir.filePath("b.jpg"), dir.filePath("2020.jpg")),
                 dir.filePath(insensitive ? "20201.jpg" : "2020.jpg"));
    }

    // A folder the run may not write in: the plan says so with the reason the
    // disk gives when the run tries. Root may write anywhere: as root the
    // test runs again as nobody.
    void planForeseesAFolderItMayNotWriteIn()
    {
        FERROWYN_AS_NOBODY_WHEN_ROOT();
        for (const QString operation : {"rename", "copy", "folders"}) {
            QTemporaryDir dir;
            Situation(dir.path(), "free name");
            const QString locked = operation == "rename" ? "in" : "out";
            QVERIFY(QFile::setPermissions(dir.filePath(locked), QFile::ReadOwner | QFile::ExeOwner));
            Disk plan(Disk::Mode::Plan);
            const Answer planned = Carry(plan, dir.path(), operation);
            Disk disk(Disk::Mode::Act);
            const Answer made = Carry(disk, dir.path(), operation);
            QVERIFY(
                QFile::setPermissions(dir.filePath(locked), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            QVERIFY2(!made.made, qPrintable(operation));
            QVERIFY2(planned == made, qPrintable(operation));
            // A copy names the step that failed: its temporary file.
            if (operation == "copy")
                QCOMPARE(made.why,
                         Platform::CopyStepReason(Platform::CopyStep::Temporary, QStringLiteral("Permission denied")));
        }
    }
};

QTEST_GUILESS_MAIN(TestDisk)
#include "tst_disk.moc"
