// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Dialogs.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"
#include "platform/ProgressBar.h"
#include "rename/RenameRun.h"
#include "rename/journal/Journal.h"
#include "rename/journal/Undo.h"
#include "support/TestPhotos.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>

using namespace Rename;
using TestSupport::Entries;

namespace {

// Name -> SHA-256 of the content, for every file of a folder.
QMap<QString, QByteArray> Hashes(const QString &folder)
{
    QMap<QString, QByteArray> hashes;
    for (const QString &name : Entries(folder)) {
        QFile file(QDir(folder).filePath(name));
        if (file.open(QIODevice::ReadOnly))
            hashes[name] = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
    }
    return hashes;
}

bool WriteRaw(const QByteArray &path, const QByteArray &content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, content.constData(), static_cast<size_t>(content.size())) == content.size();
    ::close(fd);
    return ok;
}

bool Write(const QString &path, const QByteArray &content) { return WriteRaw(QFile::encodeName(path), content); }

bool Exists(const QByteArray &path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0;
}

int Mode(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

QList<QByteArray> Lines(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = in.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList Reasons(const UndoResult &result)
{
    QStringList reasons;
    for (const UndoItem &item : result.notUndone)
        reasons << item.reason;
    return reasons;
}

bool WriteLines(const QString &file, const QList<QByteArray> &lines)
{
    QFile out(file);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(lines.join('\n') + '\n') >= 0;
}

// Mounts a second view of the folder `shown` at `at`: "bind" (the same
// device and inode numbers) or "overlay" (another device; its changes go to
// `scratch`). Empty when mounted; else why not.
QString MountView(const QString &kind, const QString &shown, const QString &at, const QString &scratch)
{
    QStringList args;
    if (kind == "bind") {
        args = {"--bind", shown, at};
    } else {
        if (!QDir().mkpath(scratch + "/upper") || !QDir().mkpath(scratch + "/work"))
            return "cannot make the overlay's folders";
        args = {"-t",
                "overlay",
                "overlay",
                "-o",
                QStringLiteral("lowerdir=%1,upperdir=%2/upper,workdir=%2/work").arg(shown, scratch),
                at};
    }
    QProcess mount;
    mount.start("mount", args);
    if (!mount.waitForFinished(20000) || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0)
        return QString::fromLocal8Bit(mount.readAllStandardError()).trimmed() + mount.errorString();
    return {};
}

// A bar that lets a test act when a caption shows.
class HookBar : public Platform::MemoryProgressBar {
public:
    std::function<void(const QString &)> onCaption;
    void SetText(const QString &text) override
    {
        MemoryProgressBar::SetText(text);
        if (onCaption)
            onCaption(text);
    }
};

} // namespace

class TestJournal : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_photos, m_out, m_journals;

    QString Photo(const QString &name) const { return m_photos + QLatin1Char('/') + name; }
    QString Out(const QString &name) const { return m_out + QLatin1Char('/') + name; }

    // Renames and records, as the run does.
    void Rename(RunJournal &journal, const QString &from, const QString &to)
    {
        Platform::RenameNoReplace(from, to);
        QVERIFY2(journal.RecordRename(from, to), qPrintable(journal.ErrorString()));
    }
    void Copy(RunJournal &journal, const QString &from, const QString &to)
    {
        const int line = journal.RecordCopyAhead(from, to);
        QVERIFY2(line > 0, qPrintable(journal.ErrorString()));
        QVERIFY(Main::CopyFileChecked(from, to));
        QVERIFY2(journal.RecordCopyMade(line, to), qPrintable(journal.ErrorString()));
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_photos = m_dir->filePath(QStringLiteral("photos"));
        m_out = m_dir->filePath(QStringLiteral("out"));
        m_journals = m_dir->filePath(QStringLiteral("data/journal"));
        QVERIFY(QDir().mkpath(m_photos));
        QVERIFY(QDir().mkpath(m_out));
    }

    void journalFileOnlyForRunsThatChangeSomething()
    {
        {
            RunJournal journal(m_journals);
            QVERIFY(journal.FilePath().isEmpty());
        }
        QVERIFY(!QFileInfo::exists(m_journals)); // not even the folder
        {
            RunJournal journal(m_journals);
            QVERIFY(journal.Prepare());
            QVERIFY(QFileInfo::exists(journal.FilePath()));
        }
        QCOMPARE(Entries(m_journals), QStringList()); // prepared, nothing recorded: removed

        // Renames and a folder written ahead, none made (the drive refused
        // them): nothing to take back, no journal.
        QVERIFY(Write(Photo("a.jpg"), "a"));
        {
            JournalRecorder recorder(m_journals);
            recorder.PlannedRenames({{Photo("a.jpg"), Photo("1.jpg")}}, 0);
            QVERIFY(recorder.Journal().RecordFolderAhead(m_out + QStringLiteral("/2019")));
            QVERIFY(QFileInfo::exists(recorder.Journal().FilePath()));
        }
        QCOMPARE(Entries(m_journals), QStringList());
        // One of them made: kept.
        {
            JournalRecorder recorder(m_journals);
            recorder.PlannedRenames({{Photo("a.jpg"), Photo("1.jpg")}}, 0);
            recorder.BeforeAction();
            Platform::RenameNoReplace(Photo("a.jpg"), Photo("1.jpg"));
            recorder.RenamedAsPlanned(0, Photo("a.jpg"), Photo("1.jpg"));
        }
        QCOMPARE(Entries(m_journals).size(), 1);

        // The default folder follows the user's data folder.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("xdg"))));
        QCOMPARE(DefaultJournalFolder(), m_dir->filePath(QStringLiteral("xdg/Quenwick/Ferrowyn/journal")));
        qunsetenv("XDG_DATA_HOME");
    }

    void runThenUndoRestoresEveryNameAndLeavesNoCopy()
    {
        for (const QString &name : {QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")})
            QVERIFY(TestSupport::MakeDatedPhoto(Photo(name), QStringLiteral("2019:06:15 14:03:22")));
        const auto before = Hashes(m_photos);

        QString firstFile, secondFile;
        {
            RunJournal journal(m_journals);
            Rename(journal, Photo("a.jpg"), Photo("2019-06-15-14_03_22.jpg"));
            Rename(journal, Photo("b.jpg"), Photo("2019-06-15-14_03_22_1.jpg"));
            QCOMPARE(journal.Count(), 2);
            QVERIFY(journal.RecordEnd(RunEnding::Finished, 2));
            firstFile = journal.FilePath();
        }
        {
            RunJournal journal(m_journals);
            Copy(journal, Photo("c.jpg"), Out("2019-06-15-14_03_22.jpg"));
            Copy(journal, Photo("2019-06-15-14_03_22.jpg"), Out("2019-06-15-14_03_22_1.jpg"));
            QVERIFY(journal.RecordEnd(RunEnding::Finished, 2));
            secondFile = journal.FilePath();
        }
        // Owner-only, names that sort by time.
        QCOMPARE(Mode(m_journals), 0700);
        QCOMPARE(Mode(firstFile), 0600);
        QVERIFY(QFileInfo(firstFile).fileName().contains(
            QRegularExpression(QStringLiteral("^\\d{8}-\\d{6}-\\d{3}-\\d{2}\\.journal$"))));
        QCOMPARE(LatestJournal(m_journals), secondFile);
        // A crash before the first action leaves a journal holding only its
        // header: it is not the latest run.
        QVERIFY(
            Write(m_journals + "/99991231-235959-999-00.journal", "ferrowyn-journal\t1\t9999-12-31T23:59:59.999Z\n"));
        QCOMPARE(LatestJournal(m_journals), secondFile);
        QVERIFY(QFile::remove(m_journals + "/99991231-235959-999-00.journal"));
        QCOMPARE(Lines(firstFile).size(), 4); // header, one line per rename, end

        const QList<RunSummary> runs = ListRuns(m_journals);
        QCOMPARE(runs.size(), 2);
        QCOMPARE(runs[0].file, secondFile);
        QCOMPARE(runs[0].copies, 2);
        QCOMPARE(runs[1].renames, 2);
        QVERIFY(runs[1].started.isValid() && runs[1].started <= runs[0].started);

        // Newest run first, as a user would take them back.
        for (const QString &file : {secondFile, firstFile}) {
            const UndoResult result = UndoRun(file, m_journals);
            QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
            QVERIFY2(result.allUndone, qPrintable(Reasons(result).join(QLatin1Char('\n'))));
            QCOMPARE(result.undone.size(), 2);
        }
        QCOMPARE(Hashes(m_photos), before);
        QCOMPARE(Entries(m_out), QStringList());

        // Taken back once only.
        const UndoResult again = UndoRun(firstFile, m_journals);
        QVERIFY(again.error.contains(QStringLiteral("already been undone")));
        QVERIFY(again.undone.isEmpty());
        QVERIFY(ListRuns(m_journals)[1].undone);
        QCOMPARE(Hashes(m_photos), before);
    }

    // An undo is told how far it is before each action and can be stopped
    // between two: what is back stays so, and the next undo takes back the
    // rest, the folders the run made last.
    void undoStopsBetweenTwoActions()
    {
        for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
            QVERIFY(Write(Photo(name), name));
        const auto before = Hashes(m_photos);
        QVERIFY(QDir().mkpath(Photo("2019")));
        QString file;
        {
            RunJournal journal(m_journals);
            QVERIFY(journal.RecordFolder(Photo("2019")));
            Rename(journal, Photo("a.jpg"), Photo("2019/1.jpg"));
            Rename(journal, Photo("b.jpg"), Photo("2019/2.jpg"));
            Rename(journal, Photo("c.jpg"), Photo("2019/3.jpg"));
            QVERIFY(journal.RecordEnd(RunEnding::Finished, 3));
            file = journal.FilePath();
        }
        QList<QPair<int, int>> told;
        UndoResult result = UndoRun(file, m_journals, [&](int tried, int total) {
            told.append({tried, total});
            return tried < 2;
        });
        QVERIFY(result.error.isEmpty());
        QCOMPARE(told, (QList<QPair<int, int>>{{0, 3}, {1, 3}, {2, 3}}));
        QVERIFY(result.stopped && !result.allUndone);
        QCOMPARE(result.notReached, 1);
        QCOMPARE(result.undone.size(), 2); // newest first: c and b
        QCOMPARE(Entries(Photo("2019")), QStringList{"1.jpg"});
        QVERIFY(result.foldersRemoved.isEmpty());
        QVERIFY(!ListRuns(m_journals)[0].undone);
        QCOMPARE(LatestJournal(m_journals), file);

        told.clear();
        result = UndoRun(file, m_journals, [&](int tried, int total) {
            told.append({tried, total});
            return true;
        });
        QCOMPARE(told, (QList<QPair<int, int>>{{0, 1}}));
        QVERIFY(result.allUndone && !result.stopped);
        QCOMPARE(result.foldersRemoved.size(), 1);
        QCOMPARE(Hashes(m_photos), before);
    }

    void undoSkipsARenameWhoseOldNameIsTaken()
    {
        QVERIFY(Write(Photo("a.jpg"), "photo a"));
        QVERIFY(Write(Photo("c.jpg"), "photo c"));
        QString file;
        {
            RunJournal journal(m_journals);
            Rename(journal, Photo("a.jpg"), Photo("b.jpg"));
            Rename(journal, Photo("c.jpg"), Photo("d.jpg"));
            QVERIFY(journal.RecordEnd(RunEnding::Finished, 2));
            file = journal.FilePath();
        }
        QVERIFY(Write(Photo("a.jpg"), "a new photo by the user"));

        UndoResult result = UndoRun(file, m_journals);
        QVERIFY(!result.allUndone);
        QCOMPARE(result.undone.size(), 1);
        QCOMPARE(result.undone[0].OldPath(), Photo("c.jpg"));
        QCOMPARE(result.notUndone.size(), 1);
        QCOMPARE(result.notUndone[0].NewPath(), Photo("b.jpg"));
        QVERIFY(result.notUndone[0].reason.contains(QStringLiteral("taken")));
        const auto hashes = Hashes(m_photos);
        QCOMPARE(hashes.keys(), QStringList({"a.jpg", "b.jpg", "c.jpg"}));
        QCOMPARE(hashes["a.jpg"],
                 QCryptographicHash::hash("a new photo by the user", QCryptographicHash::Sha256).toHex());

        // Once the name is free, undo again takes back what is left, and only that.
        QVERIFY(QFile::rename(Photo("a.jpg"), Out("kept.jpg")));
        result = UndoRun(file, m_journals);
        QVERIFY(result.allUndone);
        QCOMPARE(result.undone.size(), 1);
        QCOMPARE(result.undone[0].OldPath(), Photo("a.jpg"));
        QCOMPARE(Entries(m_photos), QStringList({"a.jpg", "c.jpg"}));
    }

    void undoKeepsACopy_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("reason");
        QTest::newRow("the user edited the copy") << "edit copy"
                                                  << "has changed";
        QTest::newRow("the copy was rewritten with the same size") << "rewrite copy"
                                                                   << "has changed";
        QTest::newRow("the original was deleted") << "delete original"
                                                  << "is gone";
        QTest::newRow("the original was edited") << "edit original"
                                                 << "differs";
    }

    void undoKeepsACopy()
    {
        QFETCH(QString, change);
        QFETCH(QString, reason);
        QVERIFY(Write(Photo("x.jpg"), "photo x"));
        QVERIFY(Write(Photo("y.jpg"), "photo y"));
        QString file;
        {
            RunJournal journal(m_journals);
            Copy(journal, Photo("x.jpg"), Out("x1.jpg"));
            Copy(journal, Photo("y.jpg"), Out("y1.jpg"));
            file = journal.FilePath();
        }
        auto append = [](const QString &path) {
            QFile f(path);
            return f.open(QIODevice::Append) && f.write("!") == 1;
        };
        if (change == "edit copy")
            QVERIFY(append(Out("x1.jpg")));
        if (change == "rewrite copy") {
            QVERIFY(QFile::remove(Out("x1.jpg")));
            QVERIFY(Write(Out("x1.jpg"), "PHOTO X"));
        }
        if (change == "delete original")
            QVERIFY(QFile::remove(Photo("x.jpg")));
        if (change == "edit original")
            QVERIFY(append(Photo("x.jpg")));
        const auto kept = Hashes(m_out)["x1.jpg"];

        const UndoResult result = UndoRun(file, m_journals);
        QVERIFY(!result.allUndone);
        QCOMPARE(result.notUndone.size(), 1);
        QCOMPARE(result.notUndone[0].NewPath(), Out("x1.jpg"));
        QVERIFY2(result.notUndone[0].reason.contains(reason), qPrintable(result.notUndone[0].reason));
        QCOMPARE(result.undone.size(), 1);
        QCOMPARE(Hashes(m_out), (QMap<QString, QByteArray>{{"x1.jpg", kept}}));
    }

    // As after a power loss, or a journal cut by hand: its last lines are
    // gone, the end line with them. The undo takes back what the journal
    // still records and never says the run is undone; the cut-off line
    // stays, passed over by a skip line, and the journal reads whole again.
    void cutOffJournalIsUndoneAsFarAsItGoes()
    {
        QString file;
        {
            RunJournal journal(m_journals);
            for (int i = 1; i <= 5; ++i) {
                QVERIFY(Write(Photo(QStringLiteral("p%1.jpg").arg(i)), QByteArray::number(i)));
                Rename(journal, Photo(QStringLiteral("p%1.jpg").arg(i)), Photo(QStringLiteral("n%1.jpg").arg(i)));
            }
            QVERIFY(journal.RecordEnd(RunEnding::Finished, 5));
            file = journal.FilePath();
        }
        // The header and three actions, then half a line.
        const QList<QByteArray> lines = Lines(file);
        QCOMPARE(lines.size(), 7);
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(lines.mid(0, 4).join('\n') + '\n' + lines[4].left(lines[4].size() / 2));
        out.close();
        QCOMPARE(ListRuns(m_journals).value(0).ending, JournalEnding::Interrupted);

        UndoResult result = UndoRun(file, m_journals);
        QVERIFY2(result.notUndone.isEmpty(), qPrintable(Reasons(result).join(QLatin1Char('\n'))));
        QVERIFY(result.endsEarly && !result.allUndone);
        QCOMPARE(result.undone.size(), 3);
        QCOMPARE(result.undone[0].OldPath(), Photo("p3.jpg")); // newest first
        QVERIFY(result.notes.join(QLatin1Char(' ')).contains(QStringLiteral("cut-off")));
        QCOMPARE(Entries(m_photos), QStringList({"n4.jpg", "n5.jpg", "p1.jpg", "p2.jpg", "p3.jpg"}));
        const JournalContents after = ReadJournal(file, m_journals);
        QCOMPARE(after.check, JournalCheck::Passed);
        QVERIFY(after.damagedLines.isEmpty() && !after.cutOff && after.runUndone && after.endsEarly);
        QCOMPARE(after.undoneLines.size(), 3);
        QVERIFY(Lines(file).value(5).startsWith("skip\t5\t5\t"));
        result = UndoRun(file, m_journals);
        QVERIFY2(result.error.contains("already been undone as far as its journal goes"), qPrintable(result.error));
    }

    void hostileNamesRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("oldName");
        QTest::addColumn<QByteArray>("newName");
        QTest::newRow("newline") << QByteArray("a\nb.jpg") << QByteArray("new\n.jpg");
        QTest::newRow("tab and carriage return") << QByteArray("a\tb\r.jpg") << QByteArray("\t.jpg");
        QTest::newRow("byte 0xFF, not UTF-8") << QByteArray("a\xff.jpg") << QByteArray("\xfe\xff.jpg");
        QTest::newRow("dot-dot") << QByteArray("..") << QByteArray("...jpg");
        QTest::newRow("leading dash") << QByteArray("-rf.jpg") << QByteArray("--undo");
        QTest::newRow("percent and space") << QByteArray("100%41 %.jpg") << QByteArray("%0A.jpg");
        QTest::newRow("escape and UTF-8") << QByteArray("\x1b[31m\xc3\xa9.jpg") << QByteArray("\xe2\x80\xae.jpg");
    }

    void hostileNamesRoundTrip()
    {
        QFETCH(QByteArray, oldName);
        QFETCH(QByteArray, newName);
        const QByteArray folder = QFile::encodeName(m_photos) + '/';
        // ".." cannot be a file name: it stands in a path that reaches back up.
        const QByteArray oldPath = oldName == ".." ? folder + "sub/../dots..jpg" : folder + oldName;
        QVERIFY(QDir().mkpath(m_photos + QStringLiteral("/sub")));
        QVERIFY(WriteRaw(oldPath, "content"));

        QString file;
        {
            RunJournal journal(m_journals);
            Platform::RenameNoReplace(oldPath, folder + newName);
            QVERIFY(journal.RecordRename(oldPath, folder + newName));
            QVERIFY(journal.RecordEnd(RunEnding::Finished, 1));
            file = journal.FilePath();
        }
        QCOMPARE(Lines(file).size(), 3); // no name breaks a line
        const JournalContents journal = ReadJournal(file, m_journals);
        QVERIFY(journal.damagedLines.isEmpty());
        QCOMPARE(journal.entries.size(), 1);
        // Recorded through the real folders, without the ".." step.
        QCOMPARE(journal.entries[0].oldPath, oldName == ".." ? folder + "dots..jpg" : oldPath);
        QCOMPARE(journal.entries[0].newPath, folder + newName);

        const UndoResult result = UndoRun(file, m_journals);
        QVERIFY2(result.allUndone, qPrintable(Reasons(result).join(QLatin1Char('\n'))));
        QVERIFY(Exists(oldPath));
        QVERIFY(!Exists(folder + newName));
        ::unlink(oldPath.constData()); // QTemporaryDir cannot see a name that is not UTF-8
    }

    void damagedLinesAreSkipped_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("percent at the end") << QByteArray("rename\t/p/a%\t/p/b\t1\t2\t3\t4");
        QTest::newRow("percent, one digit") << QByteArray("rename\t/p/a%4\t/p/b\t1\t2\t3\t4");
        QTest::newRow("percent, not hex") << QByteArray("rename\t/p/a%zz\t/p/b\t1\t2\t3\t4");
        QTest::newRow("raw space") << QByteArray("rename\t/p/a b\t/p/b\t1\t2\t3\t4");
        QTest::newRow("raw byte 0xFF") << QByteArray("rename\t/p/a\xff\t/p/b\t1\t2\t3\t4");
        QTest::newRow("escape sequence") << QByteArray("copy\t/p/\x1b[2J\t/p/b\t1\t2\t3\t4");
        QTest::newRow("field missing") << QByteArray("copy\t/p/a\t/p/b\t1\t2\t3");
        QTest::newRow("field too many") << QByteArray("copy\t/p/a\t/p/b\t1\t2\t3\t4\t5");
        QTest::newRow("empty path") << QByteArray("rename\t\t/p/b\t1\t2\t3\t4");
        QTest::newRow("huge size") << QByteArray("rename\t/p/a\t/p/b\t99999999999999999999999\t2\t3\t4");
        QTest::newRow("negative inode") << QByteArray("rename\t/p/a\t/p/b\t1\t2\t3\t-4");
        QTest::newRow("undone names no action") << QByteArray("undone\t1\t2026-01-01T00:00:00Z");
        QTest::newRow("undone names a later line") << QByteArray("undone\t4\t2026-01-01T00:00:00Z");
        QTest::newRow("unknown word") << QByteArray("delete\t/p/a");
        QTest::newRow("relative path") << QByteArray("rename\tp/a\t/p/b\t1\t2\t3\t4");
        QTest::newRow("dot-dot step") << QByteArray("copy\t/p/a\t/p/../etc/b\t1\t2\t3\t4");
        QTest::newRow("dot step") << QByteArray("rename\t/p/./a\t/p/b\t1\t2\t3\t4");
        QTest::newRow("hash not hex") << QByteArray("copy\t/p/a\t/p/b\t1\t2\t3\t4\t") + QByteArray(64, 'z');
        QTest::newRow("folder, relative") << QByteArray("folder\tp/2019\t3\t4");
        QTest::newRow("end, unknown way") << QByteArray("end\tcrashed\t1\t2026-01-01T00:00:00Z");
        QTest::newRow("made names a plain rename") << QByteArray("made\t2");
        QTest::newRow("zeros, as after a power loss") << QByteArray(64, '\0');
        QTest::newRow("empty line") << QByteArray();
    }

    void damagedLinesAreSkipped()
    {
        QFETCH(QByteArray, line);
        const QByteArray good = "rename\t/p/a.jpg\t/p/b.jpg\t5\t6\t7\t8\n";
        const JournalContents journal = ParseJournal("ferrowyn-journal\t1\t2026-12-13T02:15:13.123Z\n" + good + line
                                                     + '\n' + good);
        QVERIFY(journal.valid);
        QCOMPARE(journal.started, QDateTime(QDate(2026, 12, 13), QTime(2, 15, 13, 123), Qt::UTC));
        QCOMPARE(journal.entries.size(), 2);
        QCOMPARE(journal.entries[1].line, 4);
        QCOMPARE(journal.entries[1].newPath, QByteArray("/p/b.jpg"));
        QCOMPARE(journal.damagedLines, QStringList{"line 3"});
        QVERIFY(journal.undoneLines.isEmpty() && !journal.runUndone && !journal.cutOff);
    }

    // A journal of an earlier version has no tags: a line that cannot be
    // read is passed over and named, and the run is not marked undone.
    void undoSaysWhichLinesItCouldNotRead()
    {
        QVERIFY(Write(Photo("a.jpg"), "a"));
        QVERIFY(Write(Photo("c.jpg"), "c"));
        Platform::RenameNoReplace(Photo("a.jpg"), Photo("b.jpg"));
        Platform::RenameNoReplace(Photo("c.jpg"), Photo("d.jpg"));
        const QString file = m_journals + "/20240506-070809-000-00.journal";
        QVERIFY(TestSupport::WriteEarlierJournal(
            file, {TestSupport::EarlierJournalLine("rename", Photo("a.jpg"), Photo("b.jpg")), "rename\t%zz",
                   TestSupport::EarlierJournalLine("rename", Photo("c.jpg"), Photo("d.jpg"))}));
        const UndoResult result = UndoRun(file, m_journals);
        QCOMPARE(result.undone.size(), 2);
        QVERIFY(!result.allUndone); // what the damaged line held may still be out there
        QVERIFY(result.notes.join(QLatin1Char(' ')).contains(QStringLiteral("line 3")));
        QVERIFY(!ReadJournal(file, m_journals).runUndone);
        QCOMPARE(Entries(m_photos), QStringList({"a.jpg", "c.jpg"}));
    }

    void undoRefusesAndTouchesNothing()
    {
        QVERIFY(Write(Photo("a.jpg"), "a"));
        RunJournal running(m_journals);
        Rename(running, Photo("a.jpg"), Photo("b.jpg"));
        // A run still going holds its journal.
        UndoResult result = UndoRun(running.FilePath(), m_journals);
        QVERIFY(result.error.contains(QStringLiteral("still going on")));
        QVERIFY(result.undone.isEmpty() && !result.allUndone);
        QCOMPARE(Entries(m_photos), QStringList{"b.jpg"});

        // A file that is not a journal, and one that is not there.
        QVERIFY(Write(Out("notes.txt"), "rename\tb.jpg\ta.jpg\n"));
        result = UndoRun(Out("notes.txt"), m_journals);
        QVERIFY(result.error.contains(QStringLiteral("not a Ferrowyn journal")));
        result = UndoRun(Out("missing.journal"), m_journals);
        QVERIFY(result.error.contains(QStringLiteral("Cannot open")));
        QCOMPARE(Entries(m_photos), QStringList{"b.jpg"});
        QCOMPARE(Hashes(m_out).value("notes.txt"),
                 QCryptographicHash::hash("rename\tb.jpg\ta.jpg\n", QCryptographicHash::Sha256).toHex());
    }

    // The real run keeps the journal through its recorder: a run in place, a
    // copying run and a run that changes nothing, then both taken back.
    void realRunsThenUndo_data()
    {
        QTest::addColumn<Engine>("engine");
        QTest::newRow("per-file run") << Engine::PerFile;
        QTest::newRow("fast run") << Engine::Fast;
    }

    void realRunsThenUndo()
    {
        QFETCH(Engine, engine);
        QTemporaryDir temp; // the run's private folder goes there
        qputenv("TEMP", QFile::encodeName(temp.path()));
        const QString burst = QStringLiteral("2019:06:15 14:03:22");
        for (const QString &name :
             {QStringLiteral("IMG_1.JPG"), QStringLiteral("IMG_2.JPG"), QStringLiteral("IMG_3.JPG")})
            QVERIFY(TestSupport::MakeDatedPhoto(Photo(name), burst));
        QVERIFY(TestSupport::MakeDatedPhoto(Photo("-x\ny.jpg"), QStringLiteral("2020:01:02 03:04:05")));
        QVERIFY(TestSupport::MakePhoto(Photo("undated.jpg")));
        const auto before = Hashes(m_photos);

        Platform::ScriptedDialogs dialogs;
        Platform::MemoryProgressBar bar;
        auto run = [&](bool inPlace, const QStringList &names) {
            SimpleRunView view(bar, dialogs);
            RunRequest request;
            request.destination = inPlace ? Destination::InPlace : Destination::Folder;
            request.outputFolder = m_out;
            for (const QString &name : names)
                request.paths << Photo(name);
            JournalRecorder recorder(m_journals);
            request.engine = engine;
            RenameRun renameRun(RunTiming{0.0, 5});
            renameRun.SetRecorder(&recorder);
            const RunResult result = renameRun.Start(request, view);
            return std::pair{result, recorder.Journal().FilePath()};
        };

        // Nothing to change: no journal.
        auto [nothing, noFile] = run(true, {"undated.jpg"});
        QCOMPARE(nothing.undated.size(), 1);
        QVERIFY(noFile.isEmpty());
        QVERIFY(!QFileInfo::exists(m_journals) || Entries(m_journals).isEmpty());

        auto [copied, copyJournal] = run(false, {"IMG_1.JPG", "IMG_2.JPG", "undated.jpg"});
        QCOMPARE(Entries(m_out), QStringList({"2019-06-15-14_03_22.JPG", "2019-06-15-14_03_22_1.JPG"}));
        auto [renamed, renameJournal] = run(true, {"IMG_1.JPG", "IMG_2.JPG", "IMG_3.JPG", "-x\ny.jpg", "undated.jpg"});
        QVERIFY(renamed.failed.isEmpty() && copied.failed.isEmpty());
        QCOMPARE(Entries(m_photos),
                 QStringList({"2019-06-15-14_03_22.JPG", "2019-06-15-14_03_22_1.JPG", "2019-06-15-14_03_22_2.JPG",
                              "2020-01-02-03_04_05.jpg", "undated.jpg"}));
        QCOMPARE(ReadJournal(copyJournal, m_journals).entries.size(), 2);
        QCOMPARE(ReadJournal(renameJournal, m_journals).entries.size(), 4);
        QCOMPARE(LatestJournal(m_journals), renameJournal);

        for (const QString &file : {renameJournal, copyJournal}) {
            const UndoResult result = UndoRun(file, m_journals);
            QVERIFY2(result.allUndone, qPrintable(result.error + Reasons(result).join(QLatin1Char('\n'))));
        }
        QCOMPARE(Hashes(m_photos), before);
        QCOMPARE(Entries(m_out), QStringList());
        qunsetenv("TEMP");
    }

    // Folder steps in the format: the missing folders are made with the
    // user's default permissions and recorded; undo takes the photos back,
    // then removes the folders the run made while they are empty, never a
    // folder that was there before.
    void foldersFromTheFormat_data()
    {
        QTest::addColumn<Engine>("engine");
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("per file, in place") << Engine::PerFile << true;
        QTest::newRow("per file, copy") << Engine::PerFile << false;
        QTest::newRow("fast, in place") << Engine::Fast << true;
        QTest::newRow("fast, copy") << Engine::Fast << false;
    }

    void foldersFromTheFormat()
    {
        QFETCH(Engine, engine);
        QFETCH(bool, inPlace);
        QTemporaryDir temp;
        qputenv("TEMP", QFile::encodeName(temp.path()));
        const QString burst = QStringLiteral("2019:06:15 14:03:22");
        QVERIFY(TestSupport::MakeDatedPhoto(Photo("a.jpg"), burst));
        QVERIFY(TestSupport::MakeDatedPhoto(Photo("b.jpg"), burst));
        QVERIFY(TestSupport::MakeDatedPhoto(Photo("d.jpg"), QStringLiteral("2020:01:02 03:04:05")));
        const auto before = Hashes(m_photos);
        const QString base = inPlace ? m_photos : m_out;
        // A folder of the format that is there already, holding the first name.
        QVERIFY(QDir().mkpath(base + "/2019/06"));
        QVERIFY(Write(base + "/2019/06/15-14_03_22.jpg", "someone else's"));

        Platform::ScriptedDialogs dialogs;
        Platform::MemoryProgressBar bar;
        SimpleRunView view(bar, dialogs);
        RunRequest request;
        request.destination = inPlace ? Destination::InPlace : Destination::Folder;
        request.outputFolder = m_out;
        request.format = FixNameFormat(false, true, QStringLiteral("YYYY/MM//DD-HH_NN_SS"));
        for (const char *name : {"a.jpg", "b.jpg", "d.jpg"})
            request.paths << Photo(name);
        JournalRecorder recorder(m_journals);
        request.engine = engine;
        RenameRun run(RunTiming{0.0, 5});
        run.SetRecorder(&recorder);
        const mode_t mask = ::umask(027);
        const RunResult result = run.Start(request, view);
        ::umask(mask);

        QCOMPARE(result.failed, QStringList());
        QCOMPARE(result.items.value(2).target, base + "/2020/01/02-03_04_05.jpg");
        QCOMPARE(Entries(base + "/2019/06"),
                 QStringList({"15-14_03_22.jpg", "15-14_03_22_1.jpg", "15-14_03_22_2.jpg"}));
        QCOMPARE(Entries(base + "/2020/01"), QStringList{"02-03_04_05.jpg"});
        QCOMPARE(Mode(base + "/2020"), 0750);
        QCOMPARE(Mode(base + "/2020/01"), 0750);
        const JournalContents journal = ReadJournal(recorder.Journal().FilePath(), m_journals);
        QCOMPARE(journal.folders.size(), 2);
        QCOMPARE(journal.folders[0].Path(), base + "/2020");
        QCOMPARE(journal.folders[1].Path(), base + "/2020/01");
        QCOMPARE(journal.ending, JournalEnding::Finished);

        // Someone else's file in one of the run's folders keeps that folder.
        QVERIFY(Write(base + "/2020/notes.txt", "mine"));
        const UndoResult undo = UndoRun(recorder.Journal().FilePath(), m_journals);
        QVERIFY2(undo.allUndone, qPrintable(Reasons(undo).join('\n')));
        QCOMPARE(undo.foldersRemoved, QList<QByteArray>{QFile::encodeName(base + "/2020/01")});
        QVERIFY2(undo.notes.join(' ').contains(base + "/2020 that the run made is not empty"),
                 qPrintable(undo.notes.join('\n')));
        QCOMPARE(Entries(base + "/2020"), QStringList{"notes.txt"});
        QCOMPARE(Entries(base + "/2019/06"), QStringList{"15-14_03_22.jpg"});
        QVERIFY(QFile::remove(base + "/2019/06/15-14_03_22.jpg") && QFile::remove(base + "/2020/notes.txt"));
        QVERIFY(QDir(base).rmpath("2019/06") && QDir(base).rmdir("2020"));
        QCOMPARE(Hashes(m_photos), before);
        QCOMPARE(Entries(m_out), QStringList());
        qunsetenv("TEMP");
    }

    // The user stops the run at its second photo: the journal ends with
    // "stopped" and the one action made; nothing moves after the stop, and
    // renames written ahead that never happened are not counted.
    void stoppedRunSaysSo_data()
    {
        QTest::addColumn<Engine>("engine");
        QTest::newRow("per-file run") << Engine::PerFile;
        QTest::newRow("fast run") << Engine::Fast;
    }

    void stoppedRunSaysSo()
    {
        QFETCH(Engine, engine);
        QTemporaryDir temp;
        qputenv("TEMP", QFile::encodeName(temp.path()));
        QVERIFY(TestSupport::MakeDatedPhoto(Photo("a.jpg"), QStringLiteral("2001:01:01 01:01:01")));
        QVERIFY(TestSupport::MakeDatedPhoto(Photo("b.jpg"), QStringLiteral("2002:02:02 02:02:02")));
        QVERIFY(TestSupport::MakeDatedPhoto(Photo("c.jpg"), QStringLiteral("2003:03:03 03:03:03")));
        Platform::ScriptedDialogs dialogs;
        HookBar bar;
        SimpleRunView view(bar, dialogs);
        RunRequest request;
        request.destination = Destination::InPlace;
        for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
            request.paths << Photo(name);
        JournalRecorder recorder(m_journals);
        request.engine = engine;
        RenameRun run(RunTiming{0.0, 5});
        run.SetRecorder(&recorder);
        bar.onCaption = [&](const QString &text) {
            if (text == QLatin1String("Processing: b.jpg"))
                run.RecordStop();
        };
        run.Start(request, view);
        QCOMPARE(Entries(m_photos), QStringList({"2001-01-01-01_01_01.jpg", "b.jpg", "c.jpg"}));

        const QList<RunSummary> runs = ListRuns(m_journals);
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs[0].ending, JournalEnding::Stopped);
        QCOMPARE(runs[0].actionsMade, 1);
        QCOMPARE(runs[0].renames, 1);
        const UndoResult undo = UndoRun(runs[0].file, m_journals);
        QVERIFY(undo.allUndone);
        QCOMPARE(undo.undone.size(), 1);
        QCOMPARE(Entries(m_photos), QStringList({"a.jpg", "b.jpg", "c.jpg"}));
        qunsetenv("TEMP");
    }

    // Undo reads only a regular file of the user's own, never blocks on a
    // FIFO or reads a device, and takes a line over 64 KiB as damaged
    // without holding it.
    void undoReadsOnlySafeJournals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");
        QTest::newRow("FIFO") << "fifo"
                              << "not a regular file";
        QTest::newRow("/dev/zero") << "device"
                                   << "not a regular file";
        QTest::newRow("folder") << "folder"
                                << "not a regular file";
        QTest::newRow("garbage") << "garbage"
                                 << "not a Ferrowyn journal";
        QTest::newRow("another user's file") << "foreign"
                                             << "belongs to another user";
        QTest::newRow("a 200 MB line") << "long line"
                                       << "fails the check";
    }

    void undoReadsOnlySafeJournals()
    {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        QVERIFY(Write(Photo("a.jpg"), "a"));
        QString file = Out("run.journal");
        const QByteArray path = QFile::encodeName(file);
        if (kind == "fifo") {
            QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        } else if (kind == "device") {
            file = QStringLiteral("/dev/zero");
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(file));
        } else if (kind == "garbage") {
            QByteArray bytes;
            for (int i = 0; i < 4096; ++i)
                bytes += static_cast<char>((i * 7919) % 251);
            QVERIFY(Write(file, bytes));
        } else {
            QString journalFile;
            QVERIFY(Write(Photo("c.jpg"), "c"));
            {
                RunJournal journal(m_journals);
                Rename(journal, Photo("a.jpg"), Photo("b.jpg"));
                Rename(journal, Photo("c.jpg"), Photo("d.jpg"));
                journalFile = journal.FilePath();
            }
            QVERIFY(QFile::rename(journalFile, file));
            if (kind == "foreign") {
                if (::geteuid() != 0)
                    QSKIP("needs root to give the journal to another user");
                QCOMPARE(::chown(path.constData(), 65534, 65534), 0);
            } else {
                // Between the two renames, a line of 200 MB (a hole reads as zero bytes).
                const QList<QByteArray> lines = Lines(file);
                const QByteArray head = lines[0] + '\n' + lines[1] + '\n';
                const QByteArray tail = '\n' + lines[2] + '\n';
                const int fd = ::open(path.constData(), O_WRONLY | O_TRUNC);
                QVERIFY(fd >= 0);
                QCOMPARE(::write(fd, head.constData(), head.size()), static_cast<ssize_t>(head.size()));
                QCOMPARE(::pwrite(fd, tail.constData(), tail.size(), head.size() + 200 * 1024 * 1024),
                         static_cast<ssize_t>(tail.size()));
                ::close(fd);
            }
        }

        const UndoResult result = UndoRun(file, m_journals);
        QVERIFY2(result.error.contains(error), qPrintable(result.error));
        QVERIFY(result.undone.isEmpty());
        QVERIFY(!ReadJournal(file, m_journals).Usable());
    }

    // After a file system was mounted again, a file has another device and
    // inode (here: the file at the new name is replaced by a copy of itself
    // with its time and attributes, another inode). Its size, time, hash
    // and mark show it is the same: it is taken back, with a note.
    void remountedFileIsTheSame_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("copy") << "copy";
        QTest::newRow("rename") << "rename";
    }

    void remountedFileIsTheSame()
    {
        QFETCH(QString, kind);
        QVERIFY(Write(Photo("a.jpg"), "the photo"));
        QString file;
        const QString moved = kind == "copy" ? Out("a1.jpg") : Photo("b.jpg");
        {
            RunJournal journal(m_journals);
            if (kind == "copy")
                Copy(journal, Photo("a.jpg"), moved);
            else
                Rename(journal, Photo("a.jpg"), moved);
            QVERIFY(journal.RecordEnd(RunEnding::Finished, 1));
            file = journal.FilePath();
        }
        const QString again = m_dir->filePath("again.jpg");
        QCOMPARE(QProcess::execute("cp", {"--preserve=timestamps,xattr", moved, again}), 0);
        QVERIFY(QFile::remove(moved) && QFile::rename(again, moved));

        const UndoResult result = UndoRun(file, m_journals);
        QVERIFY2(result.allUndone, qPrintable(Reasons(result).join('\n')));
        QVERIFY2(result.notes.join(' ').contains("mounted again"), qPrintable(result.notes.join('\n')));
        QCOMPARE(Entries(m_photos), QStringList{"a.jpg"});
        QCOMPARE(Entries(m_out), QStringList());
    }

    // A run given a relative output folder records full paths: the undo
    // works from any folder.
    void relativeOutputFolderIsRecordedInFull()
    {
        QTemporaryDir temp;
        qputenv("TEMP", QFile::encodeName(temp.path()));
        QVERIFY(TestSupport::MakeDatedPhoto(Photo("a.jpg"), QStringLiteral("2019:06:15 14:03:22")));
        const QString home = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir->path()));
        Platform::ScriptedDialogs dialogs;
        Platform::MemoryProgressBar bar;
        SimpleRunView view(bar, dialogs);
        RunRequest request;
        request.outputFolder = QStringLiteral("out");
        request.paths << Photo("a.jpg");
        JournalRecorder recorder(m_journals);
        request.engine = Engine::Fast;
        RenameRun run(RunTiming{0.0, 5});
        run.SetRecorder(&recorder);
        run.Start(request, view);
        QVERIFY(QDir::setCurrent(home));
        QCOMPARE(Entries(m_out), QStringList{"2019-06-15-14_03_22.jpg"});
        const JournalContents journal = ReadJournal(recorder.Journal().FilePath(), m_journals);
        QCOMPARE(journal.entries.value(0).NewPath(), Out("2019-06-15-14_03_22.jpg"));
        QVERIFY(UndoRun(recorder.Journal().FilePath(), m_journals).allUndone);
        QCOMPARE(Entries(m_out), QStringList());
        qunsetenv("TEMP");
    }

    // The journal cannot take a line (the disk is full: here, a file size
    // limit that the long names overrun): the action is taken back at once
    // and reported, so nothing stays moved without its record.
    void fullDiskTakesTheActionBack_data()
    {
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("copy") << false;
        QTest::newRow("rename") << true;
    }

    void fullDiskTakesTheActionBack()
    {
        QFETCH(bool, inPlace);
        QTemporaryDir temp;
        qputenv("TEMP", QFile::encodeName(temp.path()));
        // Deep folders make every journal line longer than the photo.
        QString deep = m_dir->filePath(QString(200, QLatin1Char('d')));
        for (int i = 0; i < 9; ++i)
            deep += QLatin1Char('/') + QString(200, QLatin1Char('d'));
        QVERIFY(QDir().mkpath(deep + "/out"));
        const QString photo = deep + "/a.jpg";
        QVERIFY(TestSupport::MakeDatedPhoto(photo, QStringLiteral("2019:06:15 14:03:22")));
        const qint64 photoSize = QFileInfo(photo).size();
        QVERIFY(photoSize < 3500);
        Platform::ScriptedDialogs dialogs;
        Platform::MemoryProgressBar bar;
        SimpleRunView view(bar, dialogs);
        RunRequest request;
        request.destination = inPlace ? Destination::InPlace : Destination::Folder;
        request.outputFolder = deep + "/out";
        request.paths << photo;
        JournalRecorder recorder(m_journals);
        request.engine = Engine::Fast;
        RenameRun run(RunTiming{0.0, 5});
        run.SetRecorder(&recorder);

        struct rlimit old {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
        struct rlimit small = old;
        small.rlim_cur = static_cast<rlim_t>(photoSize + 200);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const RunResult result = run.Start(request, view);
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);

        QCOMPARE(result.failed, QStringList{photo});
        QCOMPARE(Entries(deep + "/out"), QStringList());
        QCOMPARE(Entries(deep), QStringList({"a.jpg", "out"}));
        const QString report = dialogs.MessageTexts().join('\n');
        QVERIFY2(report.contains(inPlace ? "it was renamed back" : "File too large); it was not made"),
                 qPrintable(report));
        QVERIFY(UndoRun(recorder.Journal().FilePath(), m_journals).undone.isEmpty());
        qunsetenv("TEMP");
    }

    void noJournalNoMove()
    {
        QTemporaryDir temp;
        qputenv("TEMP", QFile::encodeName(temp.path()));
        QVERIFY(TestSupport::MakeDatedPhoto(Photo("IMG_1.JPG"), QStringLiteral("2019:06:15 14:03:22")));
        QVERIFY(Write(Out("file"), "a file where the journal folder should be"));
        Platform::ScriptedDialogs dialogs;
        Platform::MemoryProgressBar bar;
        SimpleRunView view(bar, dialogs);
        RunRequest request;
        request.destination = Destination::InPlace;
        request.paths << Photo("IMG_1.JPG");
        JournalRecorder recorder(Out("file/journal"));
        request.engine = Engine::PerFile;
        RenameRun renameRun(RunTiming{0.0, 5});
        renameRun.SetRecorder(&recorder);
        const RunResult result = renameRun.Start(request, view);
        QCOMPARE(result.failed, QStringList{Photo("IMG_1.JPG")});
        QCOMPARE(Entries(m_photos), QStringList{"IMG_1.JPG"});
        QVERIFY(recorder.Failed());
        QVERIFY2(dialogs.MessageTexts().join(' ').contains("No file is renamed or copied without a journal."),
                 qPrintable(dialogs.MessageTexts().join('\n')));
        qunsetenv("TEMP");
    }

    void undoAfterACrashBeforeTheLineWasSynced()
    {
        // The journal says b.jpg, but the disk lost the rename: the file is
        // already at its old name, which counts as taken back.
        QVERIFY(Write(Photo("a.jpg"), "a"));
        QString file;
        {
            RunJournal journal(m_journals);
            Rename(journal, Photo("a.jpg"), Photo("b.jpg"));
            file = journal.FilePath();
        }
        Platform::RenameNoReplace(Photo("b.jpg"), Photo("a.jpg"));
        const UndoResult result = UndoRun(file, m_journals);
        QVERIFY(result.notUndone.isEmpty() && result.endsEarly); // the run never got to its end line
        QCOMPARE(result.undone.size(), 1);
        QCOMPARE(Entries(m_photos), QStringList{"a.jpg"});
    }

    // Renames recorded ahead, with one flush: the run was killed after the
    // second of three, so the third never happened. A rename made as planned
    // gets a short "made" mark, one that went otherwise a line of its own.
    // The run counts two renames, and undo takes back (and lists) only those two.
    void renamesRecordedAhead()
    {
        for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
            QVERIFY(Write(Photo(name), name));
        const auto before = Hashes(m_photos);
        QString file;
        {
            JournalRecorder recorder(m_journals);
            recorder.PlannedRenames({{Photo("a.jpg"), Photo("1.jpg")},
                                     {Photo("b.jpg"), Photo("2.jpg")},
                                     {Photo("c.jpg"), Photo("3.jpg")},
                                     {Photo("missing.jpg"), Photo("4.jpg")}},
                                    0);
            file = recorder.Journal().FilePath();
            QCOMPARE(Lines(file).size(), 4); // the header and three renames: nothing is at missing.jpg
            recorder.BeforeAction();
            Platform::RenameNoReplace(Photo("a.jpg"), Photo("1.jpg"));
            recorder.RenamedAsPlanned(0, Photo("a.jpg"), Photo("1.jpg"));
            // The made line waits for the next line (or a few hundred more).
            QCOMPARE(Lines(file).size(), 4);
            // The folder changed meanwhile: b.jpg went to another name.
            recorder.BeforeAction();
            Platform::RenameNoReplace(Photo("b.jpg"), Photo("2_1.jpg"));
            recorder.Renamed(Photo("b.jpg"), Photo("2_1.jpg"));
            QCOMPARE(Lines(file).size(), 6);
            QVERIFY(Lines(file)[4].startsWith("made\t2"));
            // Killed here: the journal has no end line.
            const QList<RunSummary> runs = ListRuns(m_journals);
            QCOMPARE(runs.size(), 1);
            QVERIFY(runs[0].running); // the recorder holds the journal
        }
        QCOMPARE(Entries(m_photos), QStringList({"1.jpg", "2_1.jpg", "c.jpg"}));
        const QList<RunSummary> runs = ListRuns(m_journals);
        QCOMPARE(runs[0].ending, JournalEnding::Interrupted);
        QVERIFY(!runs[0].running);
        QCOMPARE(runs[0].actionsMade, 2);
        QCOMPARE(runs[0].renames, 2);

        // Killed: the journal ends early, and never counts as wholly undone.
        const UndoResult result = UndoRun(file, m_journals);
        QVERIFY2(result.notUndone.isEmpty(), qPrintable(Reasons(result).join('\n')));
        QVERIFY(result.endsEarly && !result.allUndone);
        QCOMPARE(result.undone.size(), 2);
        QCOMPARE(Hashes(m_photos), before);
    }

    // What a recorded hash knows a file by: a copy's covers all of it; a
    // rename's, the head the date reader read and the tail. A hash text that
    // is not one of ours, or asks for more bytes than the file has, matches
    // nothing. An earlier version's BLAKE2b still matches its file.
    void recordedHashKnowsItsFile_data()
    {
        QTest::addColumn<QString>("hash"); // "head": of the first 8 KiB and the tail; "whole"; "legacy"; or a text
        QTest::addColumn<bool>("whole");
        QTest::addColumn<qint64>("changeAt"); // -1: unchanged; else a byte flipped there
        QTest::addColumn<bool>("matches");
        QTest::newRow("head, unchanged") << "head" << false << -1LL << true;
        QTest::newRow("head, a byte in the head") << "head" << false << 100LL << false;
        QTest::newRow("head, the last byte") << "head" << false << 99999LL << false;
        QTest::newRow("head asked as a copy's") << "head" << true << -1LL << false;
        QTest::newRow("whole, unchanged") << "whole" << true << -1LL << true;
        QTest::newRow("whole, a byte in the middle") << "whole" << true << 50000LL << false;
        QTest::newRow("legacy, unchanged") << "legacy" << false << -1LL << true;
        QTest::newRow("legacy, the last byte") << "legacy" << false << 99999LL << false;
        QTest::newRow("longer than the file")
            << "x3:100001:00000000000000000000000000000000" << false << -1LL << false;
        QTest::newRow("huge length") << "x3:99999999999999999999:00000000000000000000000000000000" << false << -1LL
                                     << false;
        QTest::newRow("negative length") << "x3:-1:00000000000000000000000000000000" << false << -1LL << false;
        QTest::newRow("upper-case digits") << "x3:10:ABCDEF00000000000000000000000000" << false << -1LL << false;
        QTest::newRow("short digest") << "x3:10:abc" << false << -1LL << false;
        QTest::newRow("control bytes") << "x3:10:\x1b[2J\n" << false << -1LL << false;
        QTest::newRow("empty") << "" << false << -1LL << false;
    }

    void recordedHashKnowsItsFile()
    {
        QFETCH(QString, hash);
        QFETCH(bool, whole);
        QFETCH(qint64, changeAt);
        QFETCH(bool, matches);
        QByteArray bytes(100000, '\0');
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>((i * 7919) % 251);
        const QByteArray path = QFile::encodeName(Photo("hashed.bin"));
        QVERIFY(Write(Photo("hashed.bin"), bytes));
        QByteArray recorded = hash.toLatin1();
        if (hash == "head")
            recorded = Platform::HashOfParts(QByteArrayView(bytes).first(8192), QByteArrayView(bytes).last(64),
                                             bytes.size())
                           .Text();
        else if (hash == "whole")
            recorded = JournalIo::FileHash(path, true);
        else if (hash == "legacy")
            recorded = JournalIo::LegacyFileHash(path, false);
        if (changeAt >= 0) {
            bytes[changeAt] = static_cast<char>(bytes[changeAt] ^ 0x5a);
            QVERIFY(QFile::remove(Photo("hashed.bin")));
            QVERIFY(Write(Photo("hashed.bin"), bytes));
        }
        QCOMPARE(JournalIo::HashMatches(path, recorded, whole), matches);
    }

    // Every line holds a tag chained to the line before, made with the
    // user's key. A run of three renames, then its journal changed: one
    // whose lines fail the check is refused whole (nothing moves, and the
    // run list says so); one whose last lines are cut or fail the check ends
    // early: it is taken back as far as it goes and never counts as undone.
    void checkedJournals_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("outcome");  // refused, early or whole
        QTest::addColumn<QStringList>("left"); // the photos' names afterwards
        const QStringList none{"a.jpg", "b.jpg", "c.jpg"};
        const QStringList all{"A.jpg", "B.jpg", "C.jpg"};
        QTest::newRow("as written") << ""
                                    << "whole" << none;
        QTest::newRow("a path changed") << "path"
                                        << "refused" << all;
        QTest::newRow("a tag changed") << "tag"
                                       << "refused" << all;
        QTest::newRow("a line sealed with another key") << "other key line"
                                                        << "refused" << all;
        QTest::newRow("two lines swapped") << "swap"
                                           << "refused" << all;
        QTest::newRow("a line taken out") << "take out"
                                          << "refused" << all;
        QTest::newRow("a line put in") << "put in"
                                       << "refused" << all;
        QTest::newRow("bytes not UTF-8 and control characters put in") << "bytes"
                                                                       << "refused" << all;
        QTest::newRow("a tag of 64 KiB") << "huge tag"
                                         << "refused" << all;
        QTest::newRow("written with another key") << "other key"
                                                  << "refused" << all;
        QTest::newRow("the last lines cut") << "cut"
                                            << "early" << QStringList{"C.jpg", "a.jpg", "b.jpg"};
        QTest::newRow("the end line cut") << "cut end"
                                          << "early" << none;
        QTest::newRow("the end line changed") << "end changed"
                                              << "early" << none;
        QTest::newRow("an end line that counts more lines") << "end count"
                                                            << "early" << none;
    }

    void checkedJournals()
    {
        QFETCH(QString, change);
        QFETCH(QString, outcome);
        QFETCH(QStringList, left);
        for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
            QVERIFY(Write(Photo(name), name));
        QString file;
        {
            RunJournal journal(m_journals);
            Rename(journal, Photo("a.jpg"), Photo("A.jpg"));
            Rename(journal, Photo("b.jpg"), Photo("B.jpg"));
            Rename(journal, Photo("c.jpg"), Photo("C.jpg"));
            QVERIFY(journal.RecordEnd(RunEnding::Finished, 3));
            file = journal.FilePath();
        }
        QList<QByteArray> lines = Lines(file);
        QCOMPARE(lines.size(), 5);
        QVERIFY(lines[4].startsWith("end\tfinished\t3\t") && lines[4].contains("\t5\t"));
        const QString keyFile = JournalKeyFile(m_journals);
        QFile keyIn(keyFile);
        QVERIFY(keyIn.open(QIODevice::ReadOnly));
        const QByteArray key = keyIn.readAll();
        QCOMPARE(key.size(), 32);
        QCOMPARE(Mode(keyFile), 0600);
        auto body = [](const QByteArray &line) { return line.left(line.lastIndexOf('\t')); };
        auto tagOf = [](const QByteArray &line) { return QByteArray::fromHex(line.mid(line.lastIndexOf('\t') + 1)); };
        if (change == "path") {
            lines[2].replace("B.jpg", "A.jpg");
        } else if (change == "tag") {
            lines[2] = body(lines[2]) + '\t' + QByteArray(32, 'f');
        } else if (change == "other key line") {
            QByteArray tag = tagOf(lines[1]);
            lines[2] = JournalIo::Sealed(QByteArray(32, 'k'), tag, body(lines[2]));
        } else if (change == "swap") {
            lines.swapItemsAt(2, 3);
        } else if (change == "take out") {
            lines.removeAt(2);
        } else if (change == "put in") {
            lines.insert(2, "rename\t" + JournalIo::EncodeName(QFile::encodeName(Photo("a.jpg")))
                                + "\t/etc/passwd\t1\t2\t3\t4\t-\t" + QByteArray(32, '0'));
        } else if (change == "bytes") {
            lines.insert(3, QByteArray("\xff\xfe\x1b[2J\x00\r\x7f..", 12));
        } else if (change == "huge tag") {
            lines[2] = body(lines[2]) + '\t' + QByteArray(64 * 1024, 'a');
        } else if (change == "other key") {
            QFile keyOut(keyFile);
            QVERIFY(keyOut.open(QIODevice::WriteOnly | QIODevice::Truncate));
            keyOut.write(QByteArray(32, 'k'));
        } else if (change == "cut") {
            lines = lines.mid(0, 3);
        } else if (change == "cut end") {
            lines.removeLast();
        } else if (change == "end changed") {
            lines[4].replace("finished", "stopped");
        } else if (change == "end count") {
            // Sealed with the user's own key: only the count is wrong.
            QByteArray tag = tagOf(lines[3]);
            lines[4] = JournalIo::Sealed(key, tag, body(lines[4]).replace("\t5", "\t9"));
        }
        if (change != "other key")
            QVERIFY(WriteLines(file, lines));

        const UndoResult result = UndoRun(file, m_journals);
        const RunSummary run = ListRuns(m_journals).value(0);
        if (outcome == "refused") {
            QVERIFY2(result.error.contains("fails the check") && result.error.contains("Nothing was undone"),
                     qPrintable(result.error));
            QVERIFY(result.undone.isEmpty() && result.notUndone.isEmpty());
            QCOMPARE(run.check, JournalCheck::Failed);
            QCOMPARE(run.renames, 0);
            QCOMPARE(LatestJournal(m_journals), file); // shown, not passed over
        } else {
            QVERIFY2(result.error.isEmpty() && result.notUndone.isEmpty(), qPrintable(result.error));
            QCOMPARE(result.endsEarly, outcome == "early");
            QCOMPARE(result.allUndone, outcome == "whole");
            QCOMPARE(run.check, JournalCheck::Passed);
            QVERIFY(run.undone);
            QCOMPARE(run.endsEarly, outcome == "early");
            QCOMPARE(ReadJournal(file, m_journals).check, JournalCheck::Passed);
        }
        QCOMPARE(Entries(m_photos), left);
    }

    // An earlier version's journal has no tags: nothing shows who wrote it.
    // It is taken only from the user's own journal folder, and only its
    // renames: it cannot tell a copy from another view of the original, so
    // its copies are listed as left (until the user removes them).
    void earlierVersionJournals_data()
    {
        QTest::addColumn<bool>("inJournalFolder");
        QTest::newRow("in the journal folder") << true;
        QTest::newRow("elsewhere") << false;
    }

    void earlierVersionJournals()
    {
        QFETCH(bool, inJournalFolder);
        QVERIFY(Write(Photo("a.jpg"), "a"));
        QVERIFY(Write(Photo("c.jpg"), "c"));
        Platform::RenameNoReplace(Photo("a.jpg"), Photo("b.jpg"));
        QVERIFY(Main::CopyFileChecked(Photo("c.jpg"), Out("c1.jpg")));
        const QString file = (inJournalFolder ? m_journals : m_out) + "/20240506-070809-000-00.journal";
        QVERIFY(TestSupport::WriteEarlierJournal(
            file, {TestSupport::EarlierJournalLine("rename", Photo("a.jpg"), Photo("b.jpg")),
                   TestSupport::EarlierJournalLine("copy", Photo("c.jpg"), Out("c1.jpg")),
                   "end\tfinished\t2\t2024-05-06T07:08:10.000Z"}));
        QCOMPARE(ReadJournal(file, m_journals).check, JournalCheck::Unkeyed);

        UndoResult result = UndoRun(file, m_journals);
        if (!inJournalFolder) {
            QVERIFY2(result.error.contains("undone only from your journal folder"), qPrintable(result.error));
            QCOMPARE(Entries(m_photos), QStringList({"b.jpg", "c.jpg"}));
            QCOMPARE(Entries(m_out), QStringList({"20240506-070809-000-00.journal", "c1.jpg"}));
            return;
        }
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QCOMPARE(result.undone.size(), 1);
        QCOMPARE(result.undone[0].NewPath(), Photo("b.jpg"));
        QCOMPARE(Reasons(result), QStringList{"recorded by an earlier version of Ferrowyn, whose journal cannot show "
                                              "that this is a copy and not the original; kept (remove it yourself "
                                              "once you are sure)"});
        QVERIFY(!result.allUndone);
        QCOMPARE(Entries(m_photos), QStringList({"a.jpg", "c.jpg"}));
        QCOMPARE(Entries(m_out), QStringList{"c1.jpg"});
        // Once the user removed the copy, the run is back. What the undo
        // wrote is in that version's form, without tags.
        QVERIFY(QFile::remove(Out("c1.jpg")));
        result = UndoRun(file, m_journals);
        QVERIFY(result.allUndone);
        QCOMPARE(LatestJournal(m_journals), QString());
        const QList<QByteArray> lines = Lines(file);
        QCOMPARE(lines.size(), 7);
        QCOMPARE(lines[4].split('\t').size(), 3); // undone LINE TIME
        QCOMPARE(lines[6].split('\t').size(), 2); // run-undone TIME
    }

    // The key is a file of the user's own, mode 600, made on first use and
    // kept. One that is not such a file is refused: no journal is written
    // with it (so nothing moves) and no journal is checked with it.
    void journalKeyFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("why");
        QTest::newRow("mode 644") << "mode"
                                  << "its mode is 644";
        QTest::newRow("a link to a key") << "link"
                                         << "not a regular file";
        QTest::newRow("a FIFO") << "fifo"
                                << "not a regular file";
        QTest::newRow("a folder") << "folder"
                                  << "not a regular file";
        QTest::newRow("another user's") << "foreign"
                                        << "belongs to another user";
        QTest::newRow("empty") << "empty"
                               << "holds 0 bytes";
        QTest::newRow("cut to 16 bytes") << "short"
                                         << "holds 16 bytes";
        QTest::newRow("a byte too many") << "long"
                                         << "holds 33 bytes";
        QTest::newRow("4 GiB") << "huge"
                               << "holds 4294967296 bytes";
    }

    void journalKeyFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, why);
        const QString keyFile = JournalKeyFile(m_journals);
        QCOMPARE(keyFile, m_dir->filePath("data/journal.key"));
        QVERIFY(Write(Photo("a.jpg"), "a"));
        QString file;
        {
            RunJournal journal(m_journals);
            Rename(journal, Photo("a.jpg"), Photo("b.jpg"));
            QVERIFY(journal.RecordEnd(RunEnding::Finished, 1));
            file = journal.FilePath();
        }
        QCOMPARE(Mode(keyFile), 0600);
        QCOMPARE(QFileInfo(keyFile).size(), 32);
        QCOMPARE(ReadJournal(file, m_journals).check, JournalCheck::Passed);

        const QByteArray path = QFile::encodeName(keyFile);
        const QByteArray key = [&] {
            QFile in(keyFile);
            return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
        }();
        QVERIFY(QFile::remove(keyFile));
        if (kind == "mode") {
            QVERIFY(Write(keyFile, key));
            QCOMPARE(::chmod(path.constData(), 0644), 0);
        } else if (kind == "link") {
            QVERIFY(Write(Out("key"), key));
            QCOMPARE(::chmod(QFile::encodeName(Out("key")).constData(), 0600), 0);
            QVERIFY(QFile::link(Out("key"), keyFile));
        } else if (kind == "fifo") {
            QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        } else if (kind == "folder") {
            QVERIFY(QDir().mkdir(keyFile));
        } else if (kind == "foreign") {
            if (::geteuid() != 0)
                QSKIP("needs root to give the key to another user");
            QVERIFY(Write(keyFile, key));
            QCOMPARE(::chmod(path.constData(), 0600), 0);
            QCOMPARE(::chown(path.constData(), 65534, 65534), 0);
        } else {
            const qint64 size = kind == "empty" ? 0 : kind == "short" ? 16 : kind == "long" ? 33 : 4LL << 30;
            QVERIFY(Write(keyFile, key.left(size)));
            QCOMPARE(::chmod(path.constData(), 0600), 0);
            QCOMPARE(::truncate(path.constData(), size), 0); // 4 GiB: a hole, never read
        }

        const JournalContents journal = ReadJournal(file, m_journals);
        QCOMPARE(journal.check, JournalCheck::NoKey);
        QVERIFY2(journal.checkError.contains(why), qPrintable(journal.checkError));
        const UndoResult result = UndoRun(file, m_journals);
        QVERIFY2(result.error.contains("cannot be checked") && result.error.contains(why), qPrintable(result.error));
        QCOMPARE(Entries(m_photos), QStringList{"b.jpg"});
        QCOMPARE(ListRuns(m_journals).value(0).check, JournalCheck::NoKey);

        RunJournal next(m_journals);
        QVERIFY(!next.Prepare());
        QVERIFY2(next.ErrorString().contains("journal.key") && next.ErrorString().contains(why),
                 qPrintable(next.ErrorString()));
        QCOMPARE(Entries(m_journals).size(), 1);
    }

    // A second view of the originals' folder (a bind mount: the same device
    // and inode numbers; an overlay: another device) mounted over the
    // copies' folder makes the copy's name show the original, with its size,
    // time and content: undo removes nothing through it, the file there
    // carries no copy mark. With the copies' folder seen over the originals'
    // instead, the "original" carries the copy's own mark: one file under
    // two names, kept too. Once the view is gone, undo takes the copy back.
    void secondViewOfAFolder_data()
    {
        QTest::addColumn<QString>("mount");
        QTest::addColumn<bool>("overOriginals");
        QTest::addColumn<QString>("reason");
        QTest::newRow("bind mount of the originals over the copies") << "bind" << false << "does not carry the mark";
        QTest::newRow("overlay of the originals over the copies") << "overlay" << false << "does not carry the mark";
        QTest::newRow("overlay of the copies over the originals") << "overlay" << true << "both names lead to one file";
    }

    void secondViewOfAFolder()
    {
        QFETCH(QString, mount);
        QFETCH(bool, overOriginals);
        QFETCH(QString, reason);
        if (::geteuid() != 0)
            QSKIP("mounting a second view of a folder needs root");
        if (!TestSupport::KeepsMarks(m_dir->path()))
            QSKIP("the file system of the temporary folder keeps no extended attributes");
        // A photo named as the run names it: its copy has its name.
        const QString name = QStringLiteral("2019-06-15-14_03_22.jpg");
        QVERIFY(Write(Photo(name), "the only photo"));
        QString file;
        {
            RunJournal journal(m_journals);
            Copy(journal, Photo(name), Out(name));
            QVERIFY(journal.RecordEnd(RunEnding::Finished, 1));
            file = journal.FilePath();
        }
        QVERIFY(Lines(file).value(2).contains("\tmarked\t"));

        const QString shown = overOriginals ? m_out : m_photos;
        const QString at = overOriginals ? m_photos : m_out;
        const QString why = MountView(mount, shown, at, m_dir->filePath("scratch"));
        if (!why.isEmpty())
            QSKIP(qPrintable("cannot mount a second view here: " + why));
        struct Unmount {
            QString at;
            ~Unmount()
            {
                if (!at.isEmpty())
                    QProcess::execute("umount", {at});
            }
        } unmount{at};
        UndoResult result = UndoRun(file, m_journals);
        QVERIFY(result.undone.isEmpty());
        QCOMPARE(result.notUndone.size(), 1);
        QVERIFY2(result.notUndone[0].reason.contains(reason), qPrintable(result.notUndone[0].reason));
        QCOMPARE(Entries(at), QStringList{name}); // nothing removed through the view
        QCOMPARE(QProcess::execute("umount", {at}), 0);
        unmount.at.clear();

        QCOMPARE(Hashes(m_photos), Hashes(m_out));
        result = UndoRun(file, m_journals);
        QVERIFY2(result.allUndone, qPrintable(Reasons(result).join('\n')));
        QCOMPARE(Entries(m_out), QStringList());
        QCOMPARE(Hashes(m_photos).value(name),
                 QCryptographicHash::hash("the only photo", QCryptographicHash::Sha256).toHex());
    }

    // Each copy is written ahead, on disk before the copy takes its name,
    // and marked made after. Here the second copy could not be made (another
    // writer took its name), and the run was killed once the third had its
    // name, before its made line: the run counts the two copies on disk, and
    // undo takes both back and leaves the other writer's file alone.
    void copiesRecordedAhead()
    {
        for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
            QVERIFY(Write(Photo(name), name));
        const auto before = Hashes(m_photos);
        QString file;
        {
            JournalRecorder recorder(m_journals);
            recorder.BeforeAction();
            recorder.AboutToCopy(Photo("a.jpg"), Out("1.jpg"));
            file = recorder.Journal().FilePath();
            QCOMPARE(Lines(file).size(), 2);
            QVERIFY(Lines(file).last().startsWith("copy-ahead\t"));
            QVERIFY(Main::CopyFileChecked(Photo("a.jpg"), Out("1.jpg")));
            recorder.Copied(Photo("a.jpg"), Out("1.jpg"));
            QVERIFY(Lines(file).last().startsWith("made\t2\t"));

            recorder.BeforeAction();
            recorder.AboutToCopy(Photo("b.jpg"), Out("2.jpg"));
            QVERIFY(Write(Out("2.jpg"), "another writer's"));
            QVERIFY(!Main::CopyFileChecked(Photo("b.jpg"), Out("2.jpg")));

            recorder.BeforeAction();
            recorder.AboutToCopy(Photo("c.jpg"), Out("3.jpg"));
            QVERIFY(Main::CopyFileChecked(Photo("c.jpg"), Out("3.jpg")));
            QCOMPARE(Lines(file).size(), 5); // killed here
        }
        const QList<RunSummary> runs = ListRuns(m_journals);
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs[0].ending, JournalEnding::Interrupted);
        QCOMPARE(runs[0].copies, 2);
        QCOMPARE(runs[0].actionsMade, 2);

        const UndoResult result = UndoRun(file, m_journals);
        QVERIFY2(result.notUndone.isEmpty(), qPrintable(Reasons(result).join('\n')));
        QCOMPARE(result.undone.size(), 2);
        QCOMPARE(result.undone[0].NewPath(), Out("3.jpg"));
        QCOMPARE(Entries(m_out), QStringList{"2.jpg"});
        QCOMPARE(Hashes(m_photos), before);
    }
};

QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"
