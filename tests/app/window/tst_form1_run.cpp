// SPDX-License-Identifier: GPL-3.0-or-later
// "Start Renaming" in the window, on real photos with the real exiftool, and
// closing the window in the middle of a run.

#include "app/window/StopQuestion.h"
#include "filelist/AddFiles.h"
#include "rename/journal/Undo.h"
#include "support/TestPhotos.h"
#include "tst_form1_fixture.h"

#include "app/undo/UndoDialog.h"

#include "platform/QtDialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

// The closing message of a run that changed something and found every date.
inline QString DoneTakenBack() { return QStringLiteral("Done.\r\n\r\n") + QLatin1String(UndoDialog::ClosingLine); }

using TestSupport::Entries;
using TestSupport::FormFixture;

namespace {

const QString Stamp = QStringLiteral("2019-06-15-14_03_22");

// The processes whose command line names `program`; a photo is named by
// the link to it that the date reader hands to ExifTool, under its own name.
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

    QString P(const QString &name) const { return m_photos->filePath(name); }
    QProgressBar *Bar() const { return f.Child<QProgressBar>("ProgressBar1"); }

    // The controls a run disables, and which of them are enabled now.
    const QStringList LockedDuringARun{"Option1",     "Option2",      "Option3",     "Option4",
                                       "Text1",       "PushButton12", "Text2",       "PushButton3",
                                       "PushButton1", "PushButton4",  "PushButton6", "PushButton7"};
    QStringList EnabledOf(const QStringList &names) const
    {
        QStringList enabled;
        for (const QString &name : names)
            if (f.Child<QWidget>(qPrintable(name))->isEnabled())
                enabled << name;
        return enabled;
    }

    // Drags data onto the list (DragEnter) or drops it; whether the list took it.
    bool SendDrop(QEvent::Type type, QMimeData *data) const
    {
        QWidget *viewport = f.List()->viewport();
        if (type == QEvent::Drop) {
            QDropEvent drop(QPointF(20, 20), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &drop);
            return drop.isAccepted();
        }
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &enter);
        return enter.isAccepted();
    }

    // Presses "Start Renaming" and returns every caption the bar showed meanwhile.
    QStringList StartRenaming(const std::function<void()> &duringRun = {})
    {
        QStringList captions;
        QTimer sampler;
        bool once = false;
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            if (captions.isEmpty() || captions.last() != Bar()->text())
                captions << Bar()->text();
            if (duringRun && !once && f.form->IsBusy()) {
                once = true;
                duringRun();
            }
        });
        sampler.start(2);
        QTest::mouseClick(f.Button("PushButton2"), Qt::LeftButton);
        return captions;
    }

    // An ExifTool whose kept-running session (the fast run's) takes `seconds`
    // to start; everything else runs at once.
    QString SlowSessionExifTool(int seconds) const
    {
        const QString slow = m_temp->filePath("slow-session");
        TestSupport::MakeScript(slow,
                                QStringLiteral("#!/bin/sh\n[ \"$1\" = -stay_open ] && sleep %2\nexec '%1' \"$@\"\n")
                                    .arg(TestSupport::RealExifTool())
                                    .arg(seconds));
        return slow;
    }

    // A photo whose date only ExifTool can read: the fast run asks its session.
    bool MakeXmpPhoto(const QString &path) const
    {
        return TestSupport::MakePhoto(path,
                                      {{"XMP-exif:DateTimeOriginal", "2017:01:01 00:00:00"}, {"XMP-x:XMPToolkit", ""}});
    }

    QStringList Questions() const
    {
        QStringList questions;
        for (const auto &shown : f.dialogs->History())
            if (shown.buttons == Platform::Buttons::YesNo)
                questions << shown.text;
        return questions;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(!TestSupport::RealExifTool().isEmpty(), "exiftool must be installed"); }

    void init()
    {
        f.Reset();
        m_photos = std::make_unique<QTemporaryDir>();
        m_temp = std::make_unique<QTemporaryDir>();
        qputenv("TEMP", QFile::encodeName(m_temp->path()));
        qunsetenv("FERROWYN_EXIFTOOL");
    }

    void cleanup() { QCOMPARE(Entries(m_temp->path()), QStringList()); }

    void renamesInPlace()
    {
        QVERIFY(TestSupport::MakeDatedPhoto(P("IMG_1.JPG"), "2019:06:15 14:03:22"));
        QVERIFY(TestSupport::MakePhoto(P("plain.jpg")));
        // The per-file run, as the setting asks: each photo's caption shows while ExifTool reads it.
        f.Preset("Engine", "PerFile");
        f.Open();
        QTest::mouseClick(f.Option("Option2"), Qt::LeftButton);
        f.form->FileList().Add(P("IMG_1.JPG"));
        f.form->FileList().Add(P("plain.jpg"));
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
        // The renamed photo is listed under its new path; the undated one as it was.
        QCOMPARE(f.Items(), QStringList({P(Stamp + ".JPG"), P("plain.jpg")}));
        QCOMPARE(f.dialogs->MessageTexts(),
                 QStringList{"Done.\r\n\r\n1 renamed, 0 copied, 0 already named, 1 without a date, 0 failed, "
                             "0 not processed.\r\n\r\nThese files:\r\n\r\n"
                             + P("plain.jpg")
                             + "\r\n\r\nwere not renamed because there is no date taken associated with them."
                               "\r\n\r\n"
                             + UndoDialog::ClosingLine});
        QVERIFY(!f.form->IsBusy());

        // The run was journaled: it can be taken back.
        const Rename::UndoResult undo = Rename::UndoRun(Rename::LatestJournal(f.dir->filePath("journal")),
                                                        f.dir->filePath("journal"));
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
        f.Text("Text2")->setText(QStringLiteral("Trip (YYYY)(MM)"));
        f.form->FileList().Add(P("a.jpg"));
        f.form->FileList().Add(P("b.jpg"));
        StartRenaming();
        QCOMPARE(Entries(P("out")), QStringList({"Trip 201906.jpg", "Trip 201906_1.jpg"}));
        QCOMPARE(Entries(m_photos->path()), QStringList({"a.jpg", "b.jpg", "out"}));
        QCOMPARE(f.Items(), QStringList({P("a.jpg"), P("b.jpg")})); // copies leave their originals listed
        QCOMPARE(f.dialogs->MessageTexts(),
                 QStringList{"Done.\r\n\r\n0 renamed, 2 copied, 0 already named, 0 without a date, 0 failed, "
                             "0 not processed; output folder: "
                             + P("out") + ".\r\n\r\n" + UndoDialog::ClosingLine});
        const QList<Rename::RunSummary> runs = Rename::ListRuns(f.dir->filePath("journal"));
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs.first().copies, 2);
    }

    // After a rename in place the list names the photos as they are now: a
    // second run finds every one of them under its new name, dated, and
    // leaves it as it is (also the one numbered after a taken name).
    // The closing message says why a photo was left as it was, and names
    // again the folders that could not be read while the list was filled:
    // their photos are missing from the run. Root reads every folder, so as
    // root the case runs again as nobody.
    void theClosingMessageSaysWhatIsMissingAndWhy()
    {
        FERROWYN_AS_NOBODY_WHEN_ROOT();
        QVERIFY(QDir().mkpath(P("photos/locked")));
        QVERIFY(TestSupport::MakeDatedPhoto(P("photos/a.jpg"), "2019:06:15 14:03:22"));
        QVERIFY(TestSupport::MakeDatedPhoto(P("photos/locked/b.jpg"), "2019:06:15 14:03:22"));
        QVERIFY(::mkfifo(QFile::encodeName(P("pipe.jpg")).constData(), 0600) == 0);
        QVERIFY(QFile::setPermissions(P("photos/locked"), {}));
        // Opened again at the end, so that the temporary folder can go.
        const auto unlock = qScopeGuard(
            [&] { QFile::setPermissions(P("photos/locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
        f.Open();
        QTest::mouseClick(f.Option("Option2"), Qt::LeftButton);

        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(P("photos")), QUrl::fromLocalFile(P("pipe.jpg"))});
        QVERIFY(SendDrop(QEvent::DragEnter, &data));
        SendDrop(QEvent::Drop, &data);
        // The FIFO is never listed, as on the command line: the drop's
        // notice names it with the folder that could not be read.
        QCOMPARE(f.Items(), QStringList({P("photos/a.jpg")}));
        QCOMPARE(f.dialogs->MessageTexts().size(), 1);
        const QString notice = f.dialogs->MessageTexts().first();
        const QString special = FileListing::SpecialFilesMessage({P("pipe.jpg")});
        QVERIFY2(notice.startsWith(FileListing::UnreadableFoldersMessage({})) && notice.contains(P("photos/locked"))
                     && notice.endsWith(QStringLiteral("\r\n\r\n") + special),
                 qPrintable(notice));
        const QString unreadable = notice.chopped(special.size() + 4);
        // A listed path that is a FIFO by the time the run comes to it
        // (another program made it one) is never read either, and says why.
        f.form->FileList().Add(P("pipe.jpg"));

        StartRenaming();
        QCOMPARE(f.dialogs->MessageTexts().last(),
                 "Done.\r\n\r\n1 renamed, 0 copied, 0 already named, 1 without a date, 0 failed, 0 not processed."
                 "\r\n\r\nThese files:\r\n\r\n"
                     + P("pipe.jpg")
                     + "\r\n\r\nwere not renamed because there is no date taken associated with them."
                       "\r\n\r\nWhy:\r\n"
                     + P("pipe.jpg") + ": not a file but a FIFO, socket or device; it was not read\r\n\r\n" + unreadable
                     + "\r\n\r\n" + UndoDialog::ClosingLine);
        QCOMPARE(Entries(P("photos")), QStringList({Stamp + ".jpg", "locked"}));

        // A list filled anew forgets them.
        QTest::mouseClick(f.Button("PushButton6"), Qt::LeftButton);
        f.form->FileList().Add(P("photos/" + Stamp + ".jpg"));
        StartRenaming();
        QCOMPARE(f.dialogs->MessageTexts().last(),
                 QStringLiteral("Done.\r\n\r\n0 renamed, 0 copied, 1 already named, 0 without a date, 0 failed, "
                                "0 not processed."));
    }

    void aSecondStartLeavesRenamedPhotosAsTheyAre()
    {
        QVERIFY(TestSupport::MakeDatedPhoto(P("a.jpg"), "2019:06:15 14:03:22"));
        QVERIFY(TestSupport::MakeDatedPhoto(P("b.jpg"), "2019:06:15 14:03:22"));
        QVERIFY(TestSupport::MakeDatedPhoto(P("c.JPG"), "2020:01:02 03:04:05"));
        f.Open();
        QTest::mouseClick(f.Option("Option2"), Qt::LeftButton);
        // The photos' folder dropped before and after the run adds nothing:
        // the list knows its paths under their names of the moment.
        QMimeData folder;
        folder.setUrls({QUrl::fromLocalFile(m_photos->path())});
        auto dropFolder = [&] {
            QVERIFY(SendDrop(QEvent::DragEnter, &folder));
            SendDrop(QEvent::Drop, &folder);
        };
        for (const char *name : {"a.jpg", "b.jpg", "c.JPG"})
            f.form->FileList().Add(P(QLatin1String(name)));
        dropFolder();
        StartRenaming();
        const QStringList renamed{Stamp + ".jpg", Stamp + "_1.jpg", "2020-01-02-03_04_05.JPG"};
        QCOMPARE(Entries(m_photos->path()), renamed);
        QStringList listed;
        for (const QString &name : renamed)
            listed << P(name);
        QCOMPARE(f.Items(), listed);
        dropFolder();

        StartRenaming();
        const QString three = FileListing::AlreadyListedMessage(3);
        QCOMPARE(
            f.dialogs->MessageTexts(),
            QStringList(
                {three,
                 QStringLiteral("Done.\r\n\r\n3 renamed, 0 copied, 0 already named, 0 without a date, 0 failed, 0 not "
                                "processed.\r\n\r\n")
                     + UndoDialog::ClosingLine,
                 three,
                 "Done.\r\n\r\n0 renamed, 0 copied, 3 already named, 0 without a date, 0 failed, 0 not processed."}));
        QCOMPARE(Entries(m_photos->path()), renamed);
        QCOMPARE(f.Items(), listed);
        // Nothing moved the second time: no second journal.
        QCOMPARE(Rename::ListRuns(f.dir->filePath("journal")).size(), 1);
    }

    // While a run goes, the options and texts it reads and every control that
    // changes the list are disabled, so a click cannot change what the run
    // does halfway; "?" stays usable and shows its help without holding the
    // run up. Everything comes back when the run ends.
    void theRunsInputsAreLockedWhileItGoes()
    {
        QVERIFY(TestSupport::MakeDatedPhoto(P("a.jpg"), "2019:06:15 14:03:22"));
        QVERIFY(TestSupport::MakeDatedPhoto(P("b.jpg"), "2019:06:15 14:03:22"));
        QVERIFY(TestSupport::MakePhoto(P("c.jpg")));
        QVERIFY(QDir(m_photos->path()).mkdir(QStringLiteral("out")));
        // The per-file run asks ExifTool for each photo: it lasts long enough
        // to be looked at while it goes.
        f.Preset("Engine", "PerFile");
        f.Open();
        f.Text("Text1")->setText(P("out"));
        f.form->FileList().Add(P("a.jpg"));
        f.form->FileList().Add(P("b.jpg"));
        f.List()->setCurrentItem(f.List()->topLevelItem(0));

        QStringList enabledDuring{"not run"};
        bool helpEnabled = false;
        bool dropAccepted = true;
        StartRenaming([&] {
            enabledDuring = EnabledOf(LockedDuringARun);
            helpEnabled = f.Button("PushButton5")->isEnabled();
            // The user tries anyway: the other output option, a drop, Delete, Clear List, "?".
            QTest::mouseClick(f.Option("Option2"), Qt::LeftButton);
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(P("c.jpg"))});
            dropAccepted = SendDrop(QEvent::DragEnter, &data);
            SendDrop(QEvent::Drop, &data);
            QTest::keyClick(f.List(), Qt::Key_Delete);
            QTest::mouseClick(f.Button("PushButton5"), Qt::LeftButton);
        });
        QCOMPARE(enabledDuring, QStringList());
        QVERIFY(helpEnabled);
        QVERIFY(!dropAccepted);
        // Both photos were copied; no original was renamed, nothing was added or removed.
        QCOMPARE(Entries(P("out")), QStringList({Stamp + ".jpg", Stamp + "_1.jpg"}));
        QCOMPARE(Entries(m_photos->path()), QStringList({"a.jpg", "b.jpg", "c.jpg", "out"}));
        QCOMPARE(f.Items(), QStringList({P("a.jpg"), P("b.jpg")}));
        QVERIFY(f.Option("Option1")->isChecked());
        QCOMPARE(f.store->WritesOf("Option2"), QStringList());
        // The help was shown as a notice that does not wait to be closed.
        QStringList kinds;
        for (const auto &shown : f.dialogs->History())
            kinds << shown.kind + QLatin1Char(':') + shown.text.section(QLatin1Char('\r'), 0, 0).left(14);
        QCOMPARE(kinds, QStringList({"notice:Custom format ", "message:Done."}));
        QCOMPARE(EnabledOf(LockedDuringARun), LockedDuringARun);
    }

    void theLockEndsHoweverTheRunEnds_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("no files") << "No files added.";
        QTest::newRow("no folder") << "Folder does not exist. Please select another folder.";
        QTest::newRow("no ExifTool") << "ExifTool was not found";
        QTest::newRow("done") << "Done.";
    }

    void theLockEndsHoweverTheRunEnds()
    {
        QFETCH(QString, end);
        QVERIFY(TestSupport::MakeDatedPhoto(P("a.jpg"), "2019:06:15 14:03:22"));
        f.Open();
        QTest::mouseClick(f.Option("Option2"), Qt::LeftButton);
        if (end != QLatin1String("No files added."))
            f.form->FileList().Add(P("a.jpg"));
        if (end.startsWith(QLatin1String("Folder"))) {
            // No folder named at all: the run refuses it (a missing folder
            // is asked about before the run starts).
            QTest::mouseClick(f.Option("Option1"), Qt::LeftButton);
            f.Text("Text1")->clear();
        }
        if (end.startsWith(QLatin1String("ExifTool"))) {
            // Only a file the in-process reader hands over needs ExifTool.
            qputenv("FERROWYN_EXIFTOOL", QFile::encodeName(P("no-exiftool")));
            QFile notes(P("notes.txt"));
            // A TIFF file's header: the reader leaves TIFF files to ExifTool.
            QVERIFY(notes.open(QIODevice::WriteOnly)
                    && notes.write(QByteArray("II*\0\x08\0\0\0\0\0Create Date : 2001:01:01 01:01:01\n", 44)) > 0);
            f.form->FileList().Add(P("notes.txt"));
        }
        QStringList enabledAtMessage{"no message"};
        f.dialogs->onMessage = [&](const QString &) { enabledAtMessage = EnabledOf(LockedDuringARun); };
        StartRenaming();
        QCOMPARE(f.dialogs->MessageTexts().size(), 1);
        QVERIFY2(f.dialogs->MessageTexts().first().startsWith(end), qPrintable(f.dialogs->MessageTexts().first()));
        QCOMPARE(enabledAtMessage, QStringList());
        QCOMPARE(EnabledOf(LockedDuringARun), LockedDuringARun);
    }

    // The real notice does not wait: it returns with a box left open, and
    // asking again while it is open shows no second box.
    void theRealNoticeDoesNotWait()
    {
        Platform::QtDialogs dialogs;
        dialogs.ShowNotice(QStringLiteral("help text"));
        dialogs.ShowNotice(QStringLiteral("help text"));
        QList<QMessageBox *> open;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
                open << box;
        QCOMPARE(open.size(), 1);
        QCOMPARE(open.first()->text(), QStringLiteral("help text"));
        QVERIFY(!open.first()->isModal());
        QCOMPARE(open.first()->windowTitle(), QStringLiteral("Ferrowyn"));
        const QPointer<QMessageBox> box = open.first();
        QTest::keyClick(box, Qt::Key_Return);
        QTRY_VERIFY(!box || !box->isVisible());
    }

    // The real question: Return presses No, so a habit does not stop a run.
    void theRealStopQuestionDefaultsToNo()
    {
        Platform::QtDialogs dialogs;
        QString asked;
        QTimer press;
        QObject::connect(&press, &QTimer::timeout, [&] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible()) {
                    asked = box->text();
                    QTest::keyClick(box, Qt::Key_Return);
                }
        });
        press.start(20);
        QVERIFY(!AskToStopRun(dialogs));
        QCOMPARE(asked, QString::fromLatin1(StopQuestionText));
    }

    // An empty list is refused before the folder is looked at; a missing
    // folder is named and, answered No, neither made nor used.
    void refusesAMissingFolderAndAnEmptyList()
    {
        f.Open();
        f.Text("Text1")->setText(P("missing"));
        StartRenaming();
        f.form->FileList().Add(P("a.jpg"));
        StartRenaming();
        QCOMPARE(f.dialogs->MessageTexts(),
                 QStringList({"No files added.", "The folder \"" + P("missing")
                                                     + "\" does not exist.\r\n\r\nCreate it and go on?"}));
        QVERIFY(!QFileInfo::exists(P("missing")));
        QCOMPARE(Rename::ListRuns(f.dir->filePath(QStringLiteral("journal"))).size(), 0);
    }

    // A custom format that is empty, or holds no date token, is refused with
    // a message before anything moves.
    void customFormatWithoutDateIsRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << "" << QString::fromLatin1(Rename::NoNameMessage);
        QTest::newRow("lower case") << "yyyy-mm-dd" << Rename::NoTokenMessage({"yyyy", "mm", "dd"});
    }

    void customFormatWithoutDateIsRefused()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        QVERIFY(TestSupport::MakeDatedPhoto(P("IMG_1.JPG"), "2019:06:15 14:03:22"));
        f.Open();
        QTest::mouseClick(f.Option("Option2"), Qt::LeftButton);
        QTest::mouseClick(f.Option("Option4"), Qt::LeftButton);
        f.Text("Text2")->setText(text);
        f.form->FileList().Add(P("IMG_1.JPG"));
        StartRenaming();
        QCOMPARE(f.dialogs->MessageTexts(), QStringList{message});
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
        script.write(QStringLiteral("#!/bin/sh\n[ \"$1\" = -ver ] && exec '%1' -ver\nsleep 20\nexec '%1' \"$@\"\n")
                         .arg(TestSupport::RealExifTool())
                         .toUtf8());
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        f.Preset("Engine", "PerFile");
        f.dialogs->QueueAnswer(Platform::Answer::Yes); // "Stop renaming?"
        qputenv("FERROWYN_EXIFTOOL", QFile::encodeName(slow));
        f.Open();
        QTest::mouseClick(f.Option("Option2"), Qt::LeftButton);
        f.form->FileList().Add(P("IMG_1.JPG"));

        QByteArray runningAtExit = "not closed";
        QStringList tempAtExit{"not closed"};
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
        closer.start(50);
        StartRenaming();
        QCOMPARE(f.exits, 1);
        QCOMPARE(runningAtExit, QByteArray());
        QCOMPARE(tempAtExit, QStringList());
        QVERIFY(clock.elapsed() < 15000); // ExifTool did not run its course
        QCOMPARE(Entries(m_photos->path()), QStringList({"IMG_1.JPG", "slow-exiftool"}));
    }

    // Closing the window after the first photo of two: the run's journal
    // says it was stopped, after one action.
    void closingDuringARunIsRecordedAsStopped()
    {
        QVERIFY(TestSupport::MakeDatedPhoto(P("IMG_1.JPG"), "2019:06:15 14:03:22"));
        QVERIFY(TestSupport::MakeDatedPhoto(P("IMG_2-slow.JPG"), "2020:01:02 03:04:05"));
        const QString slow = m_temp->filePath("slow-exiftool");
        QVERIFY(TestSupport::MakeScript(slow, QStringLiteral("#!/bin/sh\ncase \"$*\" in *slow*) sleep 20;; esac\n"
                                                             "exec '%1' \"$@\"\n")
                                                  .arg(TestSupport::RealExifTool())));
        f.Preset("Engine", "PerFile");
        f.dialogs->QueueAnswer(Platform::Answer::Yes); // "Stop renaming?"
        qputenv("FERROWYN_EXIFTOOL", QFile::encodeName(slow));
        f.Open();
        QTest::mouseClick(f.Option("Option2"), Qt::LeftButton);
        f.form->FileList().Add(P("IMG_1.JPG"));
        f.form->FileList().Add(P("IMG_2-slow.JPG"));
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (QFileInfo::exists(P(Stamp + ".JPG")) && !Running(QStringLiteral("/IMG_2-slow.JPG")).isEmpty()) {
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
        QCOMPARE(runs[0].ending, Rename::JournalEnding::Stopped);
        QCOMPARE(runs[0].actionsMade, 1);
        QCOMPARE(Entries(m_photos->path()), QStringList({Stamp + ".JPG", "IMG_2-slow.JPG"}));
    }
    // Escape while the dates are read asks; No lets the run go on to its end.
    void aStopAskedAndRefusedLetsTheRunFinish()
    {
        QVERIFY(TestSupport::MakeDatedPhoto(P("a.jpg"), "2019:06:15 14:03:22"));
        QVERIFY(MakeXmpPhoto(P("x.jpg")));
        qputenv("FERROWYN_EXIFTOOL", QFile::encodeName(SlowSessionExifTool(1)));
        f.Open();
        QTest::mouseClick(f.Option("Option2"), Qt::LeftButton);
        f.form->FileList().Add(P("a.jpg"));
        f.form->FileList().Add(P("x.jpg"));
        f.dialogs->QueueAnswer(Platform::Answer::No);
        bool asked = false;
        QStringList enabledDuring{"not run"};
        Qt::CursorShape pointer = Qt::ArrowCursor;
        QTimer escape;
        QObject::connect(&escape, &QTimer::timeout, [&] {
            if (!asked && Bar()->text() == QLatin1String("Reading dates...")) {
                asked = true;
                enabledDuring = EnabledOf(LockedDuringARun);
                pointer = f.Pointer();
                QTest::keyClick(f.List(), Qt::Key_Escape);
            }
        });
        escape.start(5);
        StartRenaming();
        QVERIFY(QFile::remove(m_temp->filePath("slow-session")));
        QVERIFY(asked);
        QCOMPARE(enabledDuring, QStringList());
        QCOMPARE(pointer, Qt::WaitCursor);
        QCOMPARE(Questions(), QStringList{QString::fromLatin1(StopQuestionText)});
        const QString done = f.dialogs->MessageTexts().last();
        QVERIFY2(done.startsWith("Done.") && done.contains(" 0 failed, 0 not processed."), qPrintable(done));
        QVERIFY(!done.contains("were not processed"));
        QVERIFY(Entries(m_photos->path()).contains(Stamp + ".jpg"));
        QCOMPARE(EnabledOf(LockedDuringARun), LockedDuringARun);
        QVERIFY(!f.form->IsBusy());
        // After the run Escape asks nothing.
        QTest::keyClick(f.List(), Qt::Key_Escape);
        QCOMPARE(Questions().size(), 1);
    }

    // Yes in the middle of a run: the photo in hand is finished, the rest are
    // listed as not processed, the journal says stopped, and the run can be
    // taken back.
    void aStopAcceptedMidRunListsTheRest()
    {
        QVERIFY(TestSupport::MakeDatedPhoto(P("IMG_1.JPG"), "2019:06:15 14:03:22"));
        QVERIFY(TestSupport::MakeDatedPhoto(P("IMG_2-slow.JPG"), "2020:01:02 03:04:05"));
        QVERIFY(TestSupport::MakeDatedPhoto(P("IMG_3.JPG"), "2021:01:02 03:04:05"));
        const QString slow = m_temp->filePath("slow-exiftool");
        QVERIFY(TestSupport::MakeScript(slow, QStringLiteral("#!/bin/sh\ncase \"$*\" in *slow*) sleep 2;; esac\n"
                                                             "exec '%1' \"$@\"\n")
                                                  .arg(TestSupport::RealExifTool())));
        qputenv("FERROWYN_EXIFTOOL", QFile::encodeName(slow));
        f.Preset("Engine", "PerFile");
        f.Open();
        QTest::mouseClick(f.Option("Option2"), Qt::LeftButton);
        for (const char *name : {"IMG_1.JPG", "IMG_2-slow.JPG", "IMG_3.JPG"})
            f.form->FileList().Add(P(QLatin1String(name)));
        f.dialogs->QueueAnswer(Platform::Answer::Yes);
        QTimer escape;
        QObject::connect(&escape, &QTimer::timeout, [&] {
            if (QFileInfo::exists(P(Stamp + ".JPG")) && !Running(QStringLiteral("/IMG_2-slow.JPG")).isEmpty()) {
                escape.stop();
                QTest::keyClick(f.List(), Qt::Key_Escape);
            }
        });
        escape.start(50);
        StartRenaming();
        QCOMPARE(f.exits, 0);
        QCOMPARE(Questions(), QStringList{QString::fromLatin1(StopQuestionText)});
        QCOMPARE(f.dialogs->MessageTexts().last(),
                 "Stopped.\r\n\r\n2 renamed, 0 copied, 0 already named, 0 without a date, 0 failed, 1 not "
                 "processed.\r\n\r\nThese files:\r\n\r\n"
                     + P("IMG_3.JPG") + "\r\n\r\nwere not processed because the run was stopped.\r\n\r\n"
                     + UndoDialog::ClosingLine);
        QCOMPARE(Entries(m_photos->path()),
                 QStringList({"2019-06-15-14_03_22.JPG", "2020-01-02-03_04_05.JPG", "IMG_3.JPG"}));
        QCOMPARE(f.Items(), QStringList({P("2019-06-15-14_03_22.JPG"), P("2020-01-02-03_04_05.JPG"), P("IMG_3.JPG")}));
        QCOMPARE(EnabledOf(LockedDuringARun), LockedDuringARun);
        const QList<Rename::RunSummary> runs = Rename::ListRuns(f.dir->filePath("journal"));
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs[0].ending, Rename::JournalEnding::Stopped);
        QCOMPARE(runs[0].actionsMade, 2);
        const Rename::UndoResult undo = Rename::UndoRun(Rename::LatestJournal(f.dir->filePath("journal")),
                                                        f.dir->filePath("journal"));
        QVERIFY2(undo.allUndone, qPrintable(undo.error));
        QCOMPARE(Entries(m_photos->path()), QStringList({"IMG_1.JPG", "IMG_2-slow.JPG", "IMG_3.JPG"}));

        QVERIFY(QFile::remove(slow));
    }

    // The close button while the fast run reads dates, and Yes: the program
    // ends with no ExifTool left and no private folder, nothing moved.
    void closingTheFastRunWithYesLeavesNothingBehind()
    {
        QVERIFY(TestSupport::MakeDatedPhoto(P("a.jpg"), "2019:06:15 14:03:22"));
        QVERIFY(MakeXmpPhoto(P("x.jpg")));
        const QString slow = SlowSessionExifTool(20);
        qputenv("FERROWYN_EXIFTOOL", QFile::encodeName(slow));
        f.Open();
        QTest::mouseClick(f.Option("Option2"), Qt::LeftButton);
        f.form->FileList().Add(P("a.jpg"));
        f.form->FileList().Add(P("x.jpg"));
        const QStringList before = Entries(m_photos->path());
        f.dialogs->QueueAnswer(Platform::Answer::Yes);
        QByteArray runningAtExit = "not closed";
        QStringList tempAtExit{"not closed"};
        f.onExit = [&] {
            runningAtExit = Running(slow);
            tempAtExit = Entries(m_temp->path());
            tempAtExit.removeAll("slow-session");
        };
        QElapsedTimer clock;
        clock.start();
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (!Running(slow).isEmpty()) {
                closer.stop();
                f.form->close();
            }
        });
        closer.start(50);
        StartRenaming();
        QVERIFY(QFile::remove(slow));
        QCOMPARE(f.exits, 1);
        QCOMPARE(Questions(), QStringList{QString::fromLatin1(StopQuestionText)});
        QCOMPARE(f.dialogs->MessageTexts().size(), 1); // no closing message: the program ends
        QCOMPARE(runningAtExit, QByteArray());
        QCOMPARE(tempAtExit, QStringList());
        QVERIFY(clock.elapsed() < 15000);
        QCOMPARE(Entries(m_photos->path()), before);
    }
};

QTEST_MAIN(TestForm1Run)
#include "tst_form1_run.moc"
