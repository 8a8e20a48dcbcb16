// SPDX-License-Identifier: GPL-3.0-or-later
// "Preview New Names", "Undo Last Run" and the list's context menu in the
// real window, on real photos with the real exiftool.

#include "app/preview/PreviewDialog.h"
#include "app/undo/UndoDialog.h"
#include "app/window/ListContextMenu.h"
#include "rename/journal/Undo.h"
#include "support/TestPhotos.h"
#include "tst_form1_fixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QTimer>

using TestSupport::Entries;
using TestSupport::FormFixture;

namespace {

const QString Burst = QStringLiteral("2019:06:15 14:03:22");
const QString Named = QStringLiteral("2020:01:02 03:04:05");
const QString FolderFormat = QStringLiteral("(YYYY)/(MM)/(DD)-(HH)_(NN)_(SS)");
const QString ShotOrder = QStringLiteral("Number Photos of the Same Second in Shooting Order");

// Every file below `folder` by its path relative to it, with a hash of its
// content; every folder as "folder".
QMap<QString, QByteArray> Tree(const QString &folder)
{
    QMap<QString, QByteArray> tree;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(folder).relativeFilePath(path);
        if (it.fileInfo().isDir()) {
            tree.insert(relative, "folder");
            continue;
        }
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            tree.insert(relative, QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
    }
    return tree;
}

QMap<QString, QByteArray> FilesOf(const QMap<QString, QByteArray> &tree)
{
    QMap<QString, QByteArray> files;
    for (auto it = tree.cbegin(); it != tree.cend(); ++it)
        if (it.value() != "folder")
            files.insert(it.key(), it.value());
    return files;
}

bool AppendTo(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::Append) && file.write(bytes) == bytes.size();
}

} // namespace

class TestForm1Preview : public QObject {
    Q_OBJECT

    FormFixture f;
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<QTemporaryDir> m_temp; // TEMP: the run's private folders are made here

    QString P(const QString &name) const { return m_root->filePath(QStringLiteral("photos/") + name); }
    QString Out(const QString &name = QString()) const
    {
        return m_root->filePath(QStringLiteral("out") + (name.isEmpty() ? QString() : QLatin1Char('/') + name));
    }
    QString Journal() const { return f.dir->filePath(QStringLiteral("journal")); }

    // A dated photo whose content differs from every other one.
    static bool Photo(const QString &path, const QString &date)
    {
        QMap<QString, QString> tags{{QStringLiteral("ImageDescription"), QFileInfo(path).fileName()}};
        if (!date.isEmpty())
            tags.insert(QStringLiteral("DateTimeOriginal"), date);
        QDir().mkpath(QFileInfo(path).absolutePath());
        return TestSupport::MakePhoto(path, tags);
    }

    // The mixed folder: a burst of three photos taken in one second, a photo
    // that has its date-stamp name already, one without a date, one in a
    // sub-folder, and one that is listed but gone by the time of the run.
    // The output folder holds the names the burst would take first.
    QStringList MakeMixedFolder()
    {
        const QStringList dated{"b1.jpg", "b2.jpg", "b3.JPG", "sub/s.jpg"};
        for (const QString &name : dated)
            if (!Photo(P(name), Burst))
                return {};
        if (!Photo(P("2020-01-02-03_04_05.jpg"), Named) || !Photo(P("plain.jpg"), QString())
            || !Photo(P("gone.jpg"), Burst) || !Photo(Out("2019-06-15-14_03_22.jpg"), Named)
            || !Photo(Out("2019/06/15-14_03_22.jpg"), Named))
            return {};
        QStringList listed;
        for (const char *name :
             {"b1.jpg", "b2.jpg", "gone.jpg", "b3.JPG", "2020-01-02-03_04_05.jpg", "plain.jpg", "sub/s.jpg"})
            listed << P(QLatin1String(name));
        return listed;
    }

    void Choose(bool inPlace, bool custom)
    {
        QTest::mouseClick(f.Option(inPlace ? "Option2" : "Option1"), Qt::LeftButton);
        f.Text("Text1")->setText(Out());
        QTest::mouseClick(f.Option(custom ? "Option4" : "Option3"), Qt::LeftButton);
        f.Text("Text2")->setText(FolderFormat);
    }

    PreviewDialog *OpenPreview() const { return f.form->findChild<PreviewDialog *>(); }

    // What the preview's table shows: one line per row.
    static QList<QStringList> TableOf(PreviewDialog *dialog)
    {
        QList<QStringList> rows;
        auto *table = dialog->findChild<QTreeWidget *>(QStringLiteral("PreviewTable"));
        for (int i = 0; i < table->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = table->topLevelItem(i);
            rows << QStringList{item->text(0), item->text(1), item->text(2)};
        }
        return rows;
    }

    QMenu *Menu() const { return f.form->findChild<QMenu *>(QStringLiteral("ListContextMenu")); }
    // The menu's entries as shown: "text" or "text (disabled)".
    QStringList MenuEntries() const
    {
        QStringList entries;
        for (QAction *action : Menu()->actions())
            if (!action->isSeparator())
                entries << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (disabled)"));
        return entries;
    }
    // Opens the menu with a right-click on the list (on its first item, which
    // that selects) and closes it again.
    QStringList RightClickMenu() const
    {
        QTest::mouseClick(f.List()->viewport(), Qt::RightButton, {}, QPoint(10, 5));
        if (!Menu()->isVisible())
            return {QStringLiteral("no menu")};
        const QStringList entries = MenuEntries();
        Menu()->hide();
        return entries;
    }

    // Chooses an entry of the menu, opened as the user opens it.
    void MenuChoose(const QString &text) const
    {
        Menu()->popup(f.List()->viewport()->mapToGlobal(QPoint(10, 5)));
        QAction *chosen = nullptr;
        for (QAction *action : Menu()->actions())
            if (action->text() == text)
                chosen = action;
        QVERIFY(chosen && chosen->isEnabled());
        Menu()->hide();
        chosen->trigger();
    }

    // Opens the window, or activates it again (the offscreen platform does
    // not when a dialog over it closes), so that its shortcuts work.
    void OpenWindow(bool open = true)
    {
        if (open)
            f.Open();
        f.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    }

    // Runs `duringRun` once while "Start Renaming" works, then waits for the run's end.
    void StartRenaming(const std::function<void()> &duringRun = {})
    {
        QTimer sampler;
        bool once = false;
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            if (duringRun && !once && f.form->IsBusy()) {
                once = true;
                duringRun();
            }
        });
        sampler.start(2);
        QTest::mouseClick(f.Button("PushButton2"), Qt::LeftButton);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(!TestSupport::RealExifTool().isEmpty(), "exiftool must be installed"); }

    void init()
    {
        f.Reset();
        m_root = std::make_unique<QTemporaryDir>();
        m_temp = std::make_unique<QTemporaryDir>();
        qputenv("TEMP", QFile::encodeName(m_temp->path()));
        qunsetenv("FERROWYN_EXIFTOOL");
    }

    void cleanup()
    {
        f.form.reset();
        QCOMPARE(Entries(m_temp->path()), QStringList());
    }

    // The preview shows for each listed file, in list order, exactly what the
    // run then does with it; opening and closing it changes nothing on disk.
    void previewNamesAreTheRunsNames_data()
    {
        QTest::addColumn<bool>("inPlace");
        QTest::addColumn<bool>("custom");
        QTest::addColumn<QList<QStringList>>("expected");
        const QString stamp = QStringLiteral("2019-06-15-14_03_22");
        QTest::newRow("in place, standard format")
            << true << false
            << QList<QStringList>{{"b1.jpg", stamp + ".jpg", "renamed"},
                                  {"b2.jpg", stamp + "_1.jpg", "renamed"},
                                  {"gone.jpg", "", "could not be renamed or copied"},
                                  {"b3.JPG", stamp + ".JPG", "renamed"},
                                  {"2020-01-02-03_04_05.jpg", "2020-01-02-03_04_05.jpg", "keeps its name"},
                                  {"plain.jpg", "", "no date"},
                                  {"sub/s.jpg", stamp + ".jpg", "renamed"}};
        QTest::newRow("in place, folders from the format")
            << true << true
            << QList<QStringList>{{"b1.jpg", "photos/2019/06/15-14_03_22.jpg", "renamed"},
                                  {"b2.jpg", "photos/2019/06/15-14_03_22_1.jpg", "renamed"},
                                  {"gone.jpg", "", "could not be renamed or copied"},
                                  {"b3.JPG", "photos/2019/06/15-14_03_22.JPG", "renamed"},
                                  {"2020-01-02-03_04_05.jpg", "photos/2020/01/02-03_04_05.jpg", "renamed"},
                                  {"plain.jpg", "", "no date"},
                                  {"sub/s.jpg", "photos/sub/2019/06/15-14_03_22.jpg", "renamed"}};
        QTest::newRow("copies, standard format")
            << false << false
            << QList<QStringList>{{"b1.jpg", "out/" + stamp + "_1.jpg", "copied"},
                                  {"b2.jpg", "out/" + stamp + "_2.jpg", "copied"},
                                  {"gone.jpg", "", "could not be renamed or copied"},
                                  {"b3.JPG", "out/" + stamp + ".JPG", "copied"},
                                  {"2020-01-02-03_04_05.jpg", "out/2020-01-02-03_04_05.jpg", "copied"},
                                  {"plain.jpg", "", "no date"},
                                  {"sub/s.jpg", "out/" + stamp + "_3.jpg", "copied"}};
        QTest::newRow("copies, folders from the format")
            << false << true
            << QList<QStringList>{{"b1.jpg", "out/2019/06/15-14_03_22_1.jpg", "copied"},
                                  {"b2.jpg", "out/2019/06/15-14_03_22_2.jpg", "copied"},
                                  {"gone.jpg", "", "could not be renamed or copied"},
                                  {"b3.JPG", "out/2019/06/15-14_03_22.JPG", "copied"},
                                  {"2020-01-02-03_04_05.jpg", "out/2020/01/02-03_04_05.jpg", "copied"},
                                  {"plain.jpg", "", "no date"},
                                  {"sub/s.jpg", "out/2019/06/15-14_03_22_3.jpg", "copied"}};
    }

    void previewNamesAreTheRunsNames()
    {
        QFETCH(bool, inPlace);
        QFETCH(bool, custom);
        QFETCH(QList<QStringList>, expected);
        const QStringList listed = MakeMixedFolder();
        QVERIFY(!listed.isEmpty());
        OpenWindow();
        Choose(inPlace, custom);
        for (const QString &path : listed)
            f.form->FileList().Add(path);
        QVERIFY(QFile::remove(P("gone.jpg")));
        const QMap<QString, QByteArray> before = Tree(m_root->path());
        const auto settingsWritten = f.store->writes.size();

        // F5 opens the preview; Close leaves everything as it was.
        QTest::keyClick(f.List(), Qt::Key_F5);
        QPointer<PreviewDialog> preview = OpenPreview();
        QVERIFY(preview);
        QVERIFY(preview->isVisible());
        QCOMPARE(preview->windowTitle(), QStringLiteral("Preview New Names"));
        const QList<QStringList> shown = TableOf(preview);
        QCOMPARE(shown.size(), expected.size());
        // Paths as the rows show them: the current name with its folder,
        // the new one with its folder only when the folder changes.
        QList<QStringList> relative;
        for (const QStringList &row : shown) {
            QString newName = row[1];
            if (newName.startsWith(QLatin1Char('/')))
                newName = QDir(m_root->path()).relativeFilePath(newName);
            relative << QStringList{QDir(m_root->filePath("photos")).relativeFilePath(row[0]), newName, row[2]};
        }
        QCOMPARE(relative, expected);
        const QString counts = preview->findChild<QLabel *>(QStringLiteral("PreviewCounts"))->text();
        QCOMPARE(counts, inPlace && !custom
                             ? QStringLiteral("7 files: 4 renamed, 1 keeps its name, 1 no date, 1 could not be "
                                              "renamed or copied.")
                             : QStringLiteral("7 files: 5 %1, 1 no date, 1 could not be renamed or copied.")
                                   .arg(inPlace ? "renamed" : "copied"));
        // On request the problem rows come first, in list order.
        preview->findChild<QCheckBox *>(QStringLiteral("ProblemsFirst"))->click();
        QCOMPARE(TableOf(preview).mid(0, 2), (QList<QStringList>{shown[2], shown[5]}));
        QTest::mouseClick(preview->findChild<QPushButton *>(QStringLiteral("Close")), Qt::LeftButton);
        QTRY_VERIFY(!preview);
        QCOMPARE(Tree(m_root->path()), before);
        QVERIFY(!QFileInfo::exists(Journal()) || Entries(Journal()).isEmpty());
        QCOMPARE(f.store->writes.size(), settingsWritten);
        QCOMPARE(Entries(m_temp->path()), QStringList());
        QCOMPARE(f.dialogs->History().size(), 0);

        // Again, and this time "Start Renaming": every row's new name is the
        // file's name after the run.
        OpenWindow(false);
        QTest::keyClick(f.form.get(), Qt::Key_F5);
        preview = OpenPreview();
        QVERIFY(preview);
        QCOMPARE(TableOf(preview), shown);
        QTest::mouseClick(preview->findChild<QPushButton *>(QStringLiteral("StartRenaming")), Qt::LeftButton);
        QTRY_COMPARE(f.dialogs->MessageTexts().size(), 1);
        QVERIFY(!preview);

        QMap<QString, QByteArray> expectedFiles = FilesOf(before);
        QStringList listedAfter = listed;
        for (int i = 0; i < shown.size(); ++i) {
            const QString source = shown[i][0];
            const QString key = QDir(m_root->path()).relativeFilePath(source);
            QString target = shown[i][1];
            if (target.isEmpty() || shown[i][2] == QLatin1String("keeps its name"))
                continue;
            if (!target.startsWith(QLatin1Char('/')))
                target = QFileInfo(source).absolutePath() + QLatin1Char('/') + target;
            const QByteArray content = expectedFiles.value(key);
            if (shown[i][2] == QLatin1String("renamed")) {
                expectedFiles.remove(key);
                listedAfter[i] = target;
            }
            expectedFiles.insert(QDir(m_root->path()).relativeFilePath(target), content);
        }
        QCOMPARE(FilesOf(Tree(m_root->path())), expectedFiles);
        QCOMPARE(f.Items(), listedAfter);
        // The run changed something: its closing message ends with the way back.
        QVERIFY2(f.dialogs->MessageTexts().first().endsWith(QStringLiteral("\r\n\r\n")
                                                            + QLatin1String(UndoDialog::ClosingLine)),
                 qPrintable(f.dialogs->MessageTexts().first()));
    }

    // "Cancel" while the dates are read: no preview, nothing shown, nothing changed.
    void cancellingThePreview()
    {
        const QStringList listed = MakeMixedFolder();
        QVERIFY(!listed.isEmpty());
        OpenWindow();
        Choose(true, false);
        for (const QString &path : listed)
            f.form->FileList().Add(path);
        const QMap<QString, QByteArray> before = Tree(m_root->path());
        QString label;
        QTimer::singleShot(0, [&] {
            auto *progress = f.form->findChild<QProgressDialog *>(QStringLiteral("PreviewProgress"));
            QVERIFY(progress);
            label = progress->labelText();
            progress->findChild<QPushButton *>()->click();
        });
        QTest::keyClick(f.List(), Qt::Key_F5);
        QCOMPARE(label, QStringLiteral("Reading dates..."));
        QVERIFY(!OpenPreview());
        QCOMPARE(f.dialogs->History().size(), 0);
        QCOMPARE(Tree(m_root->path()), before);
    }

    // A preview that cannot be made says why, as the run would: a missing
    // output folder is asked about first, an empty one refused by the run.
    void aPreviewThatCannotStartSaysWhy()
    {
        QVERIFY(Photo(P("a.jpg"), Burst));
        OpenWindow();
        QTest::mouseClick(f.Option("Option1"), Qt::LeftButton);
        f.Text("Text1")->setText(Out("missing"));
        f.form->FileList().Add(P("a.jpg"));
        QTest::keyClick(f.List(), Qt::Key_F5); // answered No
        QVERIFY(!OpenPreview());
        QVERIFY(!QFileInfo::exists(Out("missing")));
        f.Text("Text1")->clear();
        QTest::keyClick(f.List(), Qt::Key_F5);
        QVERIFY(!OpenPreview());
        QCOMPARE(f.dialogs->MessageTexts(),
                 QStringList({"The folder \"" + Out("missing") + "\" does not exist.\r\n\r\nCreate it and go on?",
                              QString::fromLatin1(Rename::NoFolderMessage)}));
    }

    // Run, then Undo Last Run: the tree is back, except a file changed in
    // between, which is left where the run put it and reported with its
    // reason; the list shows the restored paths. What is left can be taken
    // back later the same way.
    void undoLastRunGivesTheTreeBack_data()
    {
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("renamed in place, into folders from the format") << true;
        QTest::newRow("copied into folders from the format") << false;
    }

    void undoLastRunGivesTheTreeBack()
    {
        QFETCH(bool, inPlace);
        const QStringList listed = MakeMixedFolder();
        QVERIFY(!listed.isEmpty());
        OpenWindow();
        Choose(inPlace, true);
        for (const QString &path : listed)
            f.form->FileList().Add(path);
        QVERIFY(QFile::remove(P("gone.jpg")));
        const QMap<QString, QByteArray> before = Tree(m_root->path());
        StartRenaming();
        QCOMPARE(f.dialogs->MessageTexts().size(), 1);
        QVERIFY(f.dialogs->MessageTexts().first().endsWith(QLatin1String(UndoDialog::ClosingLine)));
        QVERIFY(Tree(m_root->path()) != before);

        // The second photo of the burst is changed after the run.
        const QString changed = inPlace ? P("2019/06/15-14_03_22_1.jpg") : Out("2019/06/15-14_03_22_2.jpg");
        QVERIFY(AppendTo(changed, "edited"));
        const QByteArray changedHash = Tree(m_root->path()).value(QDir(m_root->path()).relativeFilePath(changed));

        f.dialogs->ClearHistory();
        f.dialogs->QueueAnswer(Platform::Answer::Yes);
        QTest::keyClick(f.List(), Qt::Key_Z, Qt::ControlModifier);
        const QList<Platform::ScriptedDialogs::Shown> shown = f.dialogs->History();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0].title, QStringLiteral("Undo Last Run"));
        QCOMPARE(shown[0].buttons, Platform::Buttons::YesNo);
        QVERIFY2(shown[0].text.contains(inPlace ? QStringLiteral("Renamed: 5, copied: 0")
                                                : QStringLiteral("Renamed: 0, copied: 5")),
                 qPrintable(shown[0].text));
        QVERIFY(shown[0].text.contains(QStringLiteral("Started: ")));
        QVERIFY2(shown[0].text.contains(QStringLiteral("Output folder: ")
                                        + (inPlace ? QStringLiteral("renamed in their own folders") : Out())),
                 qPrintable(shown[0].text));
        const QString report = shown[1].text;
        QVERIFY2(report.startsWith(QStringLiteral("The run is taken back in part: 1 file is left as it is.")),
                 qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("Not taken back:\r\n") + changed + QStringLiteral(": the ")),
                 qPrintable(report));
        QVERIFY(report.contains(inPlace ? QStringLiteral("has changed or is another file since the run")
                                        : QStringLiteral("the copy has changed since the run; kept")));
        QVERIFY(report.endsWith(QStringLiteral("Undo Last Run (Ctrl+Z) takes back what is left.")));

        // Everything is back but the changed photo and the folders that hold it.
        QMap<QString, QByteArray> expected = FilesOf(before);
        if (inPlace)
            expected.remove(QStringLiteral("photos/b2.jpg"));
        expected.insert(QDir(m_root->path()).relativeFilePath(changed), changedHash);
        QCOMPARE(FilesOf(Tree(m_root->path())), expected);
        QStringList listedAfter = listed;
        if (inPlace)
            listedAfter[1] = changed;
        QCOMPARE(f.Items(), listedAfter);

        // Ctrl+Z again offers what is left; "No" leaves it.
        f.dialogs->ClearHistory();
        QTest::keyClick(f.form.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(f.dialogs->MessageTexts().size(), 1);
        QVERIFY2(f.dialogs->MessageTexts().first().contains(QStringLiteral("Already taken back: 4 of 5.")),
                 qPrintable(f.dialogs->MessageTexts().first()));
        QCOMPARE(FilesOf(Tree(m_root->path())), expected);

        // "Yes" again: the changed photo is reported again, nothing moves.
        f.dialogs->ClearHistory();
        f.dialogs->QueueAnswer(Platform::Answer::Yes);
        QTest::keyClick(f.form.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(f.dialogs->MessageTexts().size(), 2);
        QVERIFY(f.dialogs->MessageTexts().last().contains(changed));
        QCOMPARE(FilesOf(Tree(m_root->path())), expected);
    }

    // A run that was taken back whole leaves nothing to undo; one that
    // changed nothing gets no line about Ctrl+Z.
    void nothingLeftToUndo()
    {
        QVERIFY(Photo(P("a.jpg"), Burst));
        QVERIFY(Photo(P("plain.jpg"), QString()));
        OpenWindow();
        Choose(true, false);
        f.form->FileList().Add(P("a.jpg"));
        const QMap<QString, QByteArray> before = Tree(m_root->path());
        StartRenaming();
        f.dialogs->QueueAnswer(Platform::Answer::Yes);
        QTest::keyClick(f.List(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY2(
            f.dialogs->MessageTexts().last().startsWith(QStringLiteral("The run is taken back.\r\n\r\nRenamed back:")),
            qPrintable(f.dialogs->MessageTexts().last()));
        QCOMPARE(Tree(m_root->path()), before);
        QCOMPARE(f.Items(), QStringList{P("a.jpg")});
        QVERIFY(!UndoDialog::CanUndo(Journal()));
        QCOMPARE(RightClickMenu(),
                 QStringList({"Preview New Names...", "Undo Last Run... (disabled)", "Remove", "Clear List",
                              "Rename Companion Files (RAW, XMP, ...) With Their Photo", ShotOrder}));

        // Ctrl+Z with nothing to undo shows nothing.
        f.dialogs->ClearHistory();
        QTest::keyClick(f.List(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(f.dialogs->History().size(), 0);

        // A photo without a date is the whole list: nothing changes, no line.
        f.form->FileList().Clear();
        f.form->FileList().Add(P("plain.jpg"));
        StartRenaming();
        QVERIFY(!f.dialogs->MessageTexts().last().contains(QStringLiteral("Ctrl+Z")));
        QVERIFY(!UndoDialog::CanUndo(Journal()));
    }

    // Undo Last Run shows how far it is on the bar, and Escape asks to stop
    // it between two files: what is back stays so, the next Ctrl+Z takes
    // back the rest, and the bar shows again what it showed before.
    void undoShowsProgressAndStops()
    {
        for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
            QVERIFY(Photo(P(name), Burst));
        OpenWindow();
        Choose(true, false);
        for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
            f.form->FileList().Add(P(name));
        const QMap<QString, QByteArray> before = Tree(m_root->path());
        StartRenaming();
        const QString barAfterRun = f.form->findChild<QProgressBar *>()->text();

        QStringList captions;
        QTimer sampler;
        bool escaped = false;
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            const QString text = f.form->findChild<QProgressBar *>()->text();
            if (captions.isEmpty() || captions.last() != text)
                captions << text;
            if (!escaped && text.startsWith(QStringLiteral("Taking back"))) {
                escaped = true;
                QTest::keyClick(f.form.get(), Qt::Key_Escape);
            }
        });
        sampler.start(0);
        f.dialogs->QueueAnswer(Platform::Answer::Yes); // take the run back
        f.dialogs->QueueAnswer(Platform::Answer::Yes); // stop it
        QTest::keyClick(f.List(), Qt::Key_Z, Qt::ControlModifier);
        sampler.stop();
        QVERIFY2(captions.contains(QStringLiteral("Taking back: 1 of 3")), qPrintable(captions.join(u',')));
        QCOMPARE(f.dialogs->History().at(f.dialogs->History().size() - 2).text,
                 QString::fromLatin1(UndoDialog::StopUndoQuestion));
        QVERIFY2(f.dialogs->MessageTexts().last().startsWith(QStringLiteral("Stopped. The run is taken back in part")),
                 qPrintable(f.dialogs->MessageTexts().last()));
        QCOMPARE(f.form->findChild<QProgressBar *>()->text(), barAfterRun);
        QVERIFY(Tree(m_root->path()) != before);
        QVERIFY(UndoDialog::CanUndo(Journal()));

        f.dialogs->QueueAnswer(Platform::Answer::Yes);
        QTest::keyClick(f.List(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY2(f.dialogs->MessageTexts().last().startsWith(QStringLiteral("The run is taken back.")),
                 qPrintable(f.dialogs->MessageTexts().last()));
        QCOMPARE(Tree(m_root->path()), before);
    }

    // The entries act only when they can: none with an empty list, Remove
    // only with a selected item, Undo only after a run, and none at all
    // while a run goes (nor their shortcuts).
    void entriesAreDisabledWhenTheyCannotAct()
    {
        QVERIFY(Photo(P("a.jpg"), Burst));
        QVERIFY(Photo(P("b.jpg"), Burst));
        // The per-file run asks ExifTool for each photo: it lasts long enough
        // to be looked at while it goes.
        f.Preset("Engine", "PerFile");
        OpenWindow();
        Choose(true, false);
        QCOMPARE(RightClickMenu(), QStringList({"Preview New Names... (disabled)", "Undo Last Run... (disabled)",
                                                "Remove (disabled)", "Clear List (disabled)", "Rename Companion Files (RAW, XMP, ...) With Their Photo", ShotOrder}));
        f.form->FileList().Add(P("a.jpg"));
        f.form->FileList().Add(P("b.jpg"));
        QCOMPARE(RightClickMenu(),
                 QStringList({"Preview New Names...", "Undo Last Run... (disabled)", "Remove", "Clear List",
                              "Rename Companion Files (RAW, XMP, ...) With Their Photo", ShotOrder}));

        QStringList during{"not run"};
        bool previewDuring = true;
        StartRenaming([&] {
            during = RightClickMenu();
            QTest::keyClick(f.form.get(), Qt::Key_F5);
            QTest::keyClick(f.form.get(), Qt::Key_Z, Qt::ControlModifier);
            previewDuring = OpenPreview() != nullptr;
        });
        QCOMPARE(during, QStringList({"Preview New Names... (disabled)", "Undo Last Run... (disabled)",
                                      "Remove (disabled)", "Clear List (disabled)", "Rename Companion Files (RAW, XMP, ...) With Their Photo (disabled)", ShotOrder + " (disabled)"}));
        QVERIFY(!previewDuring);
        QCOMPARE(f.dialogs->MessageTexts().size(), 1); // only the closing message
        QCOMPARE(RightClickMenu(), QStringList({"Preview New Names...", "Undo Last Run...", "Remove", "Clear List",
                              "Rename Companion Files (RAW, XMP, ...) With Their Photo", ShotOrder}));
    }

    // The companion choice is on for new settings, is kept under its own
    // key, and the run follows it: off, the photo moves alone; on, its raw
    // file and sidecar take its new name with it.
    void companionChoiceIsKeptAndFollowed()
    {
        QVERIFY(Photo(P("a.jpg"), Burst));
        QVERIFY(Photo(P("b.jpg"), Burst));
        for (const QString name : {"a.CR2", "a.jpg.xmp", "b.NEF"}) {
            QFile file(P(name));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::NewOnly));
        }
        OpenWindow();
        Choose(true, false);
        const QString choice = QStringLiteral("Rename Companion Files (RAW, XMP, ...) With Their Photo");
        auto entry = [&] {
            for (QAction *action : Menu()->actions())
                if (action->text() == choice)
                    return action;
            return static_cast<QAction *>(nullptr);
        };
        QVERIFY(entry() && entry()->isCheckable() && entry()->isChecked());
        MenuChoose(choice);
        QCOMPARE(f.Stored("Companions"), QStringLiteral("0"));
        f.form->FileList().Add(P("a.jpg"));
        StartRenaming();
        QVERIFY(QFile::exists(P("2019-06-15-14_03_22.jpg")));
        QVERIFY(QFile::exists(P("a.CR2")) && QFile::exists(P("a.jpg.xmp")));

        MenuChoose(choice);
        QCOMPARE(f.Stored("Companions"), QStringLiteral("1"));
        Menu()->popup(f.List()->viewport()->mapToGlobal(QPoint(10, 5)));
        QVERIFY(entry()->isChecked());
        Menu()->hide();
        f.form->FileList().Add(P("b.jpg"));
        StartRenaming();
        QVERIFY(QFile::exists(P("2019-06-15-14_03_22_1.jpg")));
        QVERIFY(QFile::exists(P("2019-06-15-14_03_22_1.NEF")));
    }

    // Shift+F10 and the Menu key open the menu from the keyboard; its entries
    // reach the same actions as F5, Delete and the list's button.
    void theKeyboardReachesTheSameActions()
    {
        QVERIFY(Photo(P("a.jpg"), Burst));
        QVERIFY(Photo(P("b.jpg"), Burst));
        OpenWindow();
        Choose(true, false);
        f.form->FileList().Add(P("a.jpg"));
        f.form->FileList().Add(P("b.jpg"));
        f.List()->setFocus();

        // With no item selected, "Remove" cannot act; with one it can.
        QStringList removeStates;
        for (const auto &[key, modifiers] :
             {std::pair{Qt::Key_F10, Qt::ShiftModifier}, {Qt::Key_Menu, Qt::NoModifier}}) {
            QTest::keyClick(f.List(), key, modifiers);
            QTRY_VERIFY(Menu()->isVisible());
            QCOMPARE(MenuEntries().first(), QStringLiteral("Preview New Names..."));
            removeStates << MenuEntries().at(2);
            Menu()->hide();
            f.List()->setCurrentItem(f.List()->topLevelItem(0));
        }
        QCOMPARE(removeStates, QStringList({"Remove (disabled)", "Remove"}));

        // The menu's "Preview New Names..." opens the same preview as F5.
        MenuChoose(QStringLiteral("Preview New Names..."));
        QPointer<PreviewDialog> preview = OpenPreview();
        QVERIFY(preview);
        QCOMPARE(TableOf(preview).size(), 2);
        preview->reject();
        QTRY_VERIFY(!preview);
        OpenWindow(false);

        // Delete anywhere in the window removes the selected item, as
        // "Remove" does; "Clear List" empties the list.
        QTest::keyClick(f.Button("PushButton7"), Qt::Key_Delete);
        QCOMPARE(f.Items(), QStringList{P("b.jpg")});
        f.form->FileList().Add(P("a.jpg"));
        f.List()->setCurrentItem(f.List()->topLevelItem(1));
        MenuChoose(QStringLiteral("Remove"));
        QCOMPARE(f.Items(), QStringList{P("b.jpg")});
        MenuChoose(QStringLiteral("Clear List"));
        QCOMPARE(f.Items(), QStringList());
        // In a text box Delete and Ctrl+Z edit the text.
        f.Text("Text2")->setFocus();
        f.Text("Text2")->setCursorPosition(0);
        QTest::keyClick(f.Text("Text2"), Qt::Key_Delete);
        QCOMPARE(f.Text("Text2")->text(), FolderFormat.mid(1));
        QTest::keyClick(f.Text("Text2"), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(f.Text("Text2")->text(), FolderFormat);
    }

    // The choice "Number Photos of the Same Second in Shooting Order": on for
    // new settings, kept under its own key, and the preview and the run
    // number a burst by sub-second with it, in list order without it.
    void shootingOrderChoice()
    {
        const QStringList burst{"c.jpg", "a.jpg", "b.jpg"};
        QVERIFY(QDir().mkpath(P(QString())));
        for (const auto &[name, subSecond] : {std::pair{"c.jpg", "90"}, {"a.jpg", "50"}, {"b.jpg", "10"}})
            QVERIFY(TestSupport::MakePhoto(P(name), {{"DateTimeOriginal", Burst}, {"SubSecTimeOriginal", subSecond}}));
        auto previewNames = [&] {
            QTest::keyClick(f.form.get(), Qt::Key_F5);
            QPointer<PreviewDialog> preview = OpenPreview();
            QStringList names;
            if (!preview)
                return names;
            for (const QStringList &row : TableOf(preview))
                names << QFileInfo(row[1]).fileName();
            preview->reject();
            return names;
        };
        auto choice = [&] { return f.form->findChild<QAction *>(QStringLiteral("ShotOrder")); };
        const QStringList shot{"2019-06-15-14_03_22_2.jpg", "2019-06-15-14_03_22_1.jpg", "2019-06-15-14_03_22.jpg"};
        const QStringList list{"2019-06-15-14_03_22.jpg", "2019-06-15-14_03_22_1.jpg", "2019-06-15-14_03_22_2.jpg"};

        OpenWindow();
        Choose(true, false);
        for (const QString &name : burst)
            f.form->FileList().Add(P(name));
        Menu()->popup(f.List()->viewport()->mapToGlobal(QPoint(10, 5)));
        QVERIFY(choice()->isCheckable() && choice()->isChecked());
        Menu()->hide();
        QCOMPARE(previewNames(), shot);

        OpenWindow(false);
        MenuChoose(ShotOrder);
        QVERIFY(!choice()->isChecked());
        QCOMPARE(f.store->writes.last(), qMakePair(QStringLiteral("BurstOrder"), QStringLiteral("List")));
        QCOMPARE(previewNames(), list);

        // Kept for the next start; the run takes the names of the preview.
        f.form.reset();
        OpenWindow();
        Choose(true, false);
        for (const QString &name : burst)
            f.form->FileList().Add(P(name));
        Menu()->popup(f.List()->viewport()->mapToGlobal(QPoint(10, 5)));
        QVERIFY(!choice()->isChecked());
        Menu()->hide();
        MenuChoose(ShotOrder);
        QCOMPARE(f.store->writes.last(), qMakePair(QStringLiteral("BurstOrder"), QStringLiteral("Shot")));
        StartRenaming();
        QTRY_COMPARE(f.dialogs->MessageTexts().size(), 1);
        QStringList after;
        for (const QString &item : f.Items())
            after << QFileInfo(item).fileName();
        QCOMPARE(after, shot);
    }

    // Names with a line end or an escape character are shown on one line,
    // escaped, in the preview and in the undo's report; the files themselves
    // are renamed and renamed back under their real names.
    void namesWithControlCharacters()
    {
        const QString lineEnd = P(QStringLiteral("a\nb.jpg"));
        const QString escape = P(QStringLiteral("c\x1b[31m.jpg"));
        QVERIFY(Photo(lineEnd, Burst));
        QVERIFY(Photo(escape, QString()));
        OpenWindow();
        Choose(true, false);
        f.form->FileList().Add(lineEnd);
        f.form->FileList().Add(escape);
        QTest::keyClick(f.List(), Qt::Key_F5);
        QPointer<PreviewDialog> preview = OpenPreview();
        QVERIFY(preview);
        QCOMPARE(TableOf(preview), (QList<QStringList>{{P("a\\nb.jpg"), "2019-06-15-14_03_22.jpg", "renamed"},
                                                       {P("c\\x1b[31m.jpg"), "", "no date"}}));
        QTest::mouseClick(preview->findChild<QPushButton *>(QStringLiteral("StartRenaming")), Qt::LeftButton);
        QTRY_COMPARE(f.dialogs->MessageTexts().size(), 1);
        QVERIFY(QFileInfo::exists(P("2019-06-15-14_03_22.jpg")));

        OpenWindow(false);
        f.dialogs->QueueAnswer(Platform::Answer::Yes);
        QTest::keyClick(f.List(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY2(f.dialogs->MessageTexts().last().contains(P("2019-06-15-14_03_22.jpg") + " -> " + P("a\\nb.jpg")),
                 qPrintable(f.dialogs->MessageTexts().last()));
        QVERIFY(QFileInfo::exists(lineEnd));
        QCOMPARE(f.Items(), QStringList({lineEnd, escape}));
    }

    // The rows and counts for every outcome, a name that is not text among them.
    void rowsAndCounts()
    {
        using Rename::Step;
        auto step = [](const QString &source, Step::Kind kind, const QString &target) {
            Step made;
            made.source = source;
            made.kind = kind;
            made.target = target;
            return made;
        };
        const QList<Step> outcomes{step("/p/a.jpg", Step::Renamed, "/p/2019.jpg"),
                                   step("/p/b.jpg", Step::Renamed, "/p/2019/06.jpg"),
                                   step("/p/c.jpg", Step::Copied, "/out/2019.jpg"),
                                   step("/p/d.jpg", Step::Unchanged, "/p/d.jpg"),
                                   step("/p/e.jpg", Step::Unchanged, "/p/e.jpg"),
                                   step("/p/f.jpg", Step::Undated, ""),
                                   step("/p/g.jpg", Step::Failed, ""),
                                   step(QStringLiteral("/p/\uFFFD.jpg"), Step::Undated, "")};
        const QList<PreviewRow> rows = Preview::Rows(outcomes);
        QList<QStringList> shown;
        for (const PreviewRow &row : rows)
            shown << QStringList{row.newName, row.outcome, row.problem ? "problem" : ""};
        QCOMPARE(shown, (QList<QStringList>{{"2019.jpg", "renamed", ""},
                                            {"/p/2019/06.jpg", "renamed", ""},
                                            {"/out/2019.jpg", "copied", ""},
                                            {"d.jpg", "keeps its name", ""},
                                            {"e.jpg", "keeps its name", ""},
                                            {"", "no date", "problem"},
                                            {"", "could not be renamed or copied", "problem"},
                                            {"", "not text", "problem"}}));
        QCOMPARE(Preview::CountsText(rows), QStringLiteral("8 files: 2 renamed, 1 copied, 2 keep their names, 1 no "
                                                           "date, 1 could not be renamed or copied, 1 not text."));
        QCOMPARE(Preview::CountsText(rows.mid(0, 1)), QStringLiteral("1 file: 1 renamed."));
    }
};

QTEST_MAIN(TestForm1Preview)
#include "tst_form1_preview.moc"
