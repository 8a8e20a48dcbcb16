// SPDX-License-Identifier: GPL-3.0-or-later
#include "filelist/AddFiles.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"
#include "rename/journal/Journal.h"
#include "support/TestPhotos.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <unistd.h>

using TestSupport::Entries;

namespace {

// One finished child process: its exit code and both streams decoded as UTF-8. Finish returns this
// default, with exitCode -1, when the child does not end in time, and no test expects -1, so a
// hung run fails on its exit code.
struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Bytes as one bash word, $'\xNN...': any byte, 0xFF included, reaches the
// program unchanged, which a QStringList of arguments cannot do.
QString Bash(const QByteArray &bytes)
{
    // Builds one bash ANSI-C quoted word by writing every byte as a \x escape, so no byte needs a
    // quoting rule of its own: the bytes "a/" become $'\x61\x2f', and byte 0xFF becomes $'\xff'.
    QString word = QStringLiteral("$'");
    // The cast to uchar is needed because char may be signed, and byte 0xFF would then format as
    // -1. Width 2 with '0' fill keeps every escape at two digits: 0x0A gives \x0a, not \xa, which
    // bash would join with a following hex digit.
    for (char byte : bytes)
        word += QStringLiteral("\\x%1").arg(static_cast<uchar>(byte), 2, 16, QLatin1Char('0'));
    return word + QLatin1Char('\'');
}

// Text goes through QFile::encodeName, the 8-bit form Qt uses for file names, so a name made in Qt
// reaches the program as the same bytes Qt used to create the file.
QString Bash(const QString &text) { return Bash(QFile::encodeName(text)); }

// Every path under `folder`, relative to it, as raw bytes, sorted.
QList<QByteArray> RawTree(const QByteArray &folder)
{
    // Lists everything under the folder, directories included, as raw native bytes, so names
    // holding byte 0xFF compare exactly. QByteArray compares bytes unsigned, so a root holding
    // out/ and \xff/p.jpg sorts as "out", "\xff", "\xff/p.jpg" whatever order the directory gives.
    QList<QByteArray> paths;
    const std::filesystem::path root(folder.toStdString());
    for (const auto &entry : std::filesystem::recursive_directory_iterator(root))
        paths << QByteArray::fromStdString(entry.path().lexically_relative(root).native());
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Checks one stream against what it must hold and what it must not: an empty
// `has` means the stream must be empty.
bool StreamIs(const QString &stream, const QString &has, const QString &lacks)
{
    // An empty `has` means the stream must be wholly empty, and `lacks` is then not looked at.
    // Otherwise the stream must contain `has` and not contain `lacks`, and `lacks` must itself be
    // non-empty, so every row that expects text also names text that must be absent.
    if (has.isEmpty())
        return stream.isEmpty();
    return !lacks.isEmpty() && stream.contains(has) && !stream.contains(lacks);
}

// The program as a bash word.
const QString Cli = Bash(QStringLiteral(FERROWYN_CLI));

// Removes what a temporary folder holds before the folder itself goes: Qt
// cannot remove entries whose names are not text.
struct RawCleanup {
    // The raw bytes of the temporary folder's path, as QFile::encodeName gave them.
    QByteArray folder;
    ~RawCleanup()
    {
        // The error_code overload of remove_all reports failure instead of throwing, so the
        // destructor cannot throw. Declared after its QTemporaryDir, the cleanup object is
        // destroyed first, so the tree with 0xFF names is gone before QTemporaryDir removes the
        // folder.
        std::error_code error;
        std::filesystem::remove_all(folder.toStdString(), error);
    }
};

} // namespace

// Each test starts the command-line program as a child: directly with a Qt argument list through
// Run, or through bash with RunBash when arguments hold bytes that are not text or need
// redirections; both wait in Finish. All runs share the data folder set in initTestCase, so
// journals of earlier tests remain unless a test clears the journal folder first.
class TestCli : public QObject {
    Q_OBJECT

    QProcessEnvironment Environment(const QByteArray &exifTool = {}, const QString &temp = {})
    {
        // Starts from the current environment, which carries XDG_DATA_HOME from initTestCase, and
        // drops FERROWYN_EXIFTOOL so a value inherited from the caller cannot steer a run; it
        // comes back only when exifTool is given. TEMP is set only when given, to a folder the
        // test then expects to find empty.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("FERROWYN_EXIFTOOL"));
        if (!exifTool.isEmpty())
            env.insert(QStringLiteral("FERROWYN_EXIFTOOL"), QString::fromUtf8(exifTool));
        if (!temp.isEmpty())
            env.insert(QStringLiteral("TEMP"), temp);
        // script -c runs its command through $SHELL, and the commands built here use bash's $'...'
        // quoting, so SHELL is set to bash for every child.
        env.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/bash"));
        return env;
    }

    CliRun Finish(QProcess &process)
    {
        // Closing standard input gives the child end-of-file at once should it read it, instead of
        // leaving it waiting. The wait allows 120000 ms, two minutes, for one run.
        process.closeWriteChannel();
        if (!process.waitForFinished(120000))
            return {};
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    CliRun Run(const QStringList &args, const QString &folder, const QByteArray &exifTool = {})
    {
        QProcess cli;
        // The working folder is the test's photo folder, so relative arguments such as "IMG_1.JPG"
        // and "out" resolve there.
        cli.setWorkingDirectory(folder);
        cli.setProcessEnvironment(Environment(exifTool));
        // Arguments go as a QStringList, which Qt turns into bytes itself; names holding byte 0xFF
        // therefore have to go through RunBash and Bash words instead.
        cli.start(QStringLiteral(FERROWYN_CLI), args);
        return Finish(cli);
    }

    CliRun RunBash(const QString &command, const QString &temp = {})
    {
        QProcess bash;
        bash.setProcessEnvironment(Environment({}, temp));
        // The whole command is one -c string; callers build it from Bash words, so each argument
        // arrives as its exact bytes.
        bash.start(QStringLiteral("bash"), {QStringLiteral("-c"), command});
        return Finish(bash);
    }

    // The user's data folder, where runs keep their journals; the program
    // finds it through XDG_DATA_HOME, inherited from this test.
    QTemporaryDir m_data;

private Q_SLOTS:
    void initTestCase()
    {
        // Rows and tests run the real ExifTool, directly or behind wrapper scripts that exec it,
        // so the case stops at once without it.
        QVERIFY2(!TestSupport::RealExifTool().isEmpty(), "exiftool must be installed");
        // qputenv changes this process's own environment, which
        // QProcessEnvironment::systemEnvironment reads, so every child finds its journals under
        // m_data; undoAndListRuns checks that Rename::DefaultJournalFolder lies under it.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
    }

    void exitStatus_data()
    {
        // Columns: arguments, the ExifTool path to put in FERROWYN_EXIFTOOL (empty: none), the
        // exit code, text each stream must and must not hold (see StreamIs), and the sorted
        // entries of the photo folder and of its out/ folder afterwards.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("exifTool");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("stdoutHas"); // empty: nothing on stdout
        QTest::addColumn<QString>("stdoutLacks");
        QTest::addColumn<QString>("stderrHas"); // empty: nothing on stderr
        QTest::addColumn<QString>("stderrLacks");
        QTest::addColumn<QStringList>("entries");    // of the folder afterwards
        QTest::addColumn<QStringList>("outEntries"); // of its out/ folder afterwards
        // The folder as exitStatus sets it up: `untouched` means nothing moved; `renamed` has
        // IMG_1.JPG under its date, 2019:06:15 14:03:22 written as 2019-06-15-14_03_22, with the
        // extension kept as it was.
        const QStringList untouched{"IMG_1.JPG", "out", "plain.jpg", "sub"};
        const QStringList renamed{"2019-06-15-14_03_22.JPG", "out", "plain.jpg", "sub"};
        const QString usage = "Usage: ferrowyn-cli (--output DIR | --in-place)";
        // --help alone exits 0 with text about the required destination on stdout and nothing on
        // stderr.
        QTest::newRow("help") << QStringList{"--help"} << QByteArray() << 0
                              << "One of --output and --in-place is required"
                              << "the default"
                              << ""
                              << "" << untouched << QStringList();
        // -h given with a photo still exits 0 with the usage and no "Done.", so the help option
        // ends the run before the photo is touched.
        QTest::newRow("-h") << QStringList{"-h", "IMG_1.JPG"} << QByteArray() << 0 << usage << "Done."
                            << ""
                            << "" << untouched << QStringList();
        // The version line is matched as a whole line, and the usage must not follow it.
        QTest::newRow("version") << QStringList{"--version"} << QByteArray() << 0 << "ferrowyn-cli 0.1.0\n"
                                 << usage << ""
                                 << "" << untouched << QStringList();
        // From here on, refused invocations exit 2 with the reason on stderr, nothing on stdout,
        // no "Processing" caption and the folder unchanged.
        QTest::newRow("no photos") << QStringList{"--in-place"} << QByteArray() << 2 << ""
                                   << ""
                                   << "ferrowyn-cli: no photos or folders given"
                                   << "Processing" << untouched << QStringList();
        QTest::newRow("no destination") << QStringList{"IMG_1.JPG"} << QByteArray() << 2 << ""
                                        << ""
                                        << "--output DIR or --in-place"
                                        << "Processing" << untouched << QStringList();
        QTest::newRow("both destinations")
            << QStringList{"--in-place", "--output", "out", "IMG_1.JPG"} << QByteArray() << 2 << ""
            << ""
            << "--output and --in-place exclude each other"
            << "Processing" << untouched << QStringList();
        QTest::newRow("unknown option") << QStringList{"--frobnicate", "IMG_1.JPG"} << QByteArray() << 2 << ""
                                        << ""
                                        << "Unknown option 'frobnicate'"
                                        << "Processing" << untouched << QStringList();
        QTest::newRow("missing value") << QStringList{"--in-place", "IMG_1.JPG", "--format"} << QByteArray() << 2 << ""
                                       << ""
                                       << "Missing value after '--format'"
                                       << "Processing" << untouched << QStringList();
        // Each bad --burst-order value is refused: a wrong case, a path, a control character and
        // an empty value. The value goes after "=", so the empty one is still an option carrying
        // an empty value.
        for (const char *order : {"Shot", "../list", "list\x01", ""})
            QTest::newRow(qPrintable(QStringLiteral("burst order \"%1\"").arg(QString::fromLatin1(order))))
                << QStringList{"--in-place", QStringLiteral("--burst-order=") + QString::fromLatin1(order), "IMG_1.JPG"}
                << QByteArray() << 2 << "" << "" << "--burst-order is shot or list" << "Processing" << untouched
                << QStringList();
        // "list" given as a separate word is taken, and the run renames IMG_1.JPG as usual.
        QTest::newRow("burst order in list order") << QStringList{"--in-place", "--burst-order", "list", "IMG_1.JPG"}
                                                   << QByteArray() << 0 << "Done." << "These files"
                                                   << "Processing: IMG_1.JPG" << "Application Error" << renamed
                                                   << QStringList();
        QTest::newRow("burst order with --list-runs") << QStringList{"--list-runs", "--burst-order=list"} << QByteArray()
                                                      << 2 << "" << "" << "take no other options" << "Processing" << untouched
                                                      << QStringList();
        // Camera clocks: the names move, the photos do not change.
        auto shifted = [&](const char *name) { return QStringList{name, "out", "plain.jpg", "sub"}; };
        // One hour added: 14:03:22 becomes 15:03:22, so the name ends 15_03_22.
        QTest::newRow("shift every photo") << QStringList{"--in-place", "--shift=+1:00:00", "IMG_1.JPG"} << QByteArray()
                                           << 0 << "Done." << "These files" << "Processing: IMG_1.JPG"
                                           << "Application Error" << shifted("2019-06-15-15_03_22.JPG") << QStringList();
        // "(unknown camera)" is the camera label --list-cameras prints for these photos. "-1d
        // 0:05" takes a day and five minutes: 2019-06-15 14:03:22 becomes 2019-06-14 13:58:22, so
        // the minus sign covers both parts.
        QTest::newRow("shift a camera") << QStringList{"--in-place", "--shift", "(unknown camera)=-1d 0:05", "IMG_1.JPG"}
                                        << QByteArray() << 0 << "Done." << "These files" << "Processing: IMG_1.JPG"
                                        << "Application Error" << shifted("2019-06-14-13_58_22.JPG") << QStringList();
        // The line is matched with its tabs; its two date columns both hold IMG_1.JPG's date, the
        // only date among the two files, and no run follows, so "Done" is absent.
        QTest::newRow("list cameras") << QStringList{"--list-cameras", "IMG_1.JPG", "plain.jpg"} << QByteArray() << 0
                                      << "(unknown camera)\t2\t2019-06-15 14:03:22\t2019-06-15 14:03:22\n"
                                      << "Done" << "" << "" << untouched << QStringList();
        // An offset for a camera name no listed photo carries is refused, whether the name is a
        // relative path or holds an escape sequence.
        for (const char *shift : {"../=+1:00", "Nikon\x1b[31m=+1:00"})
            QTest::newRow(qPrintable(QStringLiteral("shift a camera not listed: %1").arg(QString::fromLatin1(shift))))
                << QStringList{"--in-place", QStringLiteral("--shift=") + QString::fromLatin1(shift), "IMG_1.JPG"}
                << QByteArray() << 2 << "" << "" << "no listed photo was taken with the camera" << "Processing"
                << untouched << QStringList();
        // Offsets the syntax refuses: 60 minutes, an hour count far beyond range, an empty camera
        // before "=", a trailing line end, and an empty value.
        for (const char *shift : {"+1:60", "+99999999999999:00", "=+1:00", "+1:00\n", ""})
            QTest::newRow(qPrintable(QStringLiteral("bad shift \"%1\"").arg(QString::fromLatin1(shift))))
                << QStringList{"--in-place", QStringLiteral("--shift=") + QString::fromLatin1(shift), "IMG_1.JPG"}
                << QByteArray() << 2 << "" << "" << "--shift takes [CAMERA=]OFFSET" << "Processing" << untouched
                << QStringList();
        // Two offsets without a camera name the same target twice and are refused rather than
        // added together.
        QTest::newRow("shift every photo twice")
            << QStringList{"--in-place", "--shift=+1:00", "--shift=-1:00", "IMG_1.JPG"} << QByteArray() << 2 << ""
            << "" << "given twice" << "Processing" << untouched << QStringList();
        // --list-cameras runs nothing, so run options beside it are refused.
        QTest::newRow("list cameras and run options") << QStringList{"--list-cameras", "--in-place", "IMG_1.JPG"}
                                                      << QByteArray() << 2 << "" << "" << "takes only --ext" << "Processing"
                                                      << untouched << QStringList();
        // sub holds only notes.txt, which is not taken without --ext, so nothing is added and the
        // run exits 2.
        QTest::newRow("an empty folder") << QStringList{"--in-place", "sub"} << QByteArray() << 2 << ""
                                         << ""
                                         << "No files added.\n"
                                         << "Processing" << untouched << QStringList();
        // --ext with an empty value is refused before any folder is read.
        QTest::newRow("empty extension") << QStringList{"--in-place", "--ext=", "sub"} << QByteArray() << 2 << ""
                                         << ""
                                         << "--ext needs an extension"
                                         << "Processing" << untouched << QStringList();
        // A relative --output folder that does not exist is refused with the same text a dialog
        // would show.
        QTest::newRow("missing output folder")
            << QStringList{"--output", "nowhere", "IMG_1.JPG"} << QByteArray() << 2 << ""
            << ""
            << "Folder does not exist. Please select another folder."
            << "Processing" << untouched << QStringList();
        // ExifTool is needed only for a file the in-process reader hands
        // over; without it such a run is refused before anything moves.
        QTest::newRow("missing exiftool")
            << QStringList{"--in-place", "IMG_1.JPG", "sub/notes.txt"} << QByteArray("/no/exiftool") << 2 << ""
            << ""
            << "ExifTool was not found"
            << "Processing" << untouched << QStringList();
        // With ExifTool missing but both photos read in-process, the run goes on: IMG_1.JPG is
        // renamed, plain.jpg has no date and is reported, exit 1, and ExifTool is never mentioned.
        QTest::newRow("missing exiftool, every photo read in-process")
            << QStringList{"--in-place", "IMG_1.JPG", "plain.jpg"} << QByteArray("/no/exiftool") << 1
            << "{dir}/plain.jpg\n\nwere not renamed"
            << "could not be renamed"
            << "Processing: plain.jpg"
            << "ExifTool" << QStringList{"2019-06-15-14_03_22.JPG", "out", "plain.jpg", "sub"} << QStringList();
        // The plain run in place: exit 0, IMG_1.JPG renamed and nothing reported as left over.
        QTest::newRow("in place") << QStringList{"--in-place", "IMG_1.JPG"} << QByteArray() << 0 << "Done.\n"
                                  << "These files"
                                  << "Processing: IMG_1.JPG"
                                  << "Application Error" << renamed << QStringList();
        // "(YYYY) trip" gives "2019 trip.JPG": the year token becomes 2019 and the parentheses do
        // not remain.
        QTest::newRow("custom format") << QStringList{"--in-place", "--format", "(YYYY) trip", "IMG_1.JPG"}
                                       << QByteArray() << 0 << "Done.\n"
                                       << "These files"
                                       << "Processing: IMG_1.JPG"
                                       << "Application Error" << QStringList{"2019 trip.JPG", "out", "plain.jpg", "sub"}
                                       << QStringList();
        // The expected stdout is written with CR LF line ends; exitStatus turns them into LF
        // before matching. IMG_1.JPG is copied into out/, plain.jpg has no date, and the photo
        // folder itself is left as it was.
        QTest::newRow("copy with an undated photo")
            << QStringList{"--output=out", "IMG_1.JPG", "plain.jpg"} << QByteArray() << 1
            << "Done.\r\n\r\n0 renamed, 1 copied, 0 already named, 1 without a date, 0 failed, 0 not processed; "
               "output folder: out.\r\n\r\nThese files:\r\n\r\n{dir}/plain.jpg\r\n\r\nwere not renamed because there "
               "is no date taken"
            << "could not be renamed or copied"
            << "Processing: plain.jpg"
            << "Application Error" << untouched << QStringList{"2019-06-15-14_03_22.JPG"};
        // A format that gives no name is refused before anything moves.
        QTest::newRow("empty format") << QStringList{"--in-place", "--format", "", "IMG_1.JPG"} << QByteArray() << 2
                                      << ""
                                      << ""
                                      << "The name format gives no file name"
                                      << "Processing" << untouched << QStringList();
        // A format ending in "/" gives only a folder and no file name, so it is refused.
        QTest::newRow("format ending in /")
            << QStringList{"--output", "out", "--format=YYYY/", "IMG_1.JPG"} << QByteArray() << 2 << ""
            << ""
            << "The name format gives no file name"
            << "Processing" << untouched << QStringList();
        // So is one without a date token: every photo would get one name.
        QTest::newRow("format in lower case")
            << QStringList{"--in-place", "--format", "yyyy-mm-dd", "IMG_1.JPG"} << QByteArray() << 2 << ""
            << ""
            << "The name format holds no date: YYYY, MM, DD, HH, NN and SS, in capitals, stand for the year, month, "
               "day, hour, minute and second. \"yyyy\", \"mm\", \"dd\" are text, not tokens."
            << "Processing" << untouched << QStringList();
        // The check on the format comes before the preview, so a dry run is refused too.
        QTest::newRow("format without a token, dry run")
            << QStringList{"--output", "out", "--dry-run", "--format=Trip", "IMG_1.JPG"} << QByteArray() << 2 << ""
            << ""
            << "The name format holds no date"
            << "Processing" << untouched << QStringList();
        // "--" ends the options: what follows is a photo, even "--help".
        QTest::newRow("-- ends the options")
            << QStringList{"--in-place", "IMG_1.JPG", "--", "--help"} << QByteArray() << 1
            << "These files:\n\n{dir}/--help\n\ncould not be renamed or copied" << usage << "Processing: --help"
            << "Application Error" << renamed << QStringList();
    }

    void exitStatus()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, exifTool);
        QFETCH(int, exitCode);
        QFETCH(QString, stdoutHas);
        QFETCH(QString, stdoutLacks);
        QFETCH(QString, stderrHas);
        QFETCH(QString, stderrLacks);
        QFETCH(QStringList, entries);
        QFETCH(QStringList, outEntries);
        QTemporaryDir dir;
        // One dated photo and one without a date, plus empty out/ and sub/ folders.
        QVERIFY(TestSupport::MakeDatedPhoto(dir.filePath("IMG_1.JPG"), "2019:06:15 14:03:22"));
        QVERIFY(TestSupport::MakePhoto(dir.filePath("plain.jpg")));
        QVERIFY(QDir(dir.path()).mkdir("out") && QDir(dir.path()).mkdir("sub"));
        // A TIFF file's header under another name: the in-process reader
        // hands it to ExifTool.
        QFile notes(dir.filePath("sub/notes.txt"));
        // The length 44 is given because the literal holds NUL bytes: the 10-byte header plus the
        // 34-character text line. Without it the QByteArray would stop at the first NUL.
        QVERIFY(notes.open(QIODevice::WriteOnly)
                && notes.write(QByteArray("II*\0\x08\0\0\0\0\0Create Date : 2001:01:01 01:01:01\n", 44)) > 0);
        notes.close();

        // The run happens in the photo folder with this row's ExifTool setting.
        const CliRun run = Run(args, dir.path(), exifTool);

        // The exit code is checked first, and both streams are shown when it differs.
        QVERIFY2(run.exitCode == exitCode, qPrintable(run.out + run.err));
        // The console shows the run's CR LF line ends as plain line ends.
        QVERIFY2(StreamIs(run.out, stdoutHas.replace("{dir}", dir.path()).replace("\r\n", "\n"), stdoutLacks),
                 qPrintable(run.out));
        // Only the stdout expectations carry {dir} and CR LF, so stderr is matched as written.
        QVERIFY2(StreamIs(run.err, stderrHas, stderrLacks), qPrintable(run.err));
        // Entries lists names sorted, so the comparison does not depend on directory order.
        QCOMPARE(Entries(dir.path()), entries);
        QCOMPARE(Entries(dir.filePath("out")), outEntries);
    }

    // The offsets a run's names were made with are in its journal, shown by
    // --list-runs as given; --undo puts the names back.
    void shiftsAreRecorded()
    {
        QTemporaryDir dir;
        QVERIFY(TestSupport::MakeDatedPhoto(dir.filePath("IMG_1.JPG"), "2019:12:31 23:30:00"));
        // Two offsets, one for "(unknown camera)" and one without a camera. The expected name
        // 2020-01-01-00_30_00 is 23:30:00 plus the camera's hour alone; applying -0:05 as well
        // would give 00:25:00, so the camera's offset is the one applied to this photo.
        const CliRun run = Run({"--in-place", "--shift", "(unknown camera)=+1:00:00", "--shift=-0:05", "IMG_1.JPG"},
                               dir.path(), {});
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QCOMPARE(Entries(dir.path()), QStringList{"2020-01-01-00_30_00.JPG"});
        const CliRun runs = Run({"--list-runs"}, dir.path(), {});
        // The run's second line of --list-runs lists both offsets as they were given.
        const QStringList lines = runs.out.split('\n');
        QVERIFY2(lines.size() > 1 && lines[1] == "    shift (unknown camera)=+1:00:00, -0:05", qPrintable(runs.out));
        // Undo must bring back the original name from the journal.
        QVERIFY2(Run({"--undo"}, dir.path(), {}).exitCode == 0, "undo");
        QCOMPARE(Entries(dir.path()), QStringList{"IMG_1.JPG"});
    }

    // A folder is scanned with all its sub-folders, level by level, for the
    // files --ext names; a file is taken as it is; the list keeps the order of
    // the arguments. The order shows in the progress, one caption per file.
    void folderArguments_data()
    {
        // Columns: arguments, exit code, the paths expected in the progress in order, and the text
        // stdout must and must not hold.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("processed"); // in order
        QTest::addColumn<QString>("stdoutHas");     // empty: nothing on stdout
        QTest::addColumn<QString>("stdoutLacks");
        // Level order: tree's own files, then sub1 and sub2, then sub1/deep, although deep lies
        // under sub1, which comes before sub2. ~tmp.jpg, .hidden.jpg and notes.txt are not taken.
        QTest::newRow("a tree, level by level")
            << QStringList{"--in-place", "tree"} << 0
            << QStringList{"tree/a.JPG", "tree/b.jpg", "tree/sub1/c.jpg", "tree/sub2/d.jpg", "tree/sub1/deep/e.jpg"}
            << "Done.\n"
            << "These files";
        // "*" takes notes.txt, which has no date, so the run exits 1; ~tmp.jpg and .hidden.jpg are
        // still left out.
        QTest::newRow("--ext *: every file")
            << QStringList{"--in-place", "--ext", "*", "tree"} << 1
            << QStringList{"tree/a.JPG",      "tree/b.jpg",      "tree/notes.txt",
                           "tree/sub1/c.jpg", "tree/sub2/d.jpg", "tree/sub1/deep/e.jpg"}
            << "These files:\n\n{dir}/tree/notes.txt\n\nwere not renamed"
            << "could not be renamed";
        // "TXT" matches notes.txt without regard to case, and no photo is taken.
        QTest::newRow("--ext TXT") << QStringList{"--in-place", "--ext", "TXT", "tree"} << 1
                                   << QStringList{"tree/notes.txt"} << "{dir}/tree/notes.txt\n\nwere not renamed"
                                   << "a.JPG";
        // Arguments keep their order, each folder expanded where it stands; loose/~y.jpg named
        // directly is processed although "~" names are left out of folder scans.
        QTest::newRow("files and folders keep their order")
            << QStringList{"--output", "out", "tree/sub2", "loose/z.jpg", "tree/sub1", "loose/~y.jpg"} << 0
            << QStringList{"tree/sub2/d.jpg", "loose/z.jpg", "tree/sub1/c.jpg", "tree/sub1/deep/e.jpg", "loose/~y.jpg"}
            << "Done.\n"
            << "These files";
        // z.jpg named twice and found again in loose/ is processed once, and the two repeats are
        // counted as already in the list; loose/~y.jpg is not taken.
        QTest::newRow("a photo named twice, and again in its folder")
            << QStringList{"--output", "out", "loose/z.jpg", "loose/z.jpg", "loose"} << 0 << QStringList{"loose/z.jpg"}
            << "0 renamed, 1 copied, 0 already named, 0 without a date, 0 failed, 0 not processed; output folder: "
               "out.\n\n2 file(s) already in the list were not added again.\n"
            << "2 copied";
        // No file matches: exit 2, nothing on stdout and no caption.
        QTest::newRow("no file matches") << QStringList{"--in-place", "--ext", "png", "tree"} << 2 << QStringList()
                                         << ""
                                         << "";
    }

    void folderArguments()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QStringList, processed);
        QFETCH(QString, stdoutHas);
        QFETCH(QString, stdoutLacks);
        QTemporaryDir dir;
        // One dated photo, copied: every photo has the same date.
        const QString seed = dir.filePath("seed.jpg");
        // One dated seed copied everywhere gives every photo the same date, 2019-06-15 14:03:22.
        QVERIFY(TestSupport::MakeDatedPhoto(seed, "2019:06:15 14:03:22"));
        const QStringList photos{"tree/b.jpg",       "tree/a.JPG",      "tree/~tmp.jpg",
                                 "tree/.hidden.jpg", "tree/sub1/c.jpg", "tree/sub1/deep/e.jpg",
                                 "tree/sub2/d.jpg",  "loose/z.jpg",     "loose/~y.jpg"};
        // mkpath creates each photo's parent folder, and succeeds when it already exists.
        for (const QString &photo : photos)
            QVERIFY(QDir(dir.path()).mkpath(QFileInfo(photo).path()) && QFile::copy(seed, dir.filePath(photo)));
        // The seed goes, so only the prepared files remain in the folder.
        QVERIFY(QFile::remove(seed));
        QFile notes(dir.filePath("tree/notes.txt"));
        QVERIFY(notes.open(QIODevice::WriteOnly) && notes.write("no photo\n") > 0);
        notes.close();
        QVERIFY(QDir(dir.path()).mkdir("out"));

        // Runs in the prepared folder; this table leaves ExifTool as the environment finds it.
        const CliRun run = Run(args, dir.path());

        QVERIFY2(run.exitCode == exitCode, qPrintable(run.out + run.err));
        QVERIFY2(StreamIs(run.out, stdoutHas.replace("{dir}", dir.path()), stdoutLacks), qPrintable(run.out));
        QStringList captions;
        // A progress line on stderr holds "] Processing: " followed by the file name; 14 is that
        // marker's length. Repeated captions in a row are folded, so the list holds one name per
        // file in processing order.
        for (const QString &line : run.err.split(QLatin1Char('\n'))) {
            const qsizetype at = line.indexOf(QLatin1String("] Processing: "));
            if (at >= 0 && (captions.isEmpty() || captions.last() != line.mid(at + 14)))
                captions << line.mid(at + 14);
        }
        QStringList names;
        // The expected paths are reduced to file names, as the captions show only names.
        for (const QString &photo : processed)
            names << QFileInfo(photo).fileName();
        QCOMPARE(captions, names);
        // An empty list also says "No files added." on stderr.
        if (exitCode == 2)
            QVERIFY2(run.err.contains(QLatin1String("No files added.\n")), qPrintable(run.err));
        // Each processed photo got its date, in its own folder or in out/.
        const bool copied = args.first() == QLatin1String("--output");
        // A copy leaves the source in place; a rename removes it and puts the dated name in the
        // same folder with the same extension, so tree/a.JPG becomes tree/2019-06-15-14_03_22.JPG.
        // notes.txt has no date and stays, so it is passed over.
        for (const QString &photo : processed) {
            if (photo.endsWith(QLatin1String(".txt")))
                continue;
            const QFileInfo info(dir.filePath(photo));
            QVERIFY2(copied == info.exists(), qPrintable(photo));
            if (!copied)
                QVERIFY2(QFile::exists(info.path() + "/2019-06-15-14_03_22." + info.suffix()), qPrintable(photo));
        }
        // Copies go into out/, one per processed file: five for the row keeping order, one for the
        // photo named twice.
        if (copied)
            QCOMPARE(Entries(dir.filePath("out")).size(), processed.size());
        // Left out of every scan: "~" names and a dot-file its owner may write.
        QVERIFY(QFile::exists(dir.filePath("tree/~tmp.jpg")) && QFile::exists(dir.filePath("tree/.hidden.jpg")));
    }

    // Qt decodes byte 0xFF into U+FFFD: a path holding bytes that are not
    // text must never reach the file that is really named with U+FFFD.
    void namesThatAreNotTextAreNeverActedOn_data()
    {
        // `cd` is a path under the temporary folder that bash enters before starting the program
        // (empty: the folder itself). Arguments are raw bytes, with {dir} standing for the
        // folder's bytes; `changes` lists the expected differences in the raw tree.
        QTest::addColumn<QByteArray>("cd");
        QTest::addColumn<QList<QByteArray>>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("stdoutHas"); // empty: nothing on stdout
        QTest::addColumn<QString>("stderrHas");
        QTest::addColumn<QString>("stderrLacks");
        QTest::addColumn<QList<QByteArray>>("changes"); // "old>new" paths; "old" empty for a copy

        // `replacement` is U+FFFD in UTF-8, the bytes of a name that really holds the character Qt
        // gives for byte 0xFF. renamedOk and copiedOk are the change entries for ok.jpg, dated
        // 2020-01-02 03:04:05.
        const QByteArray ff("\xff"), replacement("\xef\xbf\xbd"), ok("ok.jpg");
        const QString fffd(QChar(0xFFFD));
        const QByteArray renamedOk("ok.jpg>2020-01-02-03_04_05.jpg"), copiedOk(">out/2020-01-02-03_04_05.jpg");
        // Each report of names left out ends with this paragraph.
        const QString section = "\n\nwere not handled because their names are not valid text.\n";
        // \xff.jpg is refused and shown escaped as \xff; ok.jpg is renamed, and the run exits 1.
        QTest::newRow("name with byte 0xFF")
            << QByteArray() << QList<QByteArray>{"--in-place", ff + ".jpg", ok} << 1
            << "Done.\n\n1 renamed, 0 copied, 0 already named, 0 without a date, 0 failed, 0 not processed.\n"
               "\nThese files:\n\n{dir}/\\xff.jpg"
                   + section
            << "Processing: ok.jpg" << fffd << QList<QByteArray>{renamedOk};
        // Only the refused name given: nothing is added, stdout stays empty and the run exits 2.
        QTest::newRow("only the name with byte 0xFF")
            << QByteArray() << QList<QByteArray>{"--in-place", ff + ".jpg"} << 2 << ""
            << "No files added.\n\nThese files:\n\n{dir}/\\xff.jpg" + section << fffd << QList<QByteArray>();
        QTest::newRow("copy, name with byte 0xFF")
            << QByteArray() << QList<QByteArray>{"--output", "out", ff + ".jpg", ok} << 1
            << "These files:\n\n{dir}/\\xff.jpg" + section << "Processing: ok.jpg" << fffd
            << QList<QByteArray>{copiedOk};
        // In a folder named \xff, relative names cannot be made into text, so p.jpg and even
        // ../ok.jpg, which leads back to the text-named root, are refused.
        QTest::newRow("relative path in a folder with byte 0xFF")
            << ff << QList<QByteArray>{"--in-place", "p.jpg", "../ok.jpg"} << 2 << ""
            << "No files added.\n\nThese files:\n\n{dir}/\\xff/p.jpg\n{dir}/\\xff/../ok.jpg" + section << fffd
            << QList<QByteArray>();
        // From the same folder a full path that is text works, and ok.jpg is renamed.
        QTest::newRow("full path in a folder with byte 0xFF")
            << ff << QList<QByteArray>{"--in-place", "{dir}/ok.jpg"} << 0 << "Done.\n"
            << "Processing: ok.jpg" << fffd << QList<QByteArray>{renamedOk};
        // An --output folder that is not text is refused, whether given as a separate word or
        // after "=".
        QTest::newRow("output folder with byte 0xFF")
            << QByteArray() << QList<QByteArray>{"--output", ff, ok} << 2 << ""
            << "the folder given with --output is not valid text" << fffd << QList<QByteArray>();
        QTest::newRow("--output=, folder with byte 0xFF")
            << QByteArray() << QList<QByteArray>{"--output=" + ff, ok} << 2 << ""
            << "the folder given with --output is not valid text" << fffd << QList<QByteArray>();
        // From a folder named \xff a relative output folder cannot be resolved as text, so the
        // program asks for a full path.
        QTest::newRow("relative output folder from a folder with byte 0xFF")
            << ff << QList<QByteArray>{"--output", "../out", "{dir}/ok.jpg"} << 2 << ""
            << "give --output as a full path" << fffd << QList<QByteArray>();
        // A format or an extension that is not text is refused before anything is read.
        QTest::newRow("format with byte 0xFF")
            << QByteArray() << QList<QByteArray>{"--in-place", "--format", "YYYY" + ff, ok} << 2 << ""
            << "the text given with --format is not valid text" << fffd << QList<QByteArray>();
        QTest::newRow("extension with byte 0xFF")
            << QByteArray() << QList<QByteArray>{"--in-place", "--ext", ff, "."} << 2 << ""
            << "the extension given with --ext is not valid text" << fffd << QList<QByteArray>();
        // The scan leaves out the file and the folder named with byte 0xFF
        // and says so; their neighbours named with U+FFFD are renamed.
        QTest::newRow("folder holding names with byte 0xFF")
            << QByteArray() << QList<QByteArray>{"--in-place", "."} << 1
            << "Done.\n\n3 renamed, 0 copied, 0 already named, 0 without a date, 0 failed, 0 not processed.\n\n"
                   + FileListing::SkippedNamesMessage(2) + "\n"
            << "Processing: " + fffd + ".jpg"
            << "Application Error"
            << QList<QByteArray>{renamedOk, replacement + ".jpg>2019-06-15-14_03_22.jpg",
                                 replacement + "/p.jpg>" + replacement + "/2019-06-15-14_03_22.jpg"};
    }

    void namesThatAreNotTextAreNeverActedOn()
    {
        QFETCH(QByteArray, cd);
        QFETCH(QList<QByteArray>, args);
        QFETCH(int, exitCode);
        QFETCH(QString, stdoutHas);
        QFETCH(QString, stderrHas);
        QFETCH(QString, stderrLacks);
        QFETCH(QList<QByteArray>, changes);
        QTemporaryDir dir;
        const QByteArray root = QFile::encodeName(dir.path());
        // Removes the tree with 0xFF names before QTemporaryDir removes the folder itself.
        const RawCleanup cleanup{root};
        // Side by side: each name with byte 0xFF and the name that Qt decodes it to.
        const QByteArray ff("\xff"), replacement("\xef\xbf\xbd");
        // ok.jpg and the seed carry different dates, so the change entries tell which file was
        // renamed.
        QVERIFY(TestSupport::MakeDatedPhoto(dir.filePath("ok.jpg"), "2020:01:02 03:04:05"));
        QVERIFY(TestSupport::MakeDatedPhoto(dir.filePath("seed.jpg"), "2019:06:15 14:03:22"));
        // For each of the two marks: a folder, a photo named mark.jpg and mark/p.jpg, made with
        // std::filesystem because the 0xFF names cannot pass through QString. out/ is made on the
        // first pass; mkpath succeeds again on the second.
        for (const QByteArray &mark : {ff, replacement}) {
            QVERIFY(QDir().mkpath(QFile::decodeName(root + "/out")));
            std::filesystem::create_directory((root + '/' + mark).toStdString());
            std::filesystem::copy_file((root + "/seed.jpg").toStdString(), (root + '/' + mark + ".jpg").toStdString());
            std::filesystem::copy_file((root + "/seed.jpg").toStdString(),
                                       (root + '/' + mark + "/p.jpg").toStdString());
        }
        // `before` is taken after the seed goes, so it holds ok.jpg, out, and both marks' folders
        // and photos.
        QVERIFY(QFile::remove(dir.filePath("seed.jpg")));
        const QList<QByteArray> before = RawTree(root);

        // exec replaces bash with the program, so the exit status bash returns is the program's
        // own. The folder and each argument are Bash words, so byte 0xFF and the bytes put in
        // place of {dir} arrive unchanged.
        QString command = QStringLiteral("cd %1 && exec %2").arg(Bash(root + '/' + cd), Cli);
        for (const QByteArray &arg : args)
            command += QLatin1Char(' ') + Bash(QByteArray(arg).replace("{dir}", root));
        const CliRun run = RunBash(command);

        QVERIFY2(run.exitCode == exitCode, qPrintable(run.out + run.err));
        // stdout must never hold U+FFFD either; for rows with empty stdoutHas the stream must
        // simply be empty.
        QVERIFY2(StreamIs(run.out, stdoutHas.replace("{dir}", dir.path()), QString(QChar(0xFFFD))),
                 qPrintable(run.out));
        QVERIFY2(StreamIs(run.err, stderrHas.replace("{dir}", dir.path()), stderrLacks), qPrintable(run.err));
        // Starts from the tree before the run; each "old>new" entry removes old, which must be
        // there, and adds new, and an empty old is a copy that only adds.
        // ">out/2020-01-02-03_04_05.jpg" adds the copy of ok.jpg. Any change not listed makes the
        // sorted lists differ.
        QList<QByteArray> after = before;
        for (const QByteArray &change : changes) {
            const QList<QByteArray> oldAndNew = change.split('>');
            if (!oldAndNew[0].isEmpty())
                QVERIFY(after.removeOne(oldAndNew[0]));
            after << oldAndNew[1];
        }
        std::sort(after.begin(), after.end());
        QCOMPARE(RawTree(root), after);
    }

    // A name can hold escape sequences that would clear the screen or move the
    // cursor; on the console every control character is shown escaped, in the
    // progress and in the report, on a terminal and in a pipe alike.
    void controlCharactersInNamesAreShownEscaped_data()
    {
        // The same run read through a pipe and through a terminal.
        QTest::addColumn<bool>("terminal");
        QTest::newRow("pipe") << false;
        QTest::newRow("terminal") << true;
    }

    void controlCharactersInNamesAreShownEscaped()
    {
        QFETCH(bool, terminal);
        QTemporaryDir dir;
        // Names holding ESC, a line feed, the C1 control U+009B, a carriage return and a
        // backspace; they have no date, so each is reported as not renamed.
        const QStringList hostile{QStringLiteral("e\x1b[2Jvil.jpg"), QStringLiteral("two\nlines.jpg"),
                                  QStringLiteral("csi\u009b31m.jpg"), QStringLiteral("back\rspace\b.jpg")};
        for (const QString &name : hostile)
            QVERIFY(TestSupport::MakePhoto(dir.filePath(name)));
        QVERIFY(TestSupport::MakeDatedPhoto(dir.filePath("ok.jpg"), "2019:06:15 14:03:22"));

        // Each name goes as a Bash word, so the control characters arrive unchanged.
        QString command = QStringLiteral("cd %1 && %2 --in-place").arg(Bash(dir.path()), Cli);
        for (const QString &name : hostile + QStringList{"ok.jpg"})
            command += QLatin1Char(' ') + Bash(name);
        // `script` gives the program a terminal and copies what it shows.
        if (terminal)
            command = QStringLiteral("script -qec %1 /dev/null").arg(Bash(command));
        // On the terminal row the command runs under script -qec ... /dev/null: -q keeps script's
        // own messages out, -e returns the child's exit status, -c gives the command, and the
        // typescript file is /dev/null, while what the program shows still reaches script's
        // output.
        const CliRun run = RunBash(command);

        // Four names without a date give exit 1; only ok.jpg is renamed.
        QVERIFY2(run.exitCode == 1, qPrintable(run.out + run.err));
        const QString shown = QStringLiteral("These files:\n\n{dir}/e\\x1b[2Jvil.jpg\n{dir}/two\\nlines.jpg\n"
                                             "{dir}/csi\\u009b31m.jpg\n{dir}/back\\rspace\\b.jpg\n\nwere not renamed")
                                  .replace("{dir}", dir.path());
        // On a terminal both streams arrive together, with CR LF line ends.
        const QString all = QString(run.out + run.err).replace("\r\n", "\n");
        QVERIFY2(all.contains(shown), qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("Processing: e\\x1b[2Jvil.jpg")), qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("Processing: two\\nlines.jpg")), qPrintable(all));
        // The only escape sequence left is the progress line's own "clear to end of line".
        QString rest = all;
        // With every "\x1b[K" removed first, any ESC, U+009B or backspace left would have come
        // from a name.
        rest.remove(QStringLiteral("\x1b[K"));
        QVERIFY2(!rest.contains(QChar(0x1b)) && !rest.contains(QChar(0x9b)) && !rest.contains(QChar('\b')),
                 qPrintable(all));
        // The hostile names stay on disk unchanged; only ok.jpg takes the date name.
        QCOMPARE(Entries(dir.path()), QStringList({"2019-06-15-14_03_22.jpg", "back\rspace\b.jpg", "csi\u009b31m.jpg",
                                                   "e\x1b[2Jvil.jpg", "two\nlines.jpg"}));
    }

    // A reader that goes away early (| head) ends the output, not the run:
    // every photo is renamed, and the private folder, which holds a photo's
    // full listing, is removed.
    void aClosedPipeEndsTheOutputOnly()
    {
        // `temp` becomes the program's TEMP, so the private folder can be looked for afterwards.
        QTemporaryDir dir;
        QTemporaryDir temp;
        for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
            QVERIFY(TestSupport::MakeDatedPhoto(dir.filePath(name), "2019:06:15 14:03:22"));

        // 2>&1 sends both streams into head, which exits after 20 bytes; ${PIPESTATUS[0]} is the
        // program's status, echoed to stderr so it stays out of the pipe. A death by SIGPIPE would
        // show as 141.
        const CliRun run = RunBash(QStringLiteral("cd %1 && %2 --in-place a.jpg b.jpg c.jpg 2>&1 | head -c 20; "
                                                  "echo \"status ${PIPESTATUS[0]}\" >&2")
                                       .arg(Bash(dir.path()), Cli),
                                   temp.path());

        // The first 20 bytes are exactly "[  0%] Reading dates".
        QCOMPARE(run.out, QStringLiteral("[  0%] Reading dates"));
        QCOMPARE(run.err, QStringLiteral("status 0\n"));
        // The private folder under TEMP is gone although the output could not be written.
        QCOMPARE(Entries(temp.path()), QStringList());
        // Three photos of one second: the second and third get _1 and _2.
        QCOMPARE(Entries(dir.path()),
                 QStringList({"2019-06-15-14_03_22.jpg", "2019-06-15-14_03_22_1.jpg", "2019-06-15-14_03_22_2.jpg"}));
    }

    // Started with standard input, output and error closed, the program
    // neither mistakes its own output for a signal nor writes into its files.
    void closedStandardFiles()
    {
        QTemporaryDir dir;
        QTemporaryDir temp;
        QVERIFY(TestSupport::MakeDatedPhoto(dir.filePath("IMG_1.JPG"), "2019:06:15 14:03:22"));

        // <&- >&- 2>&- start the program with descriptors 0, 1 and 2 closed; the echo after ";"
        // uses bash's own stdout, which is still open.
        const CliRun run = RunBash(QStringLiteral("cd %1 && %2 --in-place IMG_1.JPG <&- >&- 2>&-; echo \"status $?\"")
                                       .arg(Bash(dir.path()), Cli),
                                   temp.path());

        // Status 0, and the photo renamed, although every report had nowhere to go.
        QCOMPARE(run.out, QStringLiteral("status 0\n"));
        QCOMPARE(Entries(dir.path()), QStringList({"2019-06-15-14_03_22.JPG"}));
        // The private folder is removed here as well.
        QCOMPARE(Entries(temp.path()), QStringList());
    }

    // Told to end in the middle of a run, the program leaves no private
    // folder behind and the photo keeps its name.
    // A real run in place and a real copying run, then both taken back.
    void runThenUndo()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("out"));
        // The journal folder is cleared so runs recorded by earlier tests do not take part in the
        // undo.
        QVERIFY(QDir(Rename::DefaultJournalFolder()).removeRecursively());
        for (const char *name : {"IMG_1.JPG", "IMG_2.JPG", "-n.jpg"})
            QVERIFY(TestSupport::MakeDatedPhoto(dir.filePath(name), "2019:06:15 14:03:22"));
        QVERIFY(TestSupport::MakePhoto(dir.filePath("plain.jpg")));
        // Maps each name to the SHA-256 of its contents, so the final comparison checks names and
        // bytes together.
        auto hashes = [](const QString &folder) {
            QMap<QString, QByteArray> map;
            for (const QString &name : Entries(folder)) {
                QFile file(QDir(folder).filePath(name));
                if (file.open(QIODevice::ReadOnly))
                    map[name] = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
            }
            return map;
        };
        // The state the three undo steps must bring back.
        const auto before = hashes(dir.path());

        // The copying run: two photos of one second become two copies in out/.
        QCOMPARE(Run({"--output", "out", "IMG_1.JPG", "IMG_2.JPG"}, dir.path()).exitCode, 0);
        // "--" makes "-n.jpg" a name; plain.jpg has no date, so the run exits 1 after three
        // renames.
        QCOMPARE(Run({"--in-place", "--", "IMG_1.JPG", "IMG_2.JPG", "-n.jpg", "plain.jpg"}, dir.path()).exitCode, 1);
        // IMG_1.JPG takes the date name, IMG_2.JPG gets _1.JPG, and -n.jpg keeps .jpg, which
        // differs only in case. Sorted by bytes, "." comes before "_" and "J" before "j".
        QCOMPARE(Entries(dir.path()), QStringList({"2019-06-15-14_03_22.JPG", "2019-06-15-14_03_22.jpg",
                                                   "2019-06-15-14_03_22_1.JPG", "out", "plain.jpg"}));
        // Both runs are listed: the in-place run with three renames, the copying run with two
        // copies.
        CliRun run = Run({"--list-runs"}, dir.path());
        QVERIFY2(run.out.contains("  3 renamed  0 copied  done  ") && run.out.contains("  0 renamed  2 copied  done  "),
                 qPrintable(run.out));

        // Each --undo takes back the latest run not yet undone: the renames, then the copies.
        QCOMPARE(Run({"--undo"}, dir.path()).exitCode, 0);
        // The first undo took back the in-place run only; both copies remain.
        QCOMPARE(Entries(dir.filePath("out")).size(), 2);
        run = Run({"--undo"}, dir.path());
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        run = Run({"--undo"}, dir.path());
        // A third undo has nothing left and exits 2.
        QCOMPARE(run.exitCode, 2); // nothing left to take back
        // Names and contents are back as before, and out/ is empty.
        QCOMPARE(hashes(dir.path()), before);
        QCOMPARE(Entries(dir.filePath("out")), QStringList());
    }

    // A preview touches nothing and names exactly what the run right after it
    // does, with both engines; a copy collision and a same-second burst included.
    void previewThenRun_data()
    {
        // Modes in place and copy; the third row gives the real run the --per-file engine, while
        // the preview runs as given.
        QTest::addColumn<QStringList>("mode");
        QTest::addColumn<QStringList>("engine");
        QTest::newRow("in place") << QStringList{"--in-place"} << QStringList();
        QTest::newRow("copy") << QStringList{"--output", "out"} << QStringList();
        QTest::newRow("in place, per file") << QStringList{"--in-place"} << QStringList{"--per-file"};
    }

    void previewThenRun()
    {
        QFETCH(QStringList, mode);
        QFETCH(QStringList, engine);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("out"));
        // Three photos of one second, one of them already carrying the name that date gives.
        for (const char *name : {"a.jpg", "b.jpg", "2019-06-15-14_03_22.jpg"})
            QVERIFY(TestSupport::MakeDatedPhoto(dir.filePath(name), "2019:06:15 14:03:22"));
        // out/ holds a different photo under that name, so a copy has to step round it.
        QVERIFY(TestSupport::MakeDatedPhoto(dir.filePath("out/2019-06-15-14_03_22.jpg"), "2001:01:01 01:01:01"));
        QVERIFY(TestSupport::MakePhoto(dir.filePath("plain.jpg")));
        // a.jpg given twice tests that the preview folds repeats as the run does.
        const QStringList files = {"a.jpg", "b.jpg", "2019-06-15-14_03_22.jpg", "plain.jpg", "a.jpg"};
        const QStringList before = Entries(dir.path()) + Entries(dir.filePath("out"));
        // The journal list before, so a preview that wrote a journal would show.
        const QStringList journals = Entries(Rename::DefaultJournalFolder());

        // The TSV preview: one line per file, fields separated by tabs.
        const CliRun preview = Run(QStringList{"--dry-run", "--format-output", "tsv"} + mode + files, dir.path());
        // The undated plain.jpg gives exit 1, as the real run does.
        QCOMPARE(preview.exitCode, 1); // one undated file, as in the run
        // Nothing in either folder changed and no journal was written.
        QCOMPARE(Entries(dir.path()) + Entries(dir.filePath("out")), before);
        QCOMPARE(Entries(Rename::DefaultJournalFolder()), journals);
        const QStringList lines = preview.out.split('\n', Qt::SkipEmptyParts);
        // a.jpg named twice is listed once.
        QCOMPARE(lines.size(), files.size() - 1);
        // The repeat of a.jpg is reported on stderr.
        QVERIFY2(preview.err.contains("1 file(s) already in the list were not added again."), qPrintable(preview.err));
        // The text preview shows arrows for names and a line for the file without a date.
        const CliRun text = Run(QStringList{"--dry-run"} + mode + files, dir.path());
        QVERIFY2(text.out.contains("a.jpg -> ") && text.out.contains("plain.jpg: no date\n")
                     && text.out.contains("were not renamed because there is no date taken"),
                 qPrintable(text.out));

        // The real run, with the same files and the row's engine.
        const CliRun run = Run(engine + mode + files, dir.path());
        QCOMPARE(run.exitCode, 1);
        QStringList expected;
        // Column 0 holds the kind and column 2 the target; a relative target resolves against the
        // photo folder. Every target not undated or failed must exist after the run, so the
        // preview named what the run made.
        for (const QString &line : lines) {
            const QString kind = line.section('\t', 0, 0);
            const QString target = line.section('\t', 2, 2);
            QVERIFY2(kind == "undated" || kind == "fail" || QFileInfo(QDir(dir.path()), target).exists(),
                     qPrintable(line));
            if (kind == "rename" || kind == "copy")
                expected << QFileInfo(target).fileName();
        }
        // In place the plain date name is held by the already-named photo, so a.jpg and b.jpg take
        // _1 and _2; in out/ that name is taken too, so all three dated photos are copied as _1 to
        // _3.
        if (mode.first() == "--in-place")
            QCOMPARE(expected, QStringList({"2019-06-15-14_03_22_1.jpg", "2019-06-15-14_03_22_2.jpg"}));
        else
            QCOMPARE(expected, QStringList({"2019-06-15-14_03_22_1.jpg", "2019-06-15-14_03_22_2.jpg",
                                            "2019-06-15-14_03_22_3.jpg"}));
        // Everything after the first blank line of the text preview must open the real run's
        // stdout.
        QVERIFY(run.out.startsWith(text.out.section("\n\n", 1)));
    }

    // "/" in a format makes folders; the preview shows them and makes none.
    void foldersFromTheFormat()
    {
        QTemporaryDir dir;
        QVERIFY(TestSupport::MakeDatedPhoto(dir.filePath("IMG_1.JPG"), "2019:06:15 14:03:22"));
        // The doubled "/" gives no empty folder: the target is 2019/06/15 14_03_22.JPG.
        const QStringList args = {"--in-place", "--format", "YYYY/MM//DD HH_NN_SS", "IMG_1.JPG"};
        const QString target = dir.filePath("2019/06/15 14_03_22.JPG");
        // The dry run shows the target path and makes no folder.
        CliRun run = Run(QStringList{"--dry-run"} + args, dir.path());
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.startsWith(dir.filePath("IMG_1.JPG") + " -> " + target + "\n"), qPrintable(run.out));
        QCOMPARE(Entries(dir.path()), QStringList{"IMG_1.JPG"});
        run = Run(args, dir.path());
        QCOMPARE(run.exitCode, 0);
        QVERIFY(QFileInfo::exists(target));
        // The real run leaves only the new 2019 folder in the photo folder.
        QCOMPARE(Entries(dir.path()), QStringList{"2019"});
        run = Run({"--undo"}, dir.path());
        QCOMPARE(run.exitCode, 0);
        // Undo removes the folders the run made and says so.
        QVERIFY2(run.out.contains("Removed folder " + dir.filePath("2019") + "\n"), qPrintable(run.out));
        QCOMPARE(Entries(dir.path()), QStringList{"IMG_1.JPG"});
    }

    // How a run ended shows in --list-runs: a run stopped by a signal says
    // "stopped", a killed one "interrupted", each with the actions it made.
    void stoppedAndKilledRuns_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("state");
        // A signal lets the run record its end; SIGKILL does not, so that journal ends early and
        // undo exits 1.
        QTest::addColumn<int>("undoExit"); // a killed run's journal ends early
        QTest::newRow("Ctrl+C") << int(SIGINT) << "stopped after 1 action(s)" << 0;
        QTest::newRow("SIGTERM") << int(SIGTERM) << "stopped after 1 action(s)" << 0;
        QTest::newRow("killed") << int(SIGKILL) << "interrupted after 1 action(s)" << 1;
    }

    void stoppedAndKilledRuns()
    {
        QFETCH(int, signal);
        QFETCH(QString, state);
        QFETCH(int, undoExit);
        // The journal folder is cleared, so --list-runs and --undo see only this run.
        QVERIFY(QDir(Rename::DefaultJournalFolder()).removeRecursively());
        QTemporaryDir dir;
        QTemporaryDir temp;
        QVERIFY(TestSupport::MakeDatedPhoto(dir.filePath("a.jpg"), "2019:06:15 14:03:22"));
        // "slow" in the name is what the wrapper below looks for.
        QVERIFY(TestSupport::MakeDatedPhoto(dir.filePath("b-slow.jpg"), "2020:01:02 03:04:05"));
        // Takes its time over the second photo only.
        const QString exifTool = temp.filePath("exiftool");
        // The wrapper sleeps 30 seconds when its arguments contain "slow", otherwise at once, then
        // execs the real ExifTool with the same arguments.
        QVERIFY(TestSupport::MakeScript(exifTool, QStringLiteral("#!/bin/sh\ncase \"$*\" in *slow*) sleep 30;; esac\n"
                                                                 "exec '%1' \"$@\"\n")
                                                      .arg(TestSupport::RealExifTool())));
        QProcess cli;
        cli.setProcessEnvironment(Environment(QFile::encodeName(exifTool), temp.path()));
        // --per-file calls ExifTool once per photo, so a.jpg is renamed while b-slow.jpg still
        // waits.
        cli.start(QStringLiteral(FERROWYN_CLI),
                  {"--per-file", "--in-place", dir.filePath("a.jpg"), dir.filePath("b-slow.jpg")});
        // Polls for up to 20000 ms until a.jpg carries its date name.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(dir.filePath("2019-06-15-14_03_22.jpg")), 20000);
        CliRun run = Run({"--list-runs"}, dir.path());
        // Mid-run the journal already shows the one rename and the state "running".
        QVERIFY2(run.out.contains("  1 renamed  0 copied  running  "), qPrintable(run.out));
        // The signal reaches the program itself, by its process id.
        QCOMPARE(::kill(static_cast<pid_t>(cli.processId()), signal), 0);
        QVERIFY(cli.waitForFinished(10000));

        run = Run({"--list-runs"}, dir.path());
        QVERIFY2(run.out.contains("  1 renamed  0 copied  " + state + "  "), qPrintable(run.out));
        run = Run({"--undo"}, dir.path());
        // Whether stopped or killed, undo brings a.jpg back and never touches b-slow.jpg.
        QCOMPARE(run.exitCode, undoExit);
        QCOMPARE(run.out.contains("Run undone: "), undoExit == 0);
        QCOMPARE(run.out.contains("The journal ends early"), undoExit == 1);
        QCOMPARE(Entries(dir.path()), QStringList({"a.jpg", "b-slow.jpg"}));
    }

    // A copy is written ahead before it takes its name, and marked made
    // after: wherever the run is killed, --list-runs counts exactly the
    // copies on disk and --undo takes every one back.
    void killedCopyIsFoundByUndo_data()
    {
        QTest::addColumn<QString>("kill");
        QTest::addColumn<QString>("state");
        QTest::newRow("while the second copy is written") << "FERROWYN_SHIM_KILL"
                                                          << "  0 renamed  1 copied  interrupted after 1 action(s)  ";
        QTest::newRow("once the second copy has its name") << "FERROWYN_SHIM_KILL_NAMED"
                                                           << "  0 renamed  2 copied  interrupted after 2 action(s)  ";
    }

    void killedCopyIsFoundByUndo()
    {
        QFETCH(QString, kill);
        QFETCH(QString, state);
        // The journal folder is cleared so this run's journal is the latest.
        QVERIFY(QDir(Rename::DefaultJournalFolder()).removeRecursively());
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("in") && QDir(dir.path()).mkdir("out"));
        QVERIFY(TestSupport::MakeDatedPhoto(dir.filePath("in/a.jpg"), "2019:06:15 14:03:22"));
        // Different dates give the two copies different names.
        QVERIFY(TestSupport::MakeDatedPhoto(dir.filePath("in/b.jpg"), "2020:01:02 03:04:05"));
        QProcess cli;
        cli.setWorkingDirectory(dir.path());
        QProcessEnvironment env = Environment();
        // LD_PRELOAD loads the shim named by FERROWYN_UNSAFE_FS_SHIM into the program; the row's
        // variable, set to 2, aims at the second copy.
        env.insert("LD_PRELOAD", FERROWYN_UNSAFE_FS_SHIM);
        env.insert(kill, "2");
        cli.setProcessEnvironment(env);
        cli.start(QStringLiteral(FERROWYN_CLI), {"--output", "out", "in"});
        QVERIFY(cli.waitForFinished(60000));
        // The run must die rather than exit.
        QCOMPARE(cli.exitStatus(), QProcess::CrashExit);
        // The first copy was made before the kill.
        QVERIFY(Entries(dir.filePath("out")).contains("2019-06-15-14_03_22.jpg"));

        CliRun run = Run({"--list-runs"}, dir.path());
        QVERIFY2(run.out.contains(state), qPrintable(run.out));
        // Killed: the journal ends early, and the run is never called undone.
        run = Run({"--undo"}, dir.path());
        // Undo exits 1 with "The journal ends early" and never "Run undone".
        QVERIFY2(run.exitCode == 1 && run.out.contains("The journal ends early") && !run.out.contains("Run undone"),
                 qPrintable(run.out + run.err));
        // Every copy on disk is taken back, the second one included in the row that killed after
        // its name.
        QCOMPARE(Entries(dir.filePath("out")), QStringList());
        run = Run({"--list-runs"}, dir.path());
        QVERIFY2(run.out.contains("  undone as far as its journal goes (the journal ends early)  "),
                 qPrintable(run.out));
        // The sources in in/ are untouched throughout.
        QCOMPARE(Entries(dir.filePath("in")), QStringList({"a.jpg", "b.jpg"}));
    }

    // Where extended attributes are refused (FAT, exFAT; here the shim
    // refuses them), a copy gets no mark and its made line says so; undo
    // removes it where marks are refused still. A copy without its mark on a
    // file system that keeps marks, or one marked when it was made where no
    // mark can be read now, may be another view of the original: kept.
    void copyMarkWhereAttributesAreRefused_data()
    {
        QTest::addColumn<bool>("refusedAtCopy");
        QTest::addColumn<bool>("refusedAtUndo");
        QTest::addColumn<int>("undoExit");
        QTest::addColumn<QString>("said");
        // Each row: whether the shim refuses attributes at the copy, whether it refuses them at
        // the undo, the undo's exit code and the text it shows.
        QTest::newRow("refused when copied and at the undo") << true << true << 0 << "Removed copy";
        QTest::newRow("refused when copied only") << true << false << 1 << "does not carry the mark";
        QTest::newRow("refused at the undo only") << false << true << 1 << "was marked when it was made";
    }

    void copyMarkWhereAttributesAreRefused()
    {
        QFETCH(bool, refusedAtCopy);
        QFETCH(bool, refusedAtUndo);
        QFETCH(int, undoExit);
        QFETCH(QString, said);
        QTemporaryDir dir;
        // A row with a side where attributes are kept needs a file system that keeps them; rows
        // refused on both sides run anywhere.
        if ((!refusedAtCopy || !refusedAtUndo) && !TestSupport::KeepsMarks(dir.path()))
            QSKIP("the file system of the temporary folder keeps no extended attributes");
        QVERIFY(QDir(Rename::DefaultJournalFolder()).removeRecursively());
        QVERIFY(QDir(dir.path()).mkdir("out"));
        QVERIFY(TestSupport::MakeDatedPhoto(dir.filePath("a.jpg"), "2019:06:15 14:03:22"));
        // Starts one run, with the shim answering ENOTSUP to extended attributes when `refused` is
        // set.
        auto run = [&](bool refused, const QStringList &args) {
            QProcess cli;
            cli.setWorkingDirectory(dir.path());
            QProcessEnvironment env = Environment();
            if (refused) {
                env.insert("LD_PRELOAD", FERROWYN_UNSAFE_FS_SHIM);
                env.insert("FERROWYN_SHIM_XATTR", "ENOTSUP");
            }
            cli.setProcessEnvironment(env);
            cli.start(QStringLiteral(FERROWYN_CLI), args);
            return Finish(cli);
        };
        QCOMPARE(run(refusedAtCopy, {"--output", "out", "a.jpg"}).exitCode, 0);
        QCOMPARE(Entries(dir.filePath("out")), QStringList{"2019-06-15-14_03_22.jpg"});
        const QString journals = Rename::DefaultJournalFolder();
        // The folder was cleared, so value(0) is this run's journal; with no entry it gives an
        // empty name and the open fails.
        QFile journal(QDir(journals).filePath(Entries(journals).value(0)));
        QVERIFY(journal.open(QIODevice::ReadOnly));
        const QByteArray lines = journal.readAll();
        // "\tmarked" is not part of "\tunmarked", as the tab comes before "un", so the check tells
        // the two apart.
        QVERIFY2(lines.contains(refusedAtCopy ? "\tunmarked" : "\tmarked"), lines.constData());

        const CliRun undo = run(refusedAtUndo, {"--undo"});
        // Undo removes the copy only when the state at undo matches the state at copy time.
        QVERIFY2(undo.exitCode == undoExit && undo.out.contains(said), qPrintable(undo.out + undo.err));
        // A kept copy stays as the one entry in out/.
        QCOMPARE(Entries(dir.filePath("out")).size(), undoExit == 0 ? 0 : 1);
        // The original is never touched by the undo.
        QVERIFY(QFileInfo::exists(dir.filePath("a.jpg")));
    }

    // --undo checks the journal before anything moves: a run of three
    // renames, then its journal changed. One that fails the check is
    // refused and --list-runs shows it so; one cut short is taken back as
    // far as it goes, with a line saying the journal ends early, and never
    // "Run undone" while photos are still renamed. A journal of an earlier
    // version is taken from the journal folder only, its copies left.
    void undoChecksTheJournal_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("listed");
        QTest::addColumn<int>("renamedLeft");
        // Each row: how the journal is changed, the undo's exit code, text it must show, text
        // --list-runs must show, and how many photos stay renamed.
        QTest::newRow("a line changed") << "line" << 2 << "fails the check"
                                        << "fails the check: its line 3" << 3;
        QTest::newRow("two lines swapped") << "swap" << 2 << "fails the check"
                                           << "fails the check: its line 5" << 3;
        QTest::newRow("another key") << "key" << 2 << "fails the check"
                                     << "fails the check: its first line" << 3;
        QTest::newRow("the last lines cut") << "cut" << 1 << "The journal ends early"
                                            << "2 renamed  0 copied  interrupted after 2 action(s)" << 1;
        QTest::newRow("an earlier version, in the journal folder")
            << "old" << 1 << "Not undone: copy {copy} (of {dir}/c.jpg): recorded by an earlier version"
            << "1 renamed  1 copied  done" << 0;
        QTest::newRow("an earlier version, elsewhere") << "old elsewhere" << 2 << "undone only from your journal folder"
                                                       << "No runs recorded" << 1;
    }

    void undoChecksTheJournal()
    {
        QFETCH(QString, change);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        QFETCH(QString, listed);
        QFETCH(int, renamedLeft);
        const QString journals = Rename::DefaultJournalFolder();
        QVERIFY(QDir(journals).removeRecursively());
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("out"));
        const QStringList photos{"a.jpg", "b.jpg", "c.jpg"};
        const QString copy = dir.filePath("out/c1.jpg");
        QString file;
        // The "old" rows: undated photos, a.jpg renamed to A.jpg and c.jpg copied by hand, then a
        // journal written in the earlier format, in the journal folder or in out/.
        if (change.startsWith("old")) {
            // As an earlier version wrote it: a rename and a copy, no tags.
            for (const QString &name : photos)
                QVERIFY(TestSupport::MakePhoto(dir.filePath(name)));
            Platform::RenameNoReplace(dir.filePath("a.jpg"), dir.filePath("A.jpg"));
            QVERIFY(Main::CopyFileChecked(dir.filePath("c.jpg"), copy));
            file = (change == "old" ? journals : dir.filePath("out")) + "/20240506-070809-000-00.journal";
            QVERIFY(TestSupport::WriteEarlierJournal(
                file, {TestSupport::EarlierJournalLine("rename", dir.filePath("a.jpg"), dir.filePath("A.jpg")),
                       TestSupport::EarlierJournalLine("copy", dir.filePath("c.jpg"), copy),
                       "end\tfinished\t2\t2024-05-06T07:08:10.000Z"}));
        } else {
            // Three different dates give three different names for the one real run.
            QVERIFY(TestSupport::MakeDatedPhoto(dir.filePath("a.jpg"), "2019:06:15 14:03:22"));
            QVERIFY(TestSupport::MakeDatedPhoto(dir.filePath("b.jpg"), "2020:01:02 03:04:05"));
            QVERIFY(TestSupport::MakeDatedPhoto(dir.filePath("c.jpg"), "2021:03:04 05:06:07"));
            QCOMPARE(Run({"--in-place", "a.jpg", "b.jpg", "c.jpg"}, dir.path()).exitCode, 0);
            // The only journal in the cleared folder.
            file = QDir(journals).filePath(Entries(journals).value(0));
            QFile in(file);
            QVERIFY(in.open(QIODevice::ReadOnly));
            QList<QByteArray> lines = in.readAll().split('\n');
            in.close();
            // The split leaves an empty piece after the final line end; without it there are eight
            // lines.
            lines.removeLast();
            // The header, three renames written ahead, three made, the end.
            QCOMPARE(lines.size(), 8);
            if (change == "line")
                lines[2].replace("2020-01-02", "2020-01-03");
            else if (change == "swap")
                lines.swapItemsAt(4, 5);
            else if (change == "cut")
                lines = lines.mid(0, 3); // the header and two renames written ahead
            // The key file is overwritten with 32 bytes of 'k' while the journal stays as written;
            // the check then fails at its first line.
            if (change == "key") {
                QFile key(Rename::JournalKeyFile(journals));
                QVERIFY(key.open(QIODevice::WriteOnly | QIODevice::Truncate) && key.write(QByteArray(32, 'k')) == 32);
            } else {
                QFile out(file);
                QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
                out.write(lines.join('\n') + '\n');
            }
        }
        // Counts photos missing under their old names, that is, still renamed.
        auto renamed = [&] {
            int count = 0;
            for (const QString &name : photos)
                count += !QFileInfo::exists(dir.filePath(name));
            return count;
        };
        const int before = renamed();

        const CliRun listing = Run({"--list-runs"}, dir.path());
        QVERIFY2(listing.out.contains(listed), qPrintable(listing.out));
        // The journal found outside the journal folder is given by name.
        const CliRun undo = Run(change == "old elsewhere" ? QStringList{"--undo", file} : QStringList{"--undo"},
                                dir.path());
        const QString shown = QString(said).replace("{copy}", copy).replace("{dir}", dir.path());
        QVERIFY2(undo.exitCode == exitCode && (undo.out + undo.err).contains(shown), qPrintable(undo.out + undo.err));
        // No row may claim the run undone.
        QVERIFY2(!undo.out.contains("Run undone"), qPrintable(undo.out));
        // A refused undo moves nothing; otherwise renamedLeft remains: with the journal cut after
        // two renames, c.jpg stays renamed.
        QCOMPARE(renamed(), exitCode == 2 ? before : renamedLeft);
        // The copy exists only in the "old" rows, and undo leaves it.
        QCOMPARE(QFileInfo::exists(copy), change.startsWith("old"));
    }

    // An undo that may not write the photo's folder leaves the file where it
    // is and says why.
    void undoWithoutPermissionLeavesTheFile()
    {
        FERROWYN_SKIP_UNLESS_NOBODY();
        QTemporaryDir dir;
        // The temporary folder becomes 0705: others may enter and read it, so the nobody user can
        // run the copied program.
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                      | QFile::ReadOther | QFile::ExeOther));
        const QString cli = dir.filePath("ferrowyn-cli");
        // A copy inside the folder, which the nobody user can reach.
        QVERIFY(QFile::copy(QStringLiteral(FERROWYN_CLI), cli));
        const QString photos = dir.filePath("photos"), data = dir.filePath("data");
        QVERIFY(QDir().mkdir(photos));
        QVERIFY(TestSupport::MakePhoto(photos + "/a.jpg"));
        QString file;
        {
            // The journal lives in a block, so it is closed before its folder is handed over.
            Rename::RunJournal journal(data + "/Quenwick/Ferrowyn/journal");
            // The rename is made first, then recorded, as a run records it.
            Platform::RenameNoReplace(photos + "/a.jpg", photos + "/b.jpg");
            QVERIFY(journal.RecordRename(photos + "/a.jpg", photos + "/b.jpg"));
            file = journal.FilePath();
        }
        // The data folder with the journal goes to nobody; the photos folder stays the test
        // user's.
        QVERIFY(TestSupport::ChownToNobody({data}, true));

        QProcess undo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // XDG_DATA_HOME points the program at `data`, where the journal lies under
        // Quenwick/Ferrowyn/journal.
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        undo.setProcessEnvironment(env);
        QVERIFY(TestSupport::RunAsNobody(undo, cli, {QStringLiteral("--undo")}));
        const QString out = QString::fromUtf8(undo.readAllStandardOutput());
        QVERIFY2(undo.exitCode() == 1, qPrintable(out + undo.readAllStandardError()));
        // The message names both paths and the system's reason.
        QVERIFY2(out.contains("Not undone: " + photos + "/b.jpg -> " + photos
                              + "/a.jpg: cannot rename it back: Permission denied\n"),
                 qPrintable(out));
        // b.jpg stays where it is.
        QCOMPARE(Entries(photos), QStringList{"b.jpg"});
        // The journal read back is not marked undone.
        QVERIFY(!Rename::ReadJournal(file, data + "/Quenwick/Ferrowyn/journal").runUndone);
    }

    // Runs recorded as the rename run records them, then listed and taken
    // back through the command line.
    void undoAndListRuns()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("out"));
        const QString journals = Rename::DefaultJournalFolder();
        // The journal folder lies under m_data, set in initTestCase.
        QVERIFY(journals.startsWith(m_data.path()));
        QVERIFY(QDir(journals).removeRecursively());
        auto path = [&](const QString &name) { return dir.filePath(name); };

        CliRun run = Run({"--list-runs"}, dir.path());
        QCOMPARE(run.exitCode, 0);
        // With no journal, --list-runs exits 0 and names the folder it looked in.
        QVERIFY2(run.out.startsWith("No runs recorded in " + journals), qPrintable(run.out));
        run = Run({"--undo"}, dir.path());
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("there is no run to undo"), qPrintable(run.err));

        // A name holding a line feed tests how undo shows it.
        for (const char *name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "new\nline.jpg"})
            QVERIFY(TestSupport::MakePhoto(path(name)));
        QString first, second;
        {
            // A journal in the default folder, filled as a rename run fills it.
            Rename::RunJournal journal;
            Platform::RenameNoReplace(path("a.jpg"), path("A1.jpg"));
            QVERIFY(journal.RecordRename(path("a.jpg"), path("A1.jpg")));
            QVERIFY(journal.RecordEnd(Rename::RunEnding::Finished, 1));
            first = journal.FilePath();
        }
        {
            Rename::RunJournal journal;
            for (const auto &[from, to] :
                 {std::pair{"b.jpg", "B1.jpg"}, {"c.jpg", "C1.jpg"}, {"new\nline.jpg", "N1.jpg"}}) {
                Platform::RenameNoReplace(path(from), path(to));
                QVERIFY(journal.RecordRename(path(from), path(to)));
            }
            // RecordCopyAhead returns the line that RecordCopyMade later marks, so the copy is
            // made between the two records.
            const int line = journal.RecordCopyAhead(path("d.jpg"), path("out/D1.jpg"));
            QVERIFY(Main::CopyFileChecked(path("d.jpg"), path("out/D1.jpg")));
            QVERIFY(journal.RecordCopyMade(line, path("out/D1.jpg")));
            QVERIFY(journal.RecordEnd(Rename::RunEnding::Finished, 4));
            second = journal.FilePath();
        }

        run = Run({"--list-runs"}, dir.path());
        QCOMPARE(run.exitCode, 0);
        QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
        // One line per run, newest first.
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].contains("  3 renamed  1 copied  done  " + second), qPrintable(run.out));
        QVERIFY2(lines[1].contains("  1 renamed  0 copied  done  " + first), qPrintable(run.out));

        // A name taken meanwhile: that file stays, the rest goes back.
        QVERIFY(TestSupport::MakePhoto(path("c.jpg")));
        // c.jpg now holds the old name, so C1.jpg cannot go back: exit 1.
        run = Run({"--undo"}, dir.path());
        QCOMPARE(run.exitCode, 1);
        // The line feed in "new\nline.jpg" is shown escaped.
        for (const char *line :
             {"Renamed back: {dir}/N1.jpg -> {dir}/new\\nline.jpg\n",
              "Removed copy {dir}/out/D1.jpg (of {dir}/d.jpg)\n", "Renamed back: {dir}/B1.jpg -> {dir}/b.jpg\n",
              "Not undone: {dir}/C1.jpg -> {dir}/c.jpg: the old name is taken by another file\n",
              "Run not fully undone: 1 action(s) left"})
            QVERIFY2(run.out.contains(QString(line).replace("{dir}", dir.path())), qPrintable(run.out));
        // C1.jpg stays; the other three actions were taken back, and the copy is gone.
        QCOMPARE(Entries(dir.path()),
                 QStringList({"A1.jpg", "C1.jpg", "b.jpg", "c.jpg", "d.jpg", "new\nline.jpg", "out"}));
        QCOMPARE(Entries(path("out")), QStringList());
        run = Run({"--list-runs"}, dir.path());
        // --list-runs counts three of the four actions as undone.
        QVERIFY2(run.out.contains("  3 renamed  1 copied  partly undone (3 of 4)  " + second), qPrintable(run.out));

        // Once the name is free again, the rest; then never twice.
        QVERIFY(QFile::remove(path("c.jpg")));
        // With c.jpg gone, undo takes back only the remaining action: b.jpg is not named again.
        run = Run({"--undo"}, dir.path());
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains("Run undone: " + second), qPrintable(run.out));
        QVERIFY2(!run.out.contains("b.jpg"), qPrintable(run.out));
        // A run already undone is refused by name with exit 2.
        run = Run({"--undo", second}, dir.path());
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("has already been undone"), qPrintable(run.err));

        // Without a journal named, the latest run not yet undone: the older one.
        run = Run({"--undo"}, dir.path());
        // Without a name, undo takes the latest run not yet undone, the first one.
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains("Run undone: " + first), qPrintable(run.out));
        QCOMPARE(Entries(dir.path()), QStringList({"a.jpg", "b.jpg", "c.jpg", "d.jpg", "new\nline.jpg", "out"}));
        run = Run({"--undo"}, dir.path());
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("there is no run to undo"), qPrintable(run.err));
        run = Run({"--list-runs"}, dir.path());
        // Both runs now show as undone.
        QCOMPARE(run.out.count("  undone  "), 2);

        // Options that do not go together.
        for (const QStringList &args : {QStringList{"--undo", "--list-runs"}, QStringList{"--undo", "--in-place"},
                                        QStringList{"--undo", first, second}, QStringList{"--list-runs", "x"}}) {
            // Each combination is refused with exit 2 and a message naming an option.
            run = Run(args, dir.path());
            QCOMPARE(run.exitCode, 2);
            QVERIFY2(run.err.contains("ferrowyn-cli: --"), qPrintable(run.err));
        }
        // A file that is not a journal is refused and nothing moves.
        run = Run({"--undo", path("d.jpg")}, dir.path());
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("not a Ferrowyn journal"), qPrintable(run.err));
        QCOMPARE(Entries(dir.path()), QStringList({"a.jpg", "b.jpg", "c.jpg", "d.jpg", "new\nline.jpg", "out"}));
    }

    void terminationRemovesThePrivateFolder_data()
    {
        QTest::addColumn<int>("signal");
        // Every one of these signals must end the run the same way.
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGQUIT") << int(SIGQUIT);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    void terminationRemovesThePrivateFolder()
    {
        QFETCH(int, signal);
        QTemporaryDir dir;
        QTemporaryDir temp;
        QVERIFY(TestSupport::MakeDatedPhoto(dir.filePath("IMG_1.JPG"), "2019:06:15 14:03:22"));
        const QString slow = dir.filePath("slow-exiftool");
        // A wrapper that holds up the date reading, so the signal comes while the run waits on
        // ExifTool.
        QVERIFY(TestSupport::MakeSlowExifTool(slow, 5));

        QProcess cli;
        // TEMP is the folder watched for the private folder.
        cli.setProcessEnvironment(Environment(QFile::encodeName(slow), temp.path()));
        // One ExifTool run per photo, so that the run waits on the slow one.
        cli.start(QStringLiteral(FERROWYN_CLI),
                  {QStringLiteral("--per-file"), QStringLiteral("--in-place"), dir.filePath("IMG_1.JPG")});
        // The private folder appears once the run has begun.
        QTRY_VERIFY_WITH_TIMEOUT(!Entries(temp.path()).isEmpty(), 10000);
        // The signal goes to the program itself, by its process id.
        QCOMPARE(::kill(static_cast<pid_t>(cli.processId()), signal), 0);
        QVERIFY(cli.waitForFinished(10000));
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        // Each signal ends the run as a normal exit with code 130.
        QCOMPARE(cli.exitCode(), 130);
        // The photo whose date was being read is left alone, and the report
        // says so.
        const QByteArray report = cli.readAllStandardOutput();
        // The photo being read when the signal came is reported as not processed.
        QVERIFY2(report.startsWith("Stopped.\n\n0 renamed, 0 copied, 0 already named, 0 without a date, 0 failed, 1 "
                                   "not processed.\n"),
                 report.constData());
        QVERIFY2(report.contains("\nwere not processed because the run was stopped."), report.constData());
        // The private folder is gone.
        QCOMPARE(Entries(temp.path()), QStringList());
        // The photo folder holds only the untouched photo and the wrapper.
        QCOMPARE(Entries(dir.path()), QStringList({"IMG_1.JPG", "slow-exiftool"}));
        // The slow ExifTool was stopped with it.
        auto stillRunning = [&] {
            // pgrep -f matches the slow wrapper's path against whole command lines and prints the
            // matching process ids; empty output means none is left.
            QProcess pgrep;
            pgrep.start(QStringLiteral("pgrep"), {QStringLiteral("-f"), slow});
            pgrep.waitForFinished();
            return pgrep.readAllStandardOutput();
        };
        // Polls for up to 5000 ms until no such process remains.
        QTRY_COMPARE_WITH_TIMEOUT(stillRunning(), QByteArray(), 5000);
    }
};

// QTEST_MAIN supplies main for TestCli; the .moc include is needed because the Q_OBJECT class is
// declared in this .cpp.
QTEST_MAIN(TestCli)
#include "tst_cli.moc"
