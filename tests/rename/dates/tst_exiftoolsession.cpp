// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileRoutines.h"
#include "rename/dates/DateReader.h"
#include "rename/dates/ExifToolSession.h"
#include "rename/dates/tst_jpegdate_photos.h"
#include "support/TestPhotos.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using Rename::ExifToolSession;

namespace {

// "File Access Date/Time" moves when ExifTool reads the photo; every other
// line must be the same.
// A listing without what differs from one read of a file to the next: the
// access time, and the folder (the per-photo run reads the photo through a
// link, in a folder of its own, to the file it holds open).
QString WithoutAccessTime(const QString &listing)
{
    QStringList lines = listing.split(QLatin1Char('\n'));
    lines.removeIf([](const QString &line) {
        return line.startsWith(QLatin1String("File Access Date/Time")) || line.startsWith(QLatin1String("Directory "));
    });
    return lines.join(QLatin1Char('\n'));
}

// A process that ended: gone, or a zombie waiting to be reaped.
bool Ended(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype paren = text.lastIndexOf(')');
    return paren < 0 || text.mid(paren + 2, 1) == "Z";
}

// Run as a child of the test: holds a session with ExifTool running, prints
// ExifTool's process id and waits to be killed.
int HoldSession(const QString &photo)
{
    ExifToolSession session(TestSupport::RealExifTool());
    if (!session.Listing(photo))
        return 1;
    std::printf("%lld\n", static_cast<long long>(session.ProcessId()));
    std::fflush(stdout);
    for (;;)
        ::pause();
}

} // namespace

class TestExifToolSession : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_photo; // a dated photo
    QStringList m_photos;
    QString m_oldCurrent;

private Q_SLOTS:
    void initTestCase()
    {
        if (TestSupport::RealExifTool().isEmpty())
            QSKIP("exiftool is not installed");
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("photos")));
        const QString folder = m_dir.path() + QStringLiteral("/photos");
        for (const auto &photo : EdgePhotos::MakeEdgePhotos(folder))
            m_photos << photo.path;
        QVERIFY(!m_photos.isEmpty());
        m_photo = folder + QStringLiteral("/DateTimeOriginal.jpg");
        // Names that need care on ExifTool's argument lines, given relative
        // to the current folder as the command line may pass them.
        const QByteArray dated = EdgePhotos::ReadAll(m_photo);
        for (const char *name : {"-dash.jpg", "#hash.jpg", " lead space.jpg", "\tlead tab.jpg", "end space .jpg",
                                 "quote'$`\"\\.jpg", "-stay_open", "été ü.jpg"}) {
            QVERIFY(EdgePhotos::WriteAll(folder + QLatin1Char('/') + QString::fromUtf8(name), dated));
            m_photos << QString::fromUtf8(name);
        }
        m_photos << QStringLiteral("missing.jpg");
        m_oldCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder));
    }

    void cleanupTestCase()
    {
        if (!m_oldCurrent.isEmpty())
            QDir::setCurrent(m_oldCurrent);
    }

    // One session, photo after photo: the same listing, and so the same date,
    // as the per-photo run's dump.txt.
    void sameListingAsPerPhotoRun()
    {
        ExifToolSession session(TestSupport::RealExifTool());
        Rename::DateReaderSetup setup;
        setup.exifTool = TestSupport::RealExifTool();
        setup.folder = m_dir.path();
        setup.pauseSeconds = 0;
        setup.pollMs = 5;
        for (const QString &photo : std::as_const(m_photos)) {
            const std::optional<QString> perPhotoDate = Rename::ReadDateTaken(photo, setup, nullptr, 1);
            const QString perPhoto = Main::ReadTextFile(setup.DumpTxt());
            QFile::remove(setup.DumpTxt());
            const std::optional<QString> listing = session.Listing(photo);
            QVERIFY2(listing, qPrintable(photo));
            if (perPhoto != QLatin1String("empty file"))
                QCOMPARE(WithoutAccessTime(*listing), WithoutAccessTime(perPhoto));
            else
                QVERIFY2(listing->isEmpty(), qPrintable(photo));
            QCOMPARE(Rename::ParseDateTaken(*listing), perPhotoDate);
        }
        QVERIFY(!session.Failed());
    }

    // One argument per line: a name holding a line break cannot be passed,
    // and that photo alone goes the per-photo way.
    void nameWithLineBreakGoesPerPhoto()
    {
        const QString odd = m_dir.path() + QStringLiteral("/photos/two\nlines.jpg");
        QVERIFY(EdgePhotos::WriteAll(odd, EdgePhotos::ReadAll(m_photo)));
        ExifToolSession session(TestSupport::RealExifTool());
        QCOMPARE(session.Listing(odd), std::nullopt);
        QVERIFY(!session.Failed());
        QVERIFY(Rename::ParseDateTaken(session.Listing(m_photo).value_or(QString())));
    }

    // A killed ExifTool is restarted once; killed again, the session gives up.
    void restartsOnceAfterCrash()
    {
        ExifToolSession session(TestSupport::RealExifTool());
        QVERIFY(session.Listing(m_photo));
        const qint64 first = session.ProcessId();
        QVERIFY(first > 0);
        ::kill(static_cast<pid_t>(first), SIGKILL);
        QTRY_VERIFY(Ended(first));
        const std::optional<QString> again = session.Listing(m_photo);
        QVERIFY(again && Rename::ParseDateTaken(*again) == QStringLiteral("2019:06:15:14:03:22:"));
        const qint64 second = session.ProcessId();
        QVERIFY(second > 0 && second != first);
        Rename::StopExifToolSessions();
        QTRY_VERIFY(Ended(second));
        QCOMPARE(session.Listing(m_photo), std::nullopt);
        QVERIFY(session.Failed());
        QCOMPARE(session.ProcessId(), 0);
    }

    // An ExifTool that never answers: the photo times out, the restarted one
    // hangs too, and the session gives up without leaving a process behind.
    void hungExifToolTimesOut()
    {
        const QString mute = m_dir.path() + QStringLiteral("/mute-exiftool");
        QVERIFY(EdgePhotos::WriteAll(mute, "#!/bin/sh\nexec sleep 600\n"));
        QVERIFY(QFile::setPermissions(mute, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        ExifToolSession session(mute, Platform::HostCodePage(), 300);
        QCOMPARE(session.Listing(m_photo), std::nullopt);
        QVERIFY(!session.Failed());
        QCOMPARE(session.ProcessId(), 0);
        QCOMPARE(session.Listing(m_photo), std::nullopt);
        QVERIFY(session.Failed());
        QCOMPARE(session.ProcessId(), 0);
    }

    // ExifTool ends with the program, even when the program is killed.
    void exifToolDiesWithTheProgram()
    {
        QProcess holder;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FERROWYN_HOLD_SESSION"), m_photo);
        holder.setProcessEnvironment(env);
        holder.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(holder.waitForReadyRead(30000));
        const qint64 exifTool = holder.readLine().trimmed().toLongLong();
        QVERIFY(exifTool > 0);
        QVERIFY(!Ended(exifTool));
        holder.kill();
        QVERIFY(holder.waitForFinished(5000));
        QTRY_VERIFY(Ended(exifTool));
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("FERROWYN_HOLD_SESSION"))
        return HoldSession(qEnvironmentVariable("FERROWYN_HOLD_SESSION"));
    TestExifToolSession test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_exiftoolsession.moc"
