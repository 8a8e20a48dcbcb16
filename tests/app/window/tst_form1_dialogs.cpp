// SPDX-License-Identifier: GPL-3.0-or-later
// The window with its real dialogs (QMessageBox, QInputDialog, QFileDialog) on
// the offscreen platform: titles, owner and place, the texts they show, and a
// message too long for the screen.

#include "support/TestPhotos.h"
#include "tst_form1_fixture.h"

#include "platform/QtDialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

#include <functional>

using TestSupport::FormFixture;

namespace {

// What a shown dialog looked like.
struct Seen {
    QString className;
    QString title;
    QWidget *parent = nullptr;
    // Frame geometry, so the window frame counts when the tests check that the dialog lies inside
    // the screen's available area or is centred over the form.
    QRect geometry;
    QString label;      // an input box's prompt, a message box's text
    // Integer division of the label's height by the font's line spacing. For example, a 51-pixel
    // label with 17-pixel spacing counts 3 lines, and a 50-pixel one counts 2.
    int labelLines = 0; // how many lines the prompt takes on screen
    QString value;      // an input box's text
    QStringList filters;
    QString directory;
};

// Fills a Seen from whatever kind of dialog it is given: qobject_cast picks the fields that kind
// has, so a plain QDialog, such as the scrolling message box, yields only class name, title,
// parent and frame geometry, and every other field stays empty or zero.
Seen Look(QWidget *dialog)
{
    Seen seen;
    seen.className = QString::fromLatin1(dialog->metaObject()->className());
    seen.title = dialog->windowTitle();
    seen.parent = dialog->parentWidget();
    seen.geometry = dialog->frameGeometry();
    if (auto *input = qobject_cast<QInputDialog *>(dialog)) {
        seen.label = input->labelText();
        seen.value = input->textValue();
        // Takes the first QLabel found below the input box. If there is none, labelLines stays 0
        // and the tests' check of at least three lines fails.
        if (auto *label = input->findChild<QLabel *>())
            seen.labelLines = label->height() / label->fontMetrics().lineSpacing();
    }
    if (auto *box = qobject_cast<QMessageBox *>(dialog))
        seen.label = box->text();
    if (auto *files = qobject_cast<QFileDialog *>(dialog)) {
        seen.filters = files->nameFilters();
        // The absolute path, so it can be compared directly with the folder the test created and
        // preset.
        seen.directory = files->directory().absolutePath();
    }
    return seen;
}

// Runs `act` on the next modal dialog once it shows. `act` must close it.
void OnNextDialog(std::function<void(QWidget *)> act)
{
    // A modal dialog's exec blocks the test's own call, so this timer, started beforehand, polls
    // every 5 ms from inside the dialog's event loop. The timer has no parent and deletes itself
    // after its one successful run. It must be armed before the click or call that opens the
    // dialog.
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act = std::move(act)] {
        QWidget *modal = QApplication::activeModalWidget();
        // A modal widget can already be registered while it is not yet shown, and a hidden one
        // cannot take key clicks.
        if (!modal || !modal->isVisible())
            return;
        // The timer is stopped before act runs, because act may open a further modal dialog whose
        // event loop would otherwise fire this timer again on the new dialog.
        timer->stop();
        timer->deleteLater();
        act(modal);
        // A dialog the step left open is closed, so that the test fails
        // instead of waiting forever.
        QTimer::singleShot(2000, modal, [dialog = QPointer<QWidget>(modal)] {
            if (auto *d = qobject_cast<QDialog *>(dialog.data()); d && d->isVisible()) {
                qWarning("a dialog was left open");
                d->reject();
            }
        });
    });
    timer->start();
}

void Press(QWidget *dialog, Qt::Key key)
{
    // Keys go to the focused child, falling back to the dialog itself when nothing has focus, as a
    // real keypress would.
    QWidget *focus = dialog->focusWidget() ? dialog->focusWidget() : dialog;
    QTest::keyClick(focus, key);
}

QPoint Centre(const QRect &r) { return r.center(); }

// True when both axes differ by at most slack pixels. With the default of 2, (100,100) and
// (102,99) are near, but (103,100) and (100,100) are not.
bool Near(QPoint a, QPoint b, int slack = 2) { return qAbs(a.x() - b.x()) <= slack && qAbs(a.y() - b.y()) <= slack; }

// The closing message of a run in place that found no date for `paths`.
QString ClosingMessage(const QStringList &paths)
{
    // Builds the text the form shows when a run in place found no date for the given paths: counts
    // first, then every path on its own line. Because each path is prefixed with a line break, a
    // blank line follows "These files:".
    QString list;
    for (const QString &p : paths)
        list += QStringLiteral("\r\n") + p;
    return QStringLiteral("Done.\r\n\r\n0 renamed, 0 copied, 0 already named, %1 without a date, 0 failed, "
                          "0 not processed.")
               .arg(paths.size())
           + QStringLiteral("\r\n\r\nThese files:\r\n") + list
           + QStringLiteral("\r\n\r\nwere not renamed because there is no date taken associated with them.");
}

} // namespace

class TestForm1Dialogs : public QObject {
    Q_OBJECT

    FormFixture f;
    // Built anew by each Open and held here; the form only gets a raw pointer to it, so cleanup
    // destroys the form before the dialogs.
    std::unique_ptr<Platform::QtDialogs> m_dialogs;

    // The window with the real dialogs, which belong to it as in the program.
    Form1 &Open()
    {
        m_dialogs = std::make_unique<Platform::QtDialogs>();
        Form1Services services;
        services.dialogs = m_dialogs.get();
        services.settings = f.store.get();
        services.programFolder = f.programFolder;
        // A fixed random value, and a program exit that does nothing, so that ending a run cannot
        // quit the test process.
        services.random = [] { return 0.5; };
        services.exitProgram = [] {};
        services.timing = {0.0, 5};
        services.journalFolder = f.dir->filePath(QStringLiteral("journal"));
        f.form = std::make_unique<Form1>(services);
        // Set after the form exists, so every dialog the form opens from then on has the form as
        // its parent, which the tests compare against.
        m_dialogs->SetParent(f.form.get());
        // A known place on the screen. Whether the window was exposed is ignored, because the
        // tests check placement themselves.
        f.form->move(0, 0);
        f.form->show();
        [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(f.form.get());
        return *f.form;
    }

private Q_SLOTS:
    void init() { f.Reset(); }
    void cleanup()
    {
        // The form goes first, since it still points at m_dialogs.
        f.form.reset();
        m_dialogs.reset();
    }

    // "Add All JPG File(s) In Folder": the extension box shows its two-line
    // prompt and "jpg", then the folder picker opens at the remembered folder.
    void extensionBoxAndFolderPicker()
    {
        const QString start = f.dir->filePath(QStringLiteral("start"));
        QVERIFY(QDir().mkpath(start));
        // The remembered folder, which the folder picker is expected to open at.
        f.Preset(QStringLiteral("LastFolder"), start);
        Form1 &form = Open();
        Seen input, folder;
        OnNextDialog([&](QWidget *dialog) {
            input = Look(dialog);
            // Armed before Return is pressed, because closing the extension box is what leads the
            // form to open the folder picker.
            OnNextDialog([&](QWidget *picker) {
                folder = Look(picker);
                Press(picker, Qt::Key_Escape);
            });
            Press(dialog, Qt::Key_Return);
        });
        // The click returns only after both dialogs have closed, so input and folder are filled by
        // the time the comparisons below run.
        QTest::mouseClick(f.Button("PushButton4"), Qt::LeftButton);

        QCOMPARE(input.className, QStringLiteral("QInputDialog"));
        QCOMPARE(input.title, QStringLiteral("Ferrowyn"));
        QCOMPARE(input.parent, &form);
        // The prompt's two text lines with a blank line between them take at least three lines on
        // screen.
        QVERIFY2(input.labelLines >= 3, qPrintable(QString::number(input.labelLines)));
        QCOMPARE(input.label, QStringLiteral("Enter file extension to load:\n\n(* for all files, txt for all txt "
                                             "files, doc for all doc files, etc.)"));
        QCOMPARE(input.value, QStringLiteral("jpg"));
        QVERIFY2(Near(Centre(input.geometry), Centre(form.frameGeometry())),
                 qPrintable(QStringLiteral("%1,%2").arg(Centre(input.geometry).x()).arg(Centre(input.geometry).y())));

        QCOMPARE(folder.className, QStringLiteral("QFileDialog"));
        QCOMPARE(folder.title, QStringLiteral("Please select folder:"));
        QCOMPARE(folder.parent, &form);
        QCOMPARE(folder.directory, start);
        QCOMPARE(f.Items(), QStringList()); // the picker was cancelled
        QCOMPARE(f.Stored(QStringLiteral("LastFolder")), start);
    }

    // "Add JPG File(s)": the picker shows JPEG files of any letter case and
    // nothing else; the files chosen are listed.
    void filePickerFromTheButton()
    {
        QTemporaryDir photos;
        // Empty files: three names end in jpg or jpeg in mixed case and must be shown; d.png and
        // e.jpg.txt must not be.
        for (const char *name : {"a.jpg", "B.JPG", "c.Jpeg", "d.png", "e.jpg.txt"})
            QVERIFY(QFile(photos.filePath(QString::fromLatin1(name))).open(QIODevice::WriteOnly));
        Form1 &form = Open();
        Seen picker;
        QStringList listed;
        OnNextDialog([&](QWidget *dialog) {
            auto *files = qobject_cast<QFileDialog *>(dialog);
            picker = Look(dialog);
            files->setDirectory(photos.path());
            auto *view = files->findChild<QListView *>(QStringLiteral("listView"));
            // The folder is read in the background.
            QDeadlineTimer deadline(5000);
            // The file dialog's model fills in the background, so the test waits up to 5 s for the
            // three expected rows. The extra 100 ms gives any wrongly matched file time to appear
            // as well.
            while (view && view->model()->rowCount(view->rootIndex()) < 3 && !deadline.hasExpired())
                QTest::qWait(20);
            QTest::qWait(100);
            for (int row = 0; view && row < view->model()->rowCount(view->rootIndex()); ++row)
                listed << view->model()->index(row, 0, view->rootIndex()).data().toString();
            if (auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                name->setText(QStringLiteral("\"a.jpg\" \"B.JPG\""));
            static_cast<QDialog *>(files)->accept();
        });
        QTest::mouseClick(f.Button("PushButton1"), Qt::LeftButton);
        QCOMPARE(picker.title, QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"));
        QCOMPARE(picker.parent, &form);
        QCOMPARE(picker.filters, QStringList{"JPG/JPEG (*.[jJ][pP][gG] *.[jJ][pP][eE][gG])"});
        listed.sort();
        QCOMPARE(listed, QStringList({"B.JPG", "a.jpg", "c.Jpeg"}));
        QCOMPARE(f.Items(), QStringList({photos.filePath("a.jpg"), photos.filePath("B.JPG")}));
    }

    // The output folder's picker: opens at the remembered folder, gives it
    // back when confirmed at once, nothing when cancelled.
    void folderPicker_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }

    void folderPicker()
    {
        QFETCH(bool, confirm);
        const QString start = f.dir->filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(start));
        f.Preset(QStringLiteral("LastFolderDot"), start);
        // A value that stays visible when the picker is cancelled.
        f.Preset(QStringLiteral("Text1"), QStringLiteral("/before/"));
        Form1 &form = Open();
        Seen picker;
        OnNextDialog([&](QWidget *dialog) {
            picker = Look(dialog);
            if (confirm)
                static_cast<QDialog *>(dialog)->accept();
            else
                Press(dialog, Qt::Key_Escape);
        });
        QTest::mouseClick(f.Button("PushButton12"), Qt::LeftButton);
        QCOMPARE(picker.title, QStringLiteral("Please select folder:"));
        QCOMPARE(picker.parent, &form);
        QCOMPARE(picker.directory, start);
        // Accepting at once returns the start folder, which the form stores with a trailing slash.
        // For example, .../out becomes .../out/.
        QCOMPARE(f.Text("Text1")->text(), confirm ? start + QLatin1Char('/') : QStringLiteral("/before/"));
    }

    // The picker alone: a start folder that is not a folder is not opened,
    // and only a folder can be confirmed.
    void pickFolderAlone()
    {
        QTemporaryDir dir;
        // A file, not a folder, is given as the start path.
        const QString file = dir.filePath(QStringLiteral("a.jpg"));
        QVERIFY(QFile(file).open(QIODevice::WriteOnly));
        Platform::QtDialogs dialogs;
        Seen seen;
        OnNextDialog([&](QWidget *dialog) {
            seen = Look(dialog);
            auto *picker = qobject_cast<QFileDialog *>(dialog);
            // The picker is pointed at a real folder and confirmed, so the answer must be that
            // folder's path.
            picker->setDirectory(dir.path());
            static_cast<QDialog *>(picker)->accept();
        });
        QCOMPARE(dialogs.PickFolder(QStringLiteral("Pick"), file), dir.path());
        QCOMPARE(seen.title, QStringLiteral("Pick"));
        QVERIFY(seen.directory != file);
        // No parent, because this QtDialogs never had SetParent called on it.
        QCOMPARE(seen.parent, nullptr);
    }

    // The error report at start-up is a real message box with its own title.
    void errorReportTitle()
    {
        // Non-image bytes under a name the form loads from its program folder, so that opening the
        // form reports an error.
        QFile garbage(f.programFolder + QStringLiteral("/HAND-M.CUR"));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write("not a cursor");
        garbage.close();
        Seen report;
        // Armed before Open, because the report shows while the form is being opened.
        OnNextDialog([&](QWidget *dialog) {
            report = Look(dialog);
            Press(dialog, Qt::Key_Return);
        });
        Open();
        QCOMPARE(report.className, QStringLiteral("QMessageBox"));
        QCOMPARE(report.title, QStringLiteral("Application Error"));
        QVERIFY2(report.label.startsWith(QStringLiteral("Invalid picture\nin Tolvane2021/08/31.Form1.Form_Load at line "
                                                        "104\n\nPlease email")),
                 qPrintable(report.label));
    }

    // A message that fits is a plain message box; one taller than the screen
    // is shown whole in a box that fits the screen and scrolls, its button in
    // view; Return and Escape close either.
    void longMessageFitsTheScreen_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("yesNo");
        // Two files fit in a plain message box, while 690 file lines are taller than the screen.
        // The threshold of 100 used at the end only separates these two cases.
        QTest::newRow("short, Return") << 2 << int(Qt::Key_Return) << false;
        QTest::newRow("690 files, Return") << 690 << int(Qt::Key_Return) << false;
        QTest::newRow("690 files, Escape") << 690 << int(Qt::Key_Escape) << false;
        QTest::newRow("690 files, Yes/No, Return") << 690 << int(Qt::Key_Return) << true;
        QTest::newRow("690 files, Yes/No, Escape") << 690 << int(Qt::Key_Escape) << true;
    }

    void longMessageFitsTheScreen()
    {
        QFETCH(int, files);
        QFETCH(int, key);
        QFETCH(bool, yesNo);
        Form1 &form = Open();
        QStringList paths;
        for (int i = 1; i <= files; ++i)
            paths << QStringLiteral("/home/user/Pictures/Holiday 2019/undated/IMG_%1.jpg")
                         .arg(i, 4, 10, QLatin1Char('0'));
        const QString text = ClosingMessage(paths);
        const QRect screen = form.screen()->availableGeometry();

        Seen seen;
        QString shownText;
        bool buttonInView = false;
        bool scrolls = false;
        OnNextDialog([&](QWidget *dialog) {
            seen = Look(dialog);
            if (auto *long_ = dialog->findChild<QPlainTextEdit *>(QStringLiteral("MessageText"))) {
                shownText = long_->toPlainText();
                scrolls = long_->verticalScrollBar()->maximum() > 0;
            } else {
                shownText = seen.label;
            }
            const auto *buttons = dialog->findChild<QDialogButtonBox *>();
            // Ends true only if every button is visible, lies whole on the screen and lies inside
            // the dialog. The loop stops at the first one that fails, and stays false if there are
            // no buttons.
            for (QAbstractButton *b : buttons->buttons()) {
                const QRect onScreen(b->mapToGlobal(QPoint(0, 0)), b->size());
                buttonInView = b->isVisible() && screen.contains(onScreen)
                               && dialog->rect().contains(QRect(b->mapTo(dialog, QPoint(0, 0)), b->size()));
                if (!buttonInView)
                    break;
            }
            Press(dialog, Qt::Key(key));
        });
        // Blocks until the dialog has closed.
        const Platform::Answer answer = m_dialogs->MessageBox(
            text, yesNo ? Platform::Buttons::YesNo : Platform::Buttons::Ok, Platform::Icon::None, QString());

        QCOMPARE(QApplication::activeModalWidget(), nullptr); // closed
        // Ok buttons always answer Ok. With Yes/No, Return answers Yes and Escape answers No.
        QCOMPARE(answer, !yesNo                  ? Platform::Answer::Ok
                         : key == Qt::Key_Return ? Platform::Answer::Yes
                                                 : Platform::Answer::No);
        QCOMPARE(seen.title, QStringLiteral("Ferrowyn"));
        QCOMPARE(seen.parent, &form);
        QCOMPARE(shownText, Platform::QtDialogs::ShownText(text)); // the whole text, line by line
        QVERIFY2(screen.contains(seen.geometry), qPrintable(QStringLiteral("%1x%2 at %3,%4")
                                                                .arg(seen.geometry.width())
                                                                .arg(seen.geometry.height())
                                                                .arg(seen.geometry.x())
                                                                .arg(seen.geometry.y())));
        QVERIFY(buttonInView);
        QCOMPARE(scrolls, files > 100);
        QCOMPARE(seen.className, files > 100 ? QStringLiteral("QDialog") : QStringLiteral("QMessageBox"));
    }

    // A long report can be kept: "Copy" puts the whole text on the
    // clipboard and leaves the box open; a question has no such buttons.
    void longReportCanBeCopied()
    {
        Open();
        QStringList paths;
        for (int i = 1; i <= 30; ++i)
            paths << QStringLiteral("/home/user/Pictures/IMG_%1.jpg").arg(i);
        const QString text = ClosingMessage(paths);
        // Cleared so that text left over from elsewhere cannot satisfy the clipboard check.
        QGuiApplication::clipboard()->clear();
        QStringList captions;
        bool openAfterCopy = false;
        OnNextDialog([&](QWidget *dialog) {
            for (QAbstractButton *b : dialog->findChild<QDialogButtonBox *>()->buttons())
                captions << b->text();
            if (auto *copy = dialog->findChild<QPushButton *>(QStringLiteral("CopyReport")))
                copy->click();
            openAfterCopy = dialog->isVisible();
            Press(dialog, Qt::Key_Return);
        });
        QCOMPARE(m_dialogs->MessageBox(text, Platform::Buttons::Ok, Platform::Icon::None, QString()),
                 Platform::Answer::Ok);
        captions.sort();
        // Sorted by character code, so the ampersand captions come before "OK".
        QCOMPARE(captions, QStringList({"&Copy", "&Save...", "OK"}));
        QVERIFY(openAfterCopy);
        QCOMPARE(QGuiApplication::clipboard()->text(), Platform::QtDialogs::ShownText(text));

        captions.clear();
        // The same text asked as a Yes/No question must offer no Copy button, and Escape answers
        // No.
        OnNextDialog([&](QWidget *dialog) {
            for (QAbstractButton *b : dialog->findChild<QDialogButtonBox *>()->buttons())
                captions << b->text();
            Press(dialog, Qt::Key_Escape);
        });
        QCOMPARE(m_dialogs->MessageBox(text, Platform::Buttons::YesNo, Platform::Icon::None, QString()),
                 Platform::Answer::No);
        QVERIFY(!captions.contains("&Copy"));
    }

    // The closing message of a real run whose undated photos have long names.
    void longClosingMessageOfARun()
    {
        // Real photos need the external exiftool.
        QVERIFY2(!TestSupport::RealExifTool().isEmpty(), "exiftool must be installed");
        QTemporaryDir photos;
        QString folder = photos.path();
        // Four levels of folder names, each repeated three times, so every path is long enough to
        // wrap over several lines.
        for (int level = 0; level < 4; ++level)
            folder += QLatin1Char('/')
                      + QStringLiteral("a folder with a long name that wraps %1 ").arg(level).repeated(3);
        QVERIFY(QDir().mkpath(folder));
        QStringList paths;
        for (int i = 1; i <= 4; ++i) {
            paths << folder + QStringLiteral("/undated photo number %1.jpg").arg(i);
            QVERIFY(TestSupport::MakePhoto(paths.last()));
        }
        Form1 &form = Open();
        // Selects the run in place whose closing message ClosingMessage reproduces.
        QTest::mouseClick(f.Option("Option2"), Qt::LeftButton);
        for (const QString &p : paths)
            form.FileList().Add(p);
        const QRect screen = form.screen()->availableGeometry();
        Seen seen;
        QString shownText;
        OnNextDialog([&](QWidget *dialog) {
            seen = Look(dialog);
            if (auto *text = dialog->findChild<QPlainTextEdit *>(QStringLiteral("MessageText")))
                shownText = text->toPlainText();
            Press(dialog, Qt::Key_Return);
        });
        // The click returns after the run and its closing message are done. Even with four files,
        // the long names put the text in the scrolling box's MessageText editor.
        QTest::mouseClick(f.Button("PushButton2"), Qt::LeftButton);
        QCOMPARE(shownText, Platform::QtDialogs::ShownText(ClosingMessage(paths)));
        QVERIFY(screen.contains(seen.geometry));
        QCOMPARE(seen.parent, &form);
        QVERIFY(!form.IsBusy());
    }
};

// A full application, as opposed to the GUI-less main the desktop test uses, because the dialogs
// and the form are widgets shown in this process.
QTEST_MAIN(TestForm1Dialogs)
#include "tst_form1_dialogs.moc"
