// "Start Renaming" in the window, on real photos with the real exiftool, and
// closing the window in the middle of a run.

#include "rename/Undo.h"
#include "support/TestPhotos.h"
#include "tst_form1_fixture.h"

#include <QProcess>
#include <QProgressBar>
#include <QTimer>

using TestSupport::Entries;
using TestSupport::FormFixture;

namespace {

// This is the name the default pattern gives a photo taken 2019:06:15 14:03:22.
const QString Stamp = QStringLiteral("2019-06-15-14_03_22");

// Returns pgrep -f's output for any process whose command line contains program. Empty output
// means none is running.
QByteArray Running(const QString &program)
{
    QProcess pgrep;
    pgrep.start(QStringLiteral("pgrep"), {QStringLiteral("-f"), program});
    pgrep.waitForFinished();
    return pgrep.readAllStandardOutput();
}

} // namespace

class TestForm1Run : public QObject {
    Q_OBJECT

    FormFixture f;
    std::unique_ptr<QTemporaryDir> m_photos;
    std::unique_ptr<QTemporaryDir> m_temp; // TEMP: the run's private folders are made here

    // Returns the path of name inside this test's photo folder.
    QString P(const QString &name) const { return m_photos->filePath(name); }
    QProgressBar *Bar() const { return f.Child<QProgressBar>("ProgressBar1"); }

    // Presses "Start Renaming" and returns every caption the bar showed meanwhile.
    QStringList StartRenaming(const std::function<void()> &duringRun = {})
    {
        // The sampler polls every 2 ms while the click runs and records the bar's caption each
        // time it changes. It can only fire if the run lets the event loop turn.
        QStringList captions;
        QTimer sampler;
        bool once = false;
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            if (captions.isEmpty() || captions.last() != Bar()->text())
                captions << Bar()->text();
            // duringRun is called once, on the first tick that finds the window busy, so its
            // actions land mid-run.
            if (duringRun && !once && f.form->IsBusy()) {
                once = true;
                duringRun();
            }
        });
        sampler.start(2);
        QTest::mouseClick(f.Button("PushButton2"), Qt::LeftButton);
        // This returns only after the click's handler has returned. The sampler stops when it goes
        // out of scope.
        return captions;
    }

private Q_SLOTS:
    // Every run here uses the real exiftool, directly or behind a script. If none is found, the
    // case stops.
    void initTestCase() { QVERIFY2(!TestSupport::RealExifTool().isEmpty(), "exiftool must be installed"); }

    void init()
    {
        f.Reset();
        // Each test gets a fresh photo folder and TEMP, so the run's private folders go where
        // cleanup can inspect them.
        m_photos = std::make_unique<QTemporaryDir>();
        m_temp = std::make_unique<QTemporaryDir>();
        qputenv("TEMP", QFile::encodeName(m_temp->path()));
        // The override is cleared so runs use the real exiftool unless a test sets its own.
        qunsetenv("FERROWYN_EXIFTOOL");
    }

    // After every test, the stopped ones included, no private folder may be left under TEMP.
    void cleanup() { QCOMPARE(Entries(m_temp->path()), QStringList()); }

    void renamesInPlace()
    {
        QVERIFY(TestSupport::MakeDatedPhoto(P("IMG_1.JPG"), "2019:06:15 14:03:22"));
        QVERIFY(TestSupport::MakePhoto(P("plain.jpg")));
        f.Open();
        // Option2 selects renaming in place, and the results below stay in the photo folder.
        QTest::mouseClick(f.Option("Option2"), Qt::LeftButton);
        f.form->FileList().Add(P("IMG_1.JPG"));
        f.form->FileList().Add(P("plain.jpg"));
        // Making an item current gives the Delete key something to remove, so the fact that
        // nothing is removed means something.
        f.List()->setCurrentItem(f.List()->topLevelItem(0));

        // "Clear List" and the Delete key do nothing while the run shows the hourglass.
        const QStringList captions = StartRenaming([&] {
            QTest::mouseClick(f.Button("PushButton6"), Qt::LeftButton);
            QTest::keyClick(f.List(), Qt::Key_Delete);
        });

        QVERIFY2(captions.contains(QStringLiteral("Processing: IMG_1.JPG")), qPrintable(captions.join(u',')));
        QVERIFY2(captions.contains(QStringLiteral("Processing: plain.jpg")), qPrintable(captions.join(u',')));
        QCOMPARE(Bar()->text(), QStringLiteral("Progress Bar"));
        QCOMPARE(Bar()->value(), 0);
        QCOMPARE(Entries(m_photos->path()), QStringList({Stamp + ".JPG", "plain.jpg"}));
        QCOMPARE(f.Items(), QStringList({P("IMG_1.JPG"), P("plain.jpg")})); // the list shows the old paths
        QCOMPARE(f.dialogs->MessageTexts(),
                 QStringList{"Done.\r\n\r\nThese files:\r\n\r\n" + P("plain.jpg")
                             + "\r\n\r\nwere not renamed because there is no date taken associated with them."});
        QVERIFY(!f.form->IsBusy());

        // The run was journaled: it can be taken back.
        const Rename::UndoResult undo = Rename::UndoRun(Rename::LatestJournal(f.dir->filePath("journal")));
        QVERIFY2(undo.allUndone, qPrintable(undo.error));
        QCOMPARE(Entries(m_photos->path()), QStringList({"IMG_1.JPG", "plain.jpg"}));
    }

    void copiesIntoAFolder()
    {
        QVERIFY(TestSupport::MakeDatedPhoto(P("a.jpg"), "2019:06:15 14:03:22"));
        QVERIFY(TestSupport::MakeDatedPhoto(P("b.jpg"), "2019:06:15 14:03:22"));
        QVERIFY(QDir(m_photos->path()).mkdir(QStringLiteral("out")));
        f.Open();
        f.Text("Text1")->setText(P("out")); // typed without the trailing separator
        QTest::mouseClick(f.Option("Option4"), Qt::LeftButton);
        // The pattern Trip (YYYY)(MM) gives Trip 201906 for both photos. The second one gains _1,
        // and the lowercase .jpg extension is kept.
        f.Text("Text2")->setText(QStringLiteral("Trip (YYYY)(MM)"));
        f.form->FileList().Add(P("a.jpg"));
        f.form->FileList().Add(P("b.jpg"));
        const QStringList captions = StartRenaming();
        QVERIFY(captions.contains(QStringLiteral("Processing: b.jpg")));
        QCOMPARE(Entries(P("out")), QStringList({"Trip 201906.jpg", "Trip 201906_1.jpg"}));
        // Copying leaves the source photos where they were.
        QCOMPARE(Entries(m_photos->path()), QStringList({"a.jpg", "b.jpg", "out"}));
        QCOMPARE(f.dialogs->MessageTexts(), QStringList{"Done."});
        const QList<Rename::RunSummary> runs = Rename::ListRuns(f.dir->filePath("journal"));
        QCOMPARE(runs.size(), 1);
        // The journal records one run with two copies.
        QCOMPARE(runs.first().copies, 2);
    }

    void refusesAMissingFolderAndAnEmptyList()
    {
        // The first press, with an empty list, is refused. The second, with a file listed but a
        // missing output folder, is refused too, so the two messages arrive in that order.
        f.Open();
        StartRenaming();
        f.form->FileList().Add(P("a.jpg"));
        f.Text("Text1")->setText(P("missing"));
        StartRenaming();
        QCOMPARE(f.dialogs->MessageTexts(),
                 QStringList({"No files added.", "Folder does not exist. Please select another folder."}));
    }

    // An empty custom format is refused with a message before anything moves.
    void emptyCustomFormatIsRefused()
    {
        QVERIFY(TestSupport::MakeDatedPhoto(P("IMG_1.JPG"), "2019:06:15 14:03:22"));
        f.Open();
        QTest::mouseClick(f.Option("Option2"), Qt::LeftButton);
        QTest::mouseClick(f.Option("Option4"), Qt::LeftButton);
        f.Text("Text2")->clear();
        f.form->FileList().Add(P("IMG_1.JPG"));
        StartRenaming();
        QCOMPARE(f.dialogs->MessageTexts(), QStringList{QString::fromLatin1(Rename::NoNameMessage)});
        QCOMPARE(Entries(m_photos->path()), QStringList{"IMG_1.JPG"});
        QVERIFY(!f.form->IsBusy());
    }

    void closingDuringARunStopsExifTool()
    {
        QVERIFY(TestSupport::MakeDatedPhoto(P("IMG_1.JPG"), "2019:06:15 14:03:22"));
        const QString slow = P("slow-exiftool");
        // Answers the run's "-ver" check at once, then takes its time over the photo.
        QFile script(slow);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script answers -ver straight from the real exiftool, but sleeps 20 seconds before
        // any other call. A run that is not stopped would therefore take at least that long.
        script.write(QStringLiteral("#!/bin/sh\n[ \"$1\" = -ver ] && exec '%1' -ver\nsleep 20\nexec '%1' \"$@\"\n")
                         .arg(TestSupport::RealExifTool())
                         .toUtf8());
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("FERROWYN_EXIFTOOL", QFile::encodeName(slow));
        f.Open();
        QTest::mouseClick(f.Option("Option2"), Qt::LeftButton);
        f.form->FileList().Add(P("IMG_1.JPG"));

        // These sentinels remain if nothing is recorded at exit, so a missing exit fails the
        // compares.
        QByteArray runningAtExit = "not closed";
        QStringList tempAtExit{"not closed"};
        // At exit, this records whether the slow script is still running and what is left under
        // TEMP.
        f.onExit = [&] {
            runningAtExit = Running(slow);
            tempAtExit = Entries(m_temp->path());
        };
        QElapsedTimer clock;
        clock.start();
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            // Once ExifTool is running inside the private folder, the user closes the window.
            if (!Entries(m_temp->path()).isEmpty() && !Running(slow).isEmpty()) {
                closer.stop();
                f.form->close();
            }
        });
        // The check runs every 50 ms while StartRenaming's click is still in progress.
        closer.start(50);
        StartRenaming();
        QCOMPARE(f.exits, 1);
        QCOMPARE(runningAtExit, QByteArray());
        QCOMPARE(tempAtExit, QStringList());
        QVERIFY(clock.elapsed() < 15000); // ExifTool did not run its course
        // The photo keeps its name because the close came before exiftool finished with it.
        QCOMPARE(Entries(m_photos->path()), QStringList({"IMG_1.JPG", "slow-exiftool"}));
    }

    // Closing the window after the first photo of two: the run's journal
    // says it was stopped, after one action.
    void closingDuringARunIsRecordedAsStopped()
    {
        QVERIFY(TestSupport::MakeDatedPhoto(P("IMG_1.JPG"), "2019:06:15 14:03:22"));
        QVERIFY(TestSupport::MakeDatedPhoto(P("IMG_2-slow.JPG"), "2020:01:02 03:04:05"));
        // The script is placed under TEMP, so it must be removed below before cleanup checks that
        // TEMP is empty.
        const QString slow = m_temp->filePath("slow-exiftool");
        // The script sleeps only when an argument mentions "slow". IMG_1.JPG is handled at once,
        // while IMG_2-slow.JPG stalls.
        QVERIFY(TestSupport::MakeScript(slow, QStringLiteral("#!/bin/sh\ncase \"$*\" in *slow*) sleep 20;; esac\n"
                                                             "exec '%1' \"$@\"\n")
                                                  .arg(TestSupport::RealExifTool())));
        qputenv("FERROWYN_EXIFTOOL", QFile::encodeName(slow));
        f.Open();
        QTest::mouseClick(f.Option("Option2"), Qt::LeftButton);
        f.form->FileList().Add(P("IMG_1.JPG"));
        f.form->FileList().Add(P("IMG_2-slow.JPG"));
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            // The window is closed once the first photo has its new name and exiftool is busy with
            // the second.
            if (QFileInfo::exists(P(Stamp + ".JPG")) && !Running(P("IMG_2-slow.JPG")).isEmpty()) {
                closer.stop();
                f.form->close();
            }
        });
        closer.start(50);
        StartRenaming();
        QCOMPARE(f.exits, 1);
        QVERIFY(QFile::remove(slow));
        const QList<Rename::RunSummary> runs = Rename::ListRuns(f.dir->filePath("journal"));
        QCOMPARE(runs.size(), 1);
        // The journal marks the run Stopped with one action made, the first photo's rename, and
        // the second photo keeps its name.
        QCOMPARE(runs[0].ending, Rename::JournalEnding::Stopped);
        QCOMPARE(runs[0].actionsMade, 1);
        QCOMPARE(Entries(m_photos->path()), QStringList({Stamp + ".JPG", "IMG_2-slow.JPG"}));
    }
};

QTEST_MAIN(TestForm1Run)
#include "tst_form1_run.moc"
