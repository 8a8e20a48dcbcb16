/*
 * Runs the command-line program as a child process inside a fresh temporary folder, then checks
 * its exit code, its two output streams and what the folder holds afterwards. Every row of
 * exitStatus starts from the same layout: a dated IMG_1.JPG, an undated plain.jpg, and empty out
 * and sub folders. Run drops any inherited exiftool override before it sets one, so the shell's
 * environment cannot change a row. A separate test stops a run midway and checks that the private
 * folder under TEMP and the slowed exiftool child are both gone.
 */
#include "support/TestPhotos.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using TestSupport::Entries;

namespace {

// Holds the result of one run. If the program does not finish in time, Run returns a default
// CliRun, so exitCode stays -1 and both streams are empty.
struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

class TestCli : public QObject {
    Q_OBJECT

    CliRun Run(const QStringList &args, const QString &folder, const QByteArray &exifTool = {})
    {
        // An empty exifTool leaves the override variable unset, and the program then finds
        // exiftool itself.
        QProcess cli;
        cli.setWorkingDirectory(folder);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The variable is removed first so that an override from the test's own environment cannot
        // redirect rows that expect the real exiftool. Only a non-empty exifTool puts it back.
        env.remove(QStringLiteral("FERROWYN_EXIFTOOL"));
        if (!exifTool.isEmpty())
            env.insert(QStringLiteral("FERROWYN_EXIFTOOL"), QString::fromUtf8(exifTool));
        cli.setProcessEnvironment(env);
        cli.start(QStringLiteral(FERROWYN_CLI), args);
        // The limit is two minutes. On timeout the empty CliRun makes the exit-code check fail
        // with no output to show.
        if (!cli.waitForFinished(120000))
            return {};
        return {cli.exitCode(), QString::fromUtf8(cli.readAllStandardOutput()),
                QString::fromUtf8(cli.readAllStandardError())};
    }

private Q_SLOTS:
    // Every row below needs the real exiftool. If none is found, the case stops here and no test
    // function runs.
    void initTestCase() { QVERIFY2(!TestSupport::RealExifTool().isEmpty(), "exiftool must be installed"); }

    void exitStatus_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("exifTool");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("stdoutHas");
        QTest::addColumn<QString>("stderrHas");
        QTest::addColumn<QStringList>("entries");    // of the folder afterwards
        QTest::addColumn<QStringList>("outEntries"); // of its out/ folder afterwards
        // This is the folder's listing when nothing moved. It is shared by every row that must
        // leave the photos alone.
        const QStringList untouched{"IMG_1.JPG", "out", "plain.jpg", "sub"};
        QTest::newRow("help") << QStringList{"--help"} << QByteArray() << 0 << "Usage: ferrowyn-cli" << "" << untouched << QStringList();
        QTest::newRow("version") << QStringList{"--version"} << QByteArray() << 0 << "ferrowyn-cli 0." << "" << untouched << QStringList();
        QTest::newRow("no photos") << QStringList{"--in-place"} << QByteArray() << 2 << "" << "no photos given"
                                   << untouched << QStringList();
        QTest::newRow("no destination") << QStringList{"IMG_1.JPG"} << QByteArray() << 2 << ""
                                        << "--output DIR or --in-place" << untouched << QStringList();
        QTest::newRow("unknown option") << QStringList{"--frobnicate", "IMG_1.JPG"} << QByteArray() << 2 << ""
                                        << "unknown option --frobnicate" << untouched << QStringList();
        QTest::newRow("a folder") << QStringList{"--in-place", "sub"} << QByteArray() << 2 << "" << "is a folder"
                                  << untouched << QStringList();
        QTest::newRow("missing output folder")
            << QStringList{"--output", "nowhere", "IMG_1.JPG"} << QByteArray() << 2 << ""
            << "Folder does not exist. Please select another folder." << untouched << QStringList();
        // Pointing the variable at a path with no program makes the run fail with exit code 2
        // before any photo is touched.
        QTest::newRow("missing exiftool") << QStringList{"--in-place", "IMG_1.JPG"} << QByteArray("/no/exiftool") << 2
                                          << "" << "ExifTool was not found" << untouched << QStringList();
        // The date taken, 2019:06:15 14:03:22, becomes 2019-06-15-14_03_22 and the .JPG extension
        // is kept. The progress caption is expected on stderr, and "Done." on stdout.
        QTest::newRow("in place") << QStringList{"--in-place", "IMG_1.JPG"} << QByteArray() << 0 << "Done.\n"
                                  << "Processing: IMG_1.JPG"
                                  << QStringList{"2019-06-15-14_03_22.JPG", "out", "plain.jpg", "sub"} << QStringList();
        // With the pattern "(YYYY) trip" only the year is substituted, giving 2019 trip.JPG.
        QTest::newRow("custom format") << QStringList{"--in-place", "--format", "(YYYY) trip", "IMG_1.JPG"}
                                       << QByteArray() << 0 << "Done.\n" << ""
                                       << QStringList{"2019 trip.JPG", "out", "plain.jpg", "sub"} << QStringList();
        // Exit code 1 marks a partial result. The dated photo is copied into out, the source
        // folder stays as it was, and plain.jpg is listed by its full path because it has no date.
        // {dir} is filled in by exitStatus.
        QTest::newRow("copy with an undated photo")
            << QStringList{"--output", "out", "IMG_1.JPG", "plain.jpg"} << QByteArray() << 1
            << "These files:\n\n{dir}/plain.jpg\n\nwere not renamed because there is no date taken" << "" << untouched
            << QStringList{"2019-06-15-14_03_22.JPG"};
    }

    void exitStatus()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, exifTool);
        QFETCH(int, exitCode);
        QFETCH(QString, stdoutHas);
        QFETCH(QString, stderrHas);
        QFETCH(QStringList, entries);
        QFETCH(QStringList, outEntries);
        // Each row gets its own folder with the same four entries, so one row's renames cannot
        // affect another.
        QTemporaryDir dir;
        QVERIFY(TestSupport::MakeDatedPhoto(dir.filePath("IMG_1.JPG"), "2019:06:15 14:03:22"));
        QVERIFY(TestSupport::MakePhoto(dir.filePath("plain.jpg")));
        QVERIFY(QDir(dir.path()).mkdir("out") && QDir(dir.path()).mkdir("sub"));

        const CliRun run = Run(args, dir.path(), exifTool);

        QVERIFY2(run.exitCode == exitCode, qPrintable(run.out + run.err));
        // replace edits the fetched copy, so rows without {dir} are unchanged. An empty stdoutHas
        // is contained in any output, so such a row puts no demand on stdout.
        QVERIFY2(run.out.contains(stdoutHas.replace(QLatin1String("{dir}"), dir.path())), qPrintable(run.out));
        QVERIFY2(run.err.contains(stderrHas), qPrintable(run.err));
        QCOMPARE(Entries(dir.path()), entries);
        QCOMPARE(Entries(dir.filePath("out")), outEntries);
    }

    // Told to end in the middle of a run, the program leaves no private
    // folder behind and the photo keeps its name.
    void terminationRemovesThePrivateFolder()
    {
        // The photo and TEMP live in separate folders, so anything found in temp afterwards comes
        // from the run itself.
        QTemporaryDir dir;
        QTemporaryDir temp;
        QVERIFY(TestSupport::MakeDatedPhoto(dir.filePath("IMG_1.JPG"), "2019:06:15 14:03:22"));
        const QString slow = dir.filePath("slow-exiftool");
        // The script sits beside the photo, which is why the final listing expects slow-exiftool
        // next to IMG_1.JPG.
        QVERIFY(TestSupport::MakeSlowExifTool(slow, 5));

        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FERROWYN_EXIFTOOL"), slow);
        // With TEMP pointing at an empty folder, the private folder can be seen to appear and
        // later to vanish.
        env.insert(QStringLiteral("TEMP"), temp.path());
        cli.setProcessEnvironment(env);
        cli.start(QStringLiteral(FERROWYN_CLI), {QStringLiteral("--in-place"), dir.filePath("IMG_1.JPG")});
        // The private folder appears once the run has begun.
        QTRY_VERIFY_WITH_TIMEOUT(!Entries(temp.path()).isEmpty(), 10000);
        // terminate asks the program to stop (SIGTERM on Unix). The test then expects it to clean
        // up and exit normally with code 130.
        cli.terminate();
        QVERIFY(cli.waitForFinished(10000));
        QCOMPARE(cli.exitCode(), 130);
        QCOMPARE(Entries(temp.path()), QStringList());
        QCOMPARE(Entries(dir.path()), QStringList({"IMG_1.JPG", "slow-exiftool"}));
        // The slow ExifTool was stopped with it.
        auto stillRunning = [&] {
            QProcess pgrep;
            pgrep.start(QStringLiteral("pgrep"), {QStringLiteral("-f"), slow});
            pgrep.waitForFinished();
            return pgrep.readAllStandardOutput();
        };
        QTRY_COMPARE_WITH_TIMEOUT(stillRunning(), QByteArray(), 5000);
    }
};

QTEST_MAIN(TestCli)
#include "tst_cli.moc"
