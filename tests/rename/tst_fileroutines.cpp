/*
 * Qt Test cases for the file helpers in rename/FileRoutines.h. All cases share one temporary
 * folder. Write and Read set up and inspect raw bytes, so each routine is judged only by what it
 * leaves on disk or returns. The cases cover existence checks, text reading with an optional code
 * page, writing that replaces old content, removal of read-only files, a copy that never
 * overwrites and keeps the modification time, and a pause that keeps the event loop running. One
 * case runs a helper program as an unprivileged user, so that the permission bits actually
 * restrict it.
 */
#include "platform/RuntimeError.h"
#include "rename/FileRoutines.h"
#include "support/TestPhotos.h"

#include <QDateTime>
#include <QDir>
#include <QTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace Main;

namespace {

// Creates or truncates the file. A QVERIFY failure here returns only from this helper, but it
// still marks the calling test as failed.
void Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Gives an empty array for a missing or unreadable file, so a content comparison fails cleanly
// instead of throwing.
QByteArray Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestFileRoutines : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString P(const QString &name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void existenceTests()
    {
        // FileExists accepts folders as well as files. FolderExists and IsExistingFile each accept
        // only their own kind, and an empty path is false for every check.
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
        // The link target is never created, so only the link entry exists. It must still count as
        // taken, so that nothing is written over that name.
        QVERIFY(FileExists(P("dangling")));
    }

    void readTextFile()
    {
        // A missing file gives an empty string, while a zero-byte file gives the literal text
        // "empty file", so callers can tell the two cases apart.
        QCOMPARE(ReadTextFile(P("missing.txt")), QString());
        Write(P("zero.txt"), "");
        QCOMPARE(ReadTextFile(P("zero.txt")), QStringLiteral("empty file"));
        // The two-byte sequence reads as the single character U+041C by default but as two
        // characters under Windows-1252. This shows the code page argument is honoured, and CR LF
        // survives unchanged in both.
        Write(P("text.txt"), "Date/Time Original : 2019\r\n\xd0\x9c\n");
        QCOMPARE(ReadTextFile(P("text.txt")), QStringLiteral("Date/Time Original : 2019\r\n\u041c\n"));
        QCOMPARE(ReadTextFile(P("text.txt"), Platform::CodePage::Windows1252),
                 QStringLiteral("Date/Time Original : 2019\r\n\u00d0\u0153\n"));
    }

    void writeTextFile()
    {
        // Writing longer content first proves the second write truncates the file rather than
        // overlaying it. The expected bytes also show a newline is appended.
        WriteTextFile(QStringLiteral("a much longer first content"), P("w.txt"));
        WriteTextFile(QStringLiteral("short"), P("w.txt"));
        QCOMPARE(Read(P("w.txt")), QByteArray("short\n"));
        try {
            // A missing parent folder must raise RuntimeError carrying ErrPathNotFound rather than
            // fail silently.
            WriteTextFile(QStringLiteral("x"), P("no/such/folder/w.txt"));
            QFAIL("writing into a missing folder must raise");
        } catch (const Platform::RuntimeError &e) {
            QCOMPARE(e.Number(), int(Platform::ErrPathNotFound));
        }
    }

    void removeFile()
    {
        Write(P("ro.jpg"), "x");
        // Only the owner's read bit is left, yet RemoveFile still deletes the file. A missing path
        // is a no-op that raises nothing.
        QVERIFY(QFile::setPermissions(P("ro.jpg"), QFileDevice::ReadOwner));
        RemoveFile(P("ro.jpg"));
        QVERIFY(!FileExists(P("ro.jpg")));
        RemoveFile(P("missing.jpg")); // nothing happens, nothing raised
    }

    void copyFileChecked()
    {
        QVERIFY(QDir(m_dir.path()).mkpath("out"));
        Write(P("src.jpg"), "photo");
        // Backdated by 400 days so a copy stamped with the current time would differ. The check at
        // 113 compares whole seconds.
        const QDateTime taken = QDateTime::currentDateTime().addDays(-400);
        {
            QFile f(P("src.jpg"));
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(taken, QFileDevice::FileModificationTime));
        }

        // The doubled separator in the destination must still resolve to out/copy.jpg.
        QVERIFY(CopyFileChecked(P("src.jpg"), P("out//copy.jpg")));
        QCOMPARE(Read(P("out/copy.jpg")), QByteArray("photo"));
        QCOMPARE(QFileInfo(P("out/copy.jpg")).lastModified().toSecsSinceEpoch(), taken.toSecsSinceEpoch());

        // Guarded by the source and the destination's folder.
        QVERIFY(!CopyFileChecked(m_dir.path(), P("out/dir.jpg")));
        // A folder as source, a missing destination folder, a missing source and a blank source
        // each return false and create nothing, as checked on 120.
        QVERIFY(!CopyFileChecked(P("src.jpg"), P("nofolder/copy.jpg")));
        QVERIFY(!CopyFileChecked(P("missing.jpg"), P("out/m.jpg")));
        QVERIFY(!CopyFileChecked(QStringLiteral("  "), P("out/m.jpg")));
        QVERIFY(!FileExists(P("out/dir.jpg")) && !FileExists(P("nofolder")) && !FileExists(P("out/m.jpg")));

        // Never replaces what is already there.
        Write(P("out/taken.jpg"), "precious");
        // An existing destination makes the copy return false and leaves its bytes untouched.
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
        // The helper is copied into a folder the unprivileged user can reach. It gets source,
        // destination and "copy", and prints 1 on success, as checked at 151.
        QVERIFY(QFile::copy(QStringLiteral(FERROWYN_RENAME_HELPER), p + "helper"));
        Write(p + "ro.jpg", "photo");
        const QDateTime taken = QDateTime::currentDateTime().addDays(-400).addMSecs(123);
        {
            QFile f(p + "ro.jpg");
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(taken, QFileDevice::FileModificationTime));
        }
        // Without an owner write bit, the copy inherits read-only permissions, so its time has to
        // be set even though it cannot be written.
        QVERIFY(QFile::setPermissions(p + "ro.jpg", QFileDevice::ReadOwner | QFileDevice::ReadOther));
        QVERIFY(QDir().mkdir(p + "out"));
        // The folder, output folder and photo are handed to the unprivileged user, so the helper
        // may create the copy but has no other rights.
        QVERIFY(TestSupport::ChownToNobody({dir.path(), p + "out", p + "ro.jpg"}));

        QProcess run;
        QVERIFY(TestSupport::RunAsNobody(run, p + "helper", {p + "ro.jpg", p + "out/copy.jpg", QStringLiteral("copy")}));
        QVERIFY2(run.exitCode() == 0, run.readAllStandardError().constData());
        QCOMPARE(run.readAllStandardOutput().trimmed(), QByteArray("1"));
        QCOMPARE(Read(p + "out/copy.jpg"), QByteArray("photo"));
        QCOMPARE(QFileInfo(p + "out/copy.jpg").permissions() & QFileDevice::WriteOwner, QFileDevice::Permissions());
        QCOMPARE(QFileInfo(p + "out/copy.jpg").lastModified(), QFileInfo(p + "ro.jpg").lastModified());
        QCOMPARE(QFileInfo(p + "out/copy.jpg").lastModified().toMSecsSinceEpoch(), taken.toMSecsSinceEpoch());
    }

    // The 10 ms timer can only fire if Pause, which takes seconds, processes events while it waits
    // out its 0.1 s.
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

QTEST_GUILESS_MAIN(TestFileRoutines)
#include "tst_fileroutines.moc"
