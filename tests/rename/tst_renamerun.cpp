// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ExifTool.h"
#include "platform/RuntimeError.h"
#include "rename/RenameRun.h"
#include "rename/dates/DateReader.h"
#include "support/TestPhotos.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <memory>
#include <sys/stat.h>

using namespace Rename;
using TestSupport::Entries;

namespace {

// A process id that no process has now.
qint64 DeadPid()
{
    // Scans downward for a free id. Signal 0 only probes: ESRCH means no such process, while EPERM
    // means one exists under another user and is skipped. Returns 0 if every id in the range is
    // taken.
    for (qint64 pid = 4000000; pid > 1000; --pid)
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            return pid;
    return 0;
}

// Whether a process is alive: a zombie waiting for its parent is not.
bool IsRunning(pid_t pid)
{
    // The state letter follows the command name in parentheses. Searching for the last ')' copes
    // with names that contain spaces or parentheses, and the state sits two bytes after it. A
    // missing /proc entry means the process is gone.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.mid(close + 2, 1) != "Z";
}

// The standard name the Taken date gives: date parts joined by dashes, time parts by underscores.
const QString Stamp = QStringLiteral("2019-06-15-14_03_22");
const QString Taken = QStringLiteral("2019:06:15 14:03:22");

// A bar that can start a second run in the middle of the first one.
class ReentrantBar : public Platform::MemoryProgressBar {
public:
    // When set, runs after every caption change. Tests use it to throw, or to start a second run,
    // in the middle of a step.
    std::function<void()> onCaption;
    void SetText(const QString &text) override
    {
        MemoryProgressBar::SetText(text);
        if (onCaption)
            onCaption();
    }
};

} // namespace

class TestRenameRun : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // init points TEMP here, so cleanup can require it to be empty after every case.
    std::unique_ptr<QTemporaryDir> m_temp; // TEMP: private run folders are made here
    Platform::ScriptedDialogs m_dialogs;
    ReentrantBar m_bar;
    std::unique_ptr<SimpleRunView> m_view;
    RunRequest m_request;
    // Zero pause and 5 ms polls keep runs fast. This run object persists across cases, so cleanup
    // checks that it is never left busy.
    RenameRun m_run{RunTiming{0.0, 5}};

    QString P(const QString &name) const { return m_dir->filePath(name); }

    // Appends to the request in call order, which fixes the order of the list and of the reported
    // names.
    void Photo(const QString &name, const QString &taken = Taken)
    {
        QVERIFY(TestSupport::MakeDatedPhoto(P(name), taken));
        m_request.paths << P(name);
    }

    // value() gives an empty string when no message was shown yet, instead of indexing out of
    // range.
    QString LastMessage() const { return m_dialogs.MessageTexts().value(m_dialogs.MessageTexts().size() - 1); }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(!TestSupport::RealExifTool().isEmpty(), "exiftool must be installed"); }

    // Fresh folders and a fresh view for each case. FERROWYN_EXIFTOOL is unset so an override from
    // earlier cases cannot leak into this one.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_temp = std::make_unique<QTemporaryDir>();
        qputenv("TEMP", QFile::encodeName(m_temp->path()));
        qunsetenv("FERROWYN_EXIFTOOL");
        m_dialogs.ClearHistory();
        // Clears any hook that threw or re-entered in an earlier case.
        m_bar.onCaption = nullptr;
        m_view = std::make_unique<SimpleRunView>(m_bar, m_dialogs);
        // Each photo read right before it moves, unless a test says otherwise.
        m_request = RunRequest();
        m_request.engine = Engine::PerFile;
    }

    // These invariants hold whatever the case did: no private files left in TEMP, no run still
    // busy and no busy pointer showing.
    void cleanup()
    {
        // Whatever happened, the run left no files of its own behind.
        QCOMPARE(Entries(m_temp->path()), QStringList());
        QVERIFY(!m_run.Busy());
        QVERIFY(!m_view->busyPointer);
    }

    // Three photos share one date and get the stamp, then _1, then _2. A fourth already carries
    // that stamp with _7 but holds another date, so it is simply renamed to its own stamp without
    // a suffix.
    void inPlaceNumbersEqualDates()
    {
        m_request.destination = Destination::InPlace;
        Photo("a.jpg");
        Photo("b.jpg");
        Photo("c.jpg");
        Photo(Stamp + "_7.jpg", "2020:01:02 03:04:05");
        const QStringList listed = m_request.paths;

        const RunResult result = m_run.Start(m_request, *m_view);

        QCOMPARE(result.end, RunEnd::Done);
        QCOMPARE(Entries(m_dir->path()), QStringList({"2019-06-15-14_03_22.jpg", "2019-06-15-14_03_22_1.jpg",
                                                      "2019-06-15-14_03_22_2.jpg", "2020-01-02-03_04_05.jpg"}));
        QCOMPARE(LastMessage(), QStringLiteral("Done.\r\n\r\n4 renamed, 0 copied, 0 already named, 0 without a "
                                               "date, 0 failed, 0 not processed."));
        // The run must not edit the caller's list, and afterwards the bar returns to its idle
        // caption and a value of 0.
        QCOMPARE(m_request.paths, listed);
        QVERIFY(m_bar.Captions().contains(QStringLiteral("Processing: b.jpg")));
        QCOMPARE(m_bar.Text(), QStringLiteral("Progress Bar"));
        QCOMPARE(m_bar.Value(), 0.0);
    }

    // A FIFO in the list (dropped, say) is never opened, by the in-process
    // reader, by ExifTool or by the copy: it is undated with the reason, at
    // once, in every engine and in the preview.
    void fifoInTheListIsNeverRead_data()
    {
        QTest::addColumn<bool>("fast");
        QTest::addColumn<bool>("preview");
        QTest::newRow("per file") << false << false;
        QTest::newRow("fast") << true << false;
        QTest::newRow("preview") << true << true;
    }

    void fifoInTheListIsNeverRead()
    {
        QFETCH(bool, fast);
        QFETCH(bool, preview);
        QVERIFY(QDir(m_dir->path()).mkdir("out"));
        m_request.outputFolder = P("out");
        // Opening a FIFO for reading blocks until a writer appears, so any attempt to read it
        // would trip the 20 s limit at 329.
        QCOMPARE(::mkfifo(QFile::encodeName(P("pipe.jpg")).constData(), 0600), 0);
        m_request.paths << P("pipe.jpg");
        Photo("a.jpg");
        m_request.engine = fast ? Engine::Fast : Engine::PerFile;
        // A local run, so the preview flag never carries over into m_run.
        RenameRun run(RunTiming{0.0, 5});
        run.SetPreview(preview);
        QElapsedTimer clock;
        clock.start();
        const RunResult result = run.Start(m_request, *m_view);
        QVERIFY(clock.elapsed() < 20000);
        QCOMPARE(result.undated, QStringList{P("pipe.jpg")});
        QCOMPARE(result.reasons.value(P("pipe.jpg")), NotAFileReason());
        // Item 1 is a.jpg: the FIFO does not stop the rest of the run. In preview the output
        // folder stays empty.
        QCOMPARE(result.items.value(1).kind, Step::Copied);
        QCOMPARE(Entries(P("out")), preview ? QStringList() : QStringList{Stamp + ".jpg"});
    }

    void fileAlreadyNamedItsStamp()
    {
        // In place it is left alone; copied into its own folder it gets _1.
        m_request.destination = Destination::InPlace;
        // In place, a file already named with its stamp counts as already named. Copying it into
        // its own folder then gives the next free suffix, _1.
        Photo(Stamp + ".jpg");
        QCOMPARE(m_run.Start(m_request, *m_view).failed, QStringList());
        QCOMPARE(Entries(m_dir->path()), QStringList({Stamp + ".jpg"}));
        QCOMPARE(LastMessage(), QStringLiteral("Done.\r\n\r\n0 renamed, 0 copied, 1 already named, 0 without a "
                                               "date, 0 failed, 0 not processed."));

        m_request.destination = Destination::Folder;
        m_request.outputFolder = m_dir->path();
        m_run.Start(m_request, *m_view);
        QCOMPARE(Entries(m_dir->path()), QStringList({Stamp + ".jpg", Stamp + "_1.jpg"}));
    }

    void copyKeepsOriginalsAndExtensionCase()
    {
        QVERIFY(QDir(m_dir->path()).mkdir("out"));
        m_request.outputFolder = P("out"); // typed without a trailing separator
        Photo("IMG_1.JPG");
        const RunResult result = m_run.Start(m_request, *m_view);
        QCOMPARE(result.end, RunEnd::Done);
        // The extension keeps its upper case, and the original stays where it was.
        QCOMPARE(Entries(P("out")), QStringList({Stamp + ".JPG"}));
        QVERIFY(QFile::exists(P("IMG_1.JPG")));
    }

    void customFormat()
    {
        m_request.destination = Destination::InPlace;
        // The parentheses are dropped from the result. Tokens are replaced both inside and outside
        // them, NN gives minutes, and other letters such as h stay literal.
        m_request.format = FixNameFormat(false, true, QStringLiteral("Trip (YYYY-MM-DD) HHhNN"));
        Photo("a.jpg");
        m_run.Start(m_request, *m_view);
        QCOMPARE(Entries(m_dir->path()), QStringList({"Trip 2019-06-15 14h03.jpg"}));
    }

    // A name takes the six fields of a date and nothing after its seconds (a
    // fraction, a zone); missing seconds are 00. The same in each engine and
    // in the preview, read in-process or by ExifTool.
    void datesReadStrictly_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("custom"); // empty: the standard format
        QTest::addColumn<QString>("name");
        QTest::newRow("XMP fraction and zone") << "XMP-exif:DateTimeOriginal"
                                               << "2016:06:27 15:29:42.041-04:00"
                                               << ""
                                               << "2016-06-27-15_29_42.jpg";
        QTest::newRow("XMP fraction and zone, custom") << "XMP-exif:DateTimeOriginal"
                                                       << "2016:06:27 15:29:42.041-04:00"
                                                       << "DD-HH_NN_SS"
                                                       << "27-15_29_42.jpg";
        QTest::newRow("XMP without seconds") << "XMP-exif:DateTimeOriginal"
                                             << "2011:06:14 15:47+02:00"
                                             << ""
                                             << "2011-06-14-15_47_00.jpg";
        // The written-in zone after the seconds is ignored. (YYYY)SS gives the year directly
        // followed by the seconds.
        QTest::newRow("EXIF with a zone written in") << "DateTimeOriginal#"
                                                     << "2019:06:15 14:03:22+02:00"
                                                     << "(YYYY)SS"
                                                     << "201922.jpg";
    }

    void datesReadStrictly()
    {
        QFETCH(QString, tag);
        QFETCH(QString, value);
        QFETCH(QString, custom);
        QFETCH(QString, name);
        QVERIFY(TestSupport::MakePhoto(P("a.jpg"), {{tag, value}}));
        m_request.destination = Destination::InPlace;
        // The first flag picks the standard format and the second the custom text, so an empty
        // custom column means the standard name.
        m_request.format = FixNameFormat(custom.isEmpty(), !custom.isEmpty(), custom);
        m_request.paths << P("a.jpg");
        // For each engine, a separate preview run must plan exactly the name the real run then
        // produces. The file is renamed back to a.jpg for the next engine.
        for (const Engine engine : {Engine::Fast, Engine::PerFile}) {
            m_request.engine = engine;
            RenameRun preview(RunTiming{0.0, 5});
            preview.SetPreview(true);
            const RunResult planned = preview.Start(m_request, *m_view);
            QCOMPARE(planned.items.value(0).target, P(name));
            const RunResult result = m_run.Start(m_request, *m_view);
            QCOMPARE(result.undated, QStringList());
            QCOMPARE(Entries(m_dir->path()), QStringList{name});
            QVERIFY(QFile::rename(P(name), P("a.jpg")));
        }
    }

    // A custom format without a date token is refused before anything
    // moves, naming the tokens typed in another case.
    void formatWithoutToken_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("says");
        QTest::newRow("no token") << "Trip ()" << "";
        QTest::newRow("lower case") << "(yyyy)-mm-dd" << " \"yyyy\", \"mm\", \"dd\" are text, not tokens.";
        // Control characters and dots hold no token and nothing resembling one, so the message
        // carries no lookalike hint.
        QTest::newRow("control bytes and dots") << "\x1b../\x7f" << "";
    }

    void formatWithoutToken()
    {
        QFETCH(QString, text);
        QFETCH(QString, says);
        m_request.destination = Destination::InPlace;
        m_request.format = FixNameFormat(false, true, text);
        Photo("a.jpg");
        // Preview and real run alike refuse with one message built from the lookalikes, and the
        // file keeps its name.
        for (const bool preview : {true, false}) {
            m_dialogs.ClearHistory();
            RenameRun run(RunTiming{0.0, 5});
            run.SetPreview(preview);
            const RunResult result = run.Start(m_request, *m_view);
            QCOMPARE(result.end, RunEnd::NoToken);
            QCOMPARE(m_dialogs.MessageTexts(), QStringList{NoTokenMessage(TokenLookalikes(m_request.format))});
            QVERIFY(LastMessage().contains(says));
            QCOMPARE(Entries(m_dir->path()), QStringList{"a.jpg"});
        }
    }

    void undatedFilesAreNamedAtTheEnd()
    {
        m_request.destination = Destination::InPlace;
        QVERIFY(TestSupport::MakePhoto(P("plain.jpg")));
        // A date made only of blanks and colons counts as no date. Undated files keep their names
        // and are listed in input order after the summary.
        QVERIFY(TestSupport::MakePhoto(P("blank.jpg"), {{"DateTimeOriginal#", "    :  :     :  :  "}}));
        m_request.paths << P("plain.jpg");
        m_request.paths << P("blank.jpg");

        const RunResult result = m_run.Start(m_request, *m_view);

        QCOMPARE(result.undated, QStringList({P("plain.jpg"), P("blank.jpg")}));
        QCOMPARE(Entries(m_dir->path()), QStringList({"blank.jpg", "plain.jpg"}));
        QCOMPARE(LastMessage().split(QStringLiteral("\r\n")),
                 QStringList({"Done.", "",
                              "0 renamed, 0 copied, 0 already named, 2 without a date, 0 failed, 0 not processed.", "",
                              "These files:", "", P("plain.jpg"), P("blank.jpg"), "",
                              "were not renamed because there is no date taken associated with them."}));
    }

    void failuresGetTheirOwnSection()
    {
        // A name that points into a folder where a file is in the way cannot be copied.
        QVERIFY(QDir(m_dir->path()).mkdir("out"));
        // A plain file named missing inside out stops the folder missing/ from being created, so
        // the copy of a.jpg fails. The message puts the undated section before the failed one and
        // names the output folder when copying.
        QVERIFY(QFile(P("out/missing")).open(QIODevice::WriteOnly));
        m_request.outputFolder = P("out");
        m_request.format = FixNameFormat(false, true, QStringLiteral("missing/YYYY"));
        Photo("a.jpg");
        QVERIFY(TestSupport::MakePhoto(P("plain.jpg")));
        m_request.paths << P("plain.jpg");

        const RunResult result = m_run.Start(m_request, *m_view);

        QCOMPARE(result.failed, QStringList({P("a.jpg")}));
        QCOMPARE(LastMessage().split(QStringLiteral("\r\n")),
                 QStringList({"Done.", "",
                              "0 renamed, 0 copied, 0 already named, 1 without a date, 1 failed, 0 not processed; "
                              "output folder: "
                                  + P("out") + ".",
                              "", "These files:", "", P("plain.jpg"), "",
                              "were not renamed because there is no date taken associated with them.", "",
                              "These files:", "", P("a.jpg"), "", "could not be renamed or copied."}));
        QCOMPARE(Entries(P("out")), QStringList{"missing"});
    }

    // Dates that must never name a photo: an unset camera clock, and fields
    // that would lead the new name out of the chosen folder.
    void unusableDatesLeavePhotosAlone_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("taken");
        // An all-zero date is an unset clock. The dot rows would build path parts such as .. that
        // lead out of out/in, so nothing may appear in any folder.
        QTest::newRow("unset clock") << ""
                                     << "0000:00:00 00:00:00";
        QTest::newRow("dot-dot year into sub-folders") << "YYYY/MM/DD"
                                                       << "..:1:.. ..:..:..";
        QTest::newRow("dot fields side by side") << "YYYYMM/DD"
                                                 << ".:.:1 1:1:1";
    }

    void unusableDatesLeavePhotosAlone()
    {
        QFETCH(QString, format);
        QFETCH(QString, taken);
        QVERIFY(QDir(m_dir->path()).mkpath("out/in"));
        m_request.outputFolder = P("out/in");
        m_request.format = FixNameFormat(format.isEmpty(), !format.isEmpty(), format);
        QVERIFY(TestSupport::MakePhoto(P("a.jpg"), {{"DateTimeOriginal#", taken}}));
        m_request.paths << P("a.jpg");
        const QStringList before = Entries(m_dir->path());

        const RunResult result = m_run.Start(m_request, *m_view);

        QCOMPARE(result.undated, QStringList({P("a.jpg")}));
        QCOMPARE(Entries(m_dir->path()), before);
        QCOMPARE(Entries(P("out")), QStringList({"in"}));
        QCOMPARE(Entries(P("out/in")), QStringList());
        QVERIFY(LastMessage().contains(P("a.jpg") + "\r\n\r\nwere not renamed because there is no date"));
    }

    void inPlaceFailureIsListed()
    {
        // A hidden photo is not renamed in place (the folder's listing leaves
        // hidden files out); it must be reported, never counted as renamed.
        m_request.destination = Destination::InPlace;
        // The leading dot hides the file from the folder listing, so its in-place rename fails.
        // b.jpg is still renamed.
        Photo(".a.jpg");
        Photo("b.jpg", "2020:01:02 03:04:05");

        const RunResult result = m_run.Start(m_request, *m_view);

        QCOMPARE(result.failed, QStringList({P(".a.jpg")}));
        QCOMPARE(Entries(m_dir->path()), QStringList({".a.jpg", "2020-01-02-03_04_05.jpg"}));
        QVERIFY(LastMessage().contains("These files:\r\n\r\n" + P(".a.jpg")
                                       + "\r\n\r\ncould not be renamed or copied."));
    }

    // An error inside the run is reported with its place and line, and the
    // run goes on: the file whose step failed and the next one are renamed.
    void errorIsReportedAndRunGoesOn()
    {
        m_request.destination = Destination::InPlace;
        Photo("a.jpg", "2001:01:01 01:01:01");
        Photo("b.jpg", "2002:02:02 02:02:02");
        Photo("c.jpg", "2003:03:03 03:03:03");
        bool thrown = false;
        // Throws exactly once, when b.jpg's caption appears. The run must catch it, show an
        // Application Error dialog first, and still rename b and c.
        m_bar.onCaption = [&] {
            if (!thrown && m_bar.Text() == QLatin1String("Processing: b.jpg")) {
                thrown = true;
                throw Platform::RuntimeError(Platform::ErrPermissionDenied, QStringLiteral("Permission denied"));
            }
        };

        const RunResult result = m_run.Start(m_request, *m_view);

        QCOMPARE(result.end, RunEnd::Done);
        QCOMPARE(m_dialogs.History().first().title, QStringLiteral("Application Error"));
        QVERIFY(m_dialogs.MessageTexts().first().startsWith(
            "Permission denied\r\nin Tolvane2021/08/31.Form1.PushButton2_Click at line 114\r\r"));
        QCOMPARE(LastMessage(), QStringLiteral("Done.\r\n\r\n3 renamed, 0 copied, 0 already named, 0 without a "
                                               "date, 0 failed, 0 not processed."));
        QCOMPARE(Entries(m_dir->path()),
                 QStringList({"2001-01-01-01_01_01.jpg", "2002-02-02-02_02_02.jpg", "2003-03-03-03_03_03.jpg"}));
    }

    // A run removes the private folders of runs that were killed outright,
    // never one whose program still runs.
    void staleFoldersOfDeadRunsGo()
    {
        // Folders are named with a prefix, a process id and a suffix. The dead id's folder must
        // go. Process 1 always exists on Linux, so that folder stays, and a name without an id is
        // not touched.
        const QString temp = m_temp->path() + QLatin1Char('/');
        const QString dead = temp + QStringLiteral("ferrowyn-%1-AbC123").arg(DeadPid());
        const QString live = temp + QStringLiteral("ferrowyn-1-AbC123");
        const QString other = temp + QStringLiteral("ferrowyn-notes");
        for (const QString &folder : {dead, live, other}) {
            QVERIFY(QDir().mkpath(folder));
            QFile listing(folder + "/dump.txt");
            QVERIFY(listing.open(QIODevice::WriteOnly));
        }
        m_request.destination = Destination::InPlace;
        Photo("a.jpg");

        QCOMPARE(m_run.Start(m_request, *m_view).end, RunEnd::Done);

        QCOMPARE(Entries(temp), QStringList({"ferrowyn-1-AbC123", "ferrowyn-notes"}));
        // Removes the folders the run rightly kept, so cleanup's empty-TEMP check holds.
        QVERIFY(QDir(live).removeRecursively());
        QVERIFY(QDir(other).removeRecursively());
    }

    // A program killed outright takes its ExifTool with it, and the next run
    // removes the private folder it left.
    void killedProgramLeavesNothingRunning()
    {
        const QString pidFile = m_dir->filePath("exiftool.pid");
        const QString slow = m_dir->filePath("slow-exiftool");
        // Answers the version check at once, then sleeps on the photo.
        QVERIFY(TestSupport::MakeScript(slow, QStringLiteral("#!/bin/sh\n[ \"$1\" = -ver ] && exec '%1' -ver\n"
                                                             "echo $$ > '%2'\nexec sleep 60\n")
                                                  .arg(TestSupport::RealExifTool(), pidFile)));
        // The script answers the version check with the real tool, writes its own id, then exec-s
        // sleep, so the recorded id is the sleeping process.
        Photo("a.jpg");
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("FERROWYN_EXIFTOOL", slow);
        cli.setProcessEnvironment(env);
        // Starts the command-line program per file and in place, with the slow script as its
        // ExifTool.
        cli.start(QStringLiteral(FERROWYN_CLI), {"--per-file", "--in-place", P("a.jpg")});
        QVERIFY(cli.waitForStarted());
        // Once the id is written, the program is reading a.jpg and exactly one private folder
        // exists in TEMP.
        QTRY_VERIFY_WITH_TIMEOUT(QFile(pidFile).size() > 0, 20000);
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const pid_t exifTool = static_cast<pid_t>(file.readAll().trimmed().toLong());
        QVERIFY(exifTool > 0);
        QCOMPARE(Entries(m_temp->path()).size(), 1);

        ::kill(static_cast<pid_t>(cli.processId()), SIGKILL);
        QVERIFY(cli.waitForFinished(10000));
        QTRY_VERIFY_WITH_TIMEOUT(!IsRunning(exifTool), 10000);
        QCOMPARE(Entries(m_dir->path()), QStringList({"a.jpg", "exiftool.pid", "slow-exiftool"}));

        // The next run of the program finds the folder of the dead one.
        Photo("b.jpg");
        m_request.destination = Destination::InPlace;
        QCOMPARE(m_run.Start(m_request, *m_view).end, RunEnd::Done);
        QCOMPARE(Entries(m_temp->path()), QStringList());
    }

    void earlyEnds_data()
    {
        QTest::addColumn<bool>("addFile");
        QTest::addColumn<QString>("exifTool");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("message");
        // With an empty list the output folder is also missing, yet NoFiles is reported, so the
        // list is checked before the folder.
        QTest::newRow("empty list") << false << "" << int(RunEnd::NoFiles) << "No files added.";
        QTest::newRow("missing output folder")
            << true << "" << int(RunEnd::NoFolder) << "Folder does not exist. Please select another folder.";
        QTest::newRow("missing exiftool")
            << true << "/no/such/exiftool" << int(RunEnd::CannotStart) << Platform::ExifToolMissingMessage();
        // The script exists but its interpreter does not, so it cannot start.
        QTest::newRow("exiftool that cannot start") << true << "#!/no/such/perl\n"
                                                    << int(RunEnd::CannotStart) << Platform::ExifToolMissingMessage();
        QTest::newRow("exiftool that answers no version")
            << true << "#!/bin/sh\necho oops\n"
            << int(RunEnd::CannotStart) << Platform::ExifToolMissingMessage();
    }

    void earlyEnds()
    {
        QFETCH(bool, addFile);
        QFETCH(QString, exifTool);
        QFETCH(int, end);
        QFETCH(QString, message);
        if (addFile)
            Photo("a.jpg");
        // Scripts are written into TEMP and removed at 678, so cleanup's check still holds.
        if (exifTool.startsWith("#!")) {
            const QString script = m_temp->filePath("broken-exiftool");
            QVERIFY(TestSupport::MakeScript(script, exifTool));
            exifTool = script;
        }
        // With a tool override, the output folder exists, so the failure can only come from the
        // tool. Without one, the missing folder nowhere gives NoFolder.
        if (!exifTool.isEmpty()) {
            qputenv("FERROWYN_EXIFTOOL", QFile::encodeName(exifTool));
            QVERIFY(QDir(m_dir->path()).mkdir("out"));
        }
        m_request.outputFolder = exifTool.isEmpty() ? P("nowhere") : P("out");
        const QStringList before = Entries(m_dir->path());

        const RunResult result = m_run.Start(m_request, *m_view);

        QCOMPARE(int(result.end), end);
        QCOMPARE(m_dialogs.MessageTexts(), QStringList({message}));
        QCOMPARE(Entries(m_dir->path()), before);
        if (!exifTool.isEmpty())
            QCOMPARE(Entries(P("out")), QStringList());
        QFile::remove(m_temp->filePath("broken-exiftool"));
    }

    // A format that gives no name is refused before anything moves, in
    // place and in copy mode alike.
    void formatWithoutName_data()
    {
        QTest::addColumn<bool>("custom");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("empty custom text") << true << "" << true;
        QTest::newRow("only parentheses, copy") << true << "( )" << false;
        QTest::newRow("ends in a separator") << true << "YYYY/MM/" << true;
        QTest::newRow("ends in a separator, copy") << true << "YYYY/" << false;
        QTest::newRow("neither format option") << false << "YYYY" << true;
    }

    void formatWithoutName()
    {
        QFETCH(bool, custom);
        QFETCH(QString, text);
        QFETCH(bool, inPlace);
        QVERIFY(QDir(m_dir->path()).mkdir("out"));
        m_request.outputFolder = P("out");
        m_request.destination = inPlace ? Destination::InPlace : Destination::Folder;
        // Spaces are stripped, so the ( ) row is tested as ().
        m_request.format = FixNameFormat(false, custom, text.remove(QLatin1Char(' ')));
        Photo("a.jpg");
        Photo("b.jpg");

        const RunResult result = m_run.Start(m_request, *m_view);

        QCOMPARE(result.end, RunEnd::NoName);
        QCOMPARE(m_dialogs.MessageTexts(), QStringList{QString::fromLatin1(NoNameMessage)});
        // Neither photo moved and out stays empty: the refusal comes before any file step.
        QCOMPARE(Entries(m_dir->path()), QStringList({"a.jpg", "b.jpg", "out"}));
        QCOMPARE(Entries(P("out")), QStringList());
    }

    // A listed file that is not there at its turn could not be renamed or
    // copied; it is never called undated. A second run in place over the
    // list of the first finds every photo gone.
    void goneFilesAreFailures_data()
    {
        QTest::addColumn<Engine>("engine");
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("per file, in place") << Engine::PerFile << true;
        QTest::newRow("per file, copy") << Engine::PerFile << false;
        QTest::newRow("fast, in place") << Engine::Fast << true;
        QTest::newRow("fast, copy") << Engine::Fast << false;
    }

    void goneFilesAreFailures()
    {
        QFETCH(Engine, engine);
        QFETCH(bool, inPlace);
        QVERIFY(QDir(m_dir->path()).mkdir("out"));
        m_request.outputFolder = P("out");
        m_request.destination = inPlace ? Destination::InPlace : Destination::Folder;
        Photo("a.jpg");
        // gone.jpg is listed but never created.
        m_request.paths << P("gone.jpg");
        QVERIFY(TestSupport::MakePhoto(P("plain.jpg")));
        m_request.paths << P("plain.jpg");
        m_request.engine = engine;
        RenameRun run(RunTiming{0.0, 5});

        RunResult result = run.Start(m_request, *m_view);
        QCOMPARE(result.failed, QStringList{P("gone.jpg")});
        QCOMPARE(result.undated, QStringList{P("plain.jpg")});
        // Item 1 is gone.jpg, which is reported as failed, never as undated.
        QCOMPARE(result.items.value(1).kind, Step::Failed);
        QVERIFY(LastMessage().contains("These files:\r\n\r\n" + P("gone.jpg")
                                       + "\r\n\r\ncould not be renamed or copied."));
        // The summary counts a.jpg as renamed in place or as copied in copy mode.
        QVERIFY(LastMessage().contains(inPlace ? "\n1 renamed, 0 copied" : "\n0 renamed, 1 copied"));
        // The renamed item names its new path.
        QCOMPARE(result.items.value(0).source, P("a.jpg"));
        QCOMPARE(result.items.value(0).kind, inPlace ? Step::Renamed : Step::Copied);
        QCOMPARE(result.items.value(0).target, (inPlace ? P(Stamp) : P("out/" + Stamp)) + ".jpg");
        if (!inPlace)
            return;
        // The same list again: a.jpg is now gone too, so it joins the failures, and plain.jpg
        // stays undated.
        result = run.Start(m_request, *m_view);
        QCOMPARE(result.failed, QStringList({P("a.jpg"), P("gone.jpg")}));
        QCOMPARE(result.undated, QStringList{P("plain.jpg")});
        QCOMPARE(Entries(m_dir->path()), QStringList({Stamp + ".jpg", "out", "plain.jpg"}));
    }

    void eachItemRenamesOnlyItsOwnFile()
    {
        m_request.destination = Destination::InPlace;
        // IMG_1 is a prefix of IMG_10. Each must be renamed with its own date, never with the
        // other's.
        Photo("IMG_1.JPG", "2001:01:01 01:01:01");
        Photo("IMG_10.JPG", "2010:10:10 10:10:10");
        m_run.Start(m_request, *m_view);
        QCOMPARE(Entries(m_dir->path()), QStringList({"2001-01-01-01_01_01.JPG", "2010-10-10-10_10_10.JPG"}));
    }

    void secondStartWhileBusyDoesNothing()
    {
        m_request.destination = Destination::InPlace;
        Photo("a.jpg");
        std::optional<RunEnd> inner;
        m_bar.onCaption = [&] {
            if (!inner) {
                // Re-entering Start during a run must return AlreadyRunning without any dialog, so
                // the only message is the outer summary.
                inner = m_run.Start(m_request, *m_view).end;
            }
        };
        QCOMPARE(m_run.Start(m_request, *m_view).end, RunEnd::Done);
        QCOMPARE(inner, std::optional<RunEnd>(RunEnd::AlreadyRunning));
        QCOMPARE(m_dialogs.MessageTexts(), QStringList({"Done.\r\n\r\n1 renamed, 0 copied, 0 already named, 0 "
                                                        "without a date, 0 failed, 0 not processed."}));
        QCOMPARE(Entries(m_dir->path()), QStringList({Stamp + ".jpg"}));
    }

    void runsOnDefaultTiming()
    {
        RenameRun run; // half-second pause, 100 ms polls
        m_request.destination = Destination::InPlace;
        Photo("a.jpg");
        QCOMPARE(run.Start(m_request, *m_view).end, RunEnd::Done);
        QCOMPARE(Entries(m_dir->path()), QStringList({Stamp + ".jpg"}));
    }
};

QTEST_MAIN(TestRenameRun)
#include "tst_renamerun.moc"
