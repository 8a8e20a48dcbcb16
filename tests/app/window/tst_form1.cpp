// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's start-up, options, texts and pointers.

#include "support/TestPhotos.h"
#include "tst_form1_fixture.h"

#include "app/undo/UndoDialog.h"

#include "filelist/AddFiles.h"
#include "rename/journal/Undo.h"

#include <QMimeData>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTimer>

// The closing message of a run that changed something and found every date.
inline QString DoneTakenBack() { return QStringLiteral("Done.\r\n\r\n") + QLatin1String(UndoDialog::ClosingLine); }

using TestSupport::FormFixture;

namespace {

// The standard name format. Each bracketed placeholder stands for a part of the photo's date and
// time, as the help text's example photo 2005-04-26-16_50_11.jpg shows.
const QString DefaultFormat = QStringLiteral("(YYYY)-(MM)-(DD)-(HH)_(NN)_(SS)");

// Text1's default is the desktop folder with a trailing slash, so comparisons against it must
// carry the slash too.
QString Desktop() { return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + QLatin1Char('/'); }

// Builds the exact text of the error box shown when a start-up step fails: the description, then
// the procedure and line number, then a closing request. The two breaks differ ("\r\n" then
// "\r\r"), and the comparison is exact, so both must match.
QString Report(const QString &description, const QString &procedure, int line)
{
    return description + QStringLiteral("\r\nin Tolvane2021/08/31.Form1.%1 at line %2").arg(procedure).arg(line)
           + QStringLiteral("\r\rPlease email screenshot of this message to support@quenwick.example");
}

using Settings = QList<QPair<QString, QString>>;

// Delivers a drag and a drop at `pos` of `window` as the toolkit does: to the
// widget under the point or, when that one takes no drops, the nearest parent
// inside the window that does. Returns whether the drop was accepted.
bool DropAt(QWidget *window, QPoint pos, QMimeData *data)
{
    // Starts from the deepest child under the point and climbs parents until one takes drops. The
    // climb stops at the window, which the next check tests last.
    QWidget *target = window->childAt(pos);
    while (target && target != window && !target->acceptDrops())
        target = target->parentWidget();
    // When nothing up to and including the window takes drops, the drop is refused as a toolkit
    // drag would be.
    if (!target || !target->acceptDrops())
        return false;
    // The point is mapped into the target's own coordinates, because both events carry positions
    // local to the widget they are sent to.
    const QPoint local = target->mapFrom(window, pos);
    QDragEnterEvent enter(local, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // The drop is sent only after the enter event was accepted, matching the order the toolkit
    // uses.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(local), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

} // namespace

// Each test opens the window through the fixture. The fixture records store writes, shown dialogs
// and opened addresses, and queues dialog answers, so every check reads what the window wrote or
// showed.
class TestForm1 : public QObject {
    Q_OBJECT

    FormFixture f;

private Q_SLOTS:
    // Runs before every test function and every data row, so stored values, queued answers and
    // added files never carry over.
    void init() { f.Reset(); }

    void startsWithAnEmptyStore()
    {
        Form1 &form = f.Open();
        QCOMPARE(form.windowTitle(), QStringLiteral("Ferrowyn"));
        // No display name: the desktop would append it to every dialog's title.
        QCOMPARE(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
        // Sizes and positions are fixed pixel values. Text1's place adds up its offsets inside two
        // nested containers: 8+32+16=56 across and 390+34+20=444 down.
        QCOMPARE(form.size(), QSize(536, 587));
        QCOMPARE(f.Button("PushButton2")->geometry(), QRect(8, 519, 520, 27));
        QCOMPARE(f.Text("Text1")->mapTo(&form, QPoint(0, 0)), QPoint(8 + 32 + 16, 390 + 34 + 20));
        QCOMPARE(f.List()->headerItem()->text(0), QStringLiteral("JPG File(s)"));
        QCOMPARE(f.List()->columnCount(), 1);
        QCOMPARE(f.List()->columnWidth(0), 433);
        QCOMPARE(f.List()->topLevelItemCount(), 0);
        QCOMPARE(f.Child<QProgressBar>("ProgressBar1")->text(), QStringLiteral("Progress Bar"));

        QVERIFY(f.Option("Option1")->isChecked());
        QVERIFY(!f.Option("Option2")->isChecked());
        QVERIFY(f.Option("Option3")->isChecked());
        QVERIFY(!f.Option("Option4")->isChecked());
        QCOMPARE(f.Text("Text1")->text(), Desktop());
        QCOMPARE(f.Text("Text2")->text(), DefaultFormat);

        // Opening with nothing stored writes back the format pair as "1"/"0", both texts, and the
        // list snapshot. The output pair Option1/Option2 is only written after a click.
        QCOMPARE(f.StoredKeys(), QStringList({"Option3", "Option4", "Snapshot", "Text1", "Text2"}));
        QCOMPARE(f.Stored("Option3"), QStringLiteral("1"));
        QCOMPARE(f.Stored("Option4"), QStringLiteral("0"));
        QCOMPARE(f.Stored("Text1"), Desktop());
        QCOMPARE(f.Stored("Text2"), DefaultFormat);
        // No sample folder: the list is recorded empty, twice.
        QCOMPARE(f.store->WritesOf("Snapshot"), QStringList({"", ""}));
        // A clean start shows no box and opens no page.
        QCOMPARE(f.dialogs->History().size(), 0);
        QCOMPARE(f.opened, QList<QUrl>());
    }

    void restoresStoredValues_data()
    {
        QTest::addColumn<Settings>("stored");
        // The digits of the checked option buttons in order; for example, "13" means Option1 and
        // Option3.
        QTest::addColumn<QString>("selected"); // the option buttons selected afterwards
        QTest::addColumn<QString>("text1"); // "{desktop}": the desktop folder of the test's home
        QTest::addColumn<QStringList>("reports");

        const QString stamp = QStringLiteral("photo YYYY");
        // Stored values are read as truth values: "1", "-1" and "True" check a button, while "0"
        // and "False" do not.
        QTest::newRow("Option1 '1'") << Settings{{"Option1", "1"}, {"Option2", "0"}} << "13" << "{desktop}"
                                     << QStringList();
        QTest::newRow("Option1 '-1'") << Settings{{"Option1", "-1"}, {"Option2", "0"}} << "13" << "{desktop}"
                                      << QStringList();
        QTest::newRow("Option2 'True'") << Settings{{"Option1", "False"}, {"Option2", "True"}} << "23" << "{desktop}"
                                        << QStringList();
        // A run needs a place for its results: a pair that selects neither starts with the first.
        QTest::newRow("neither output option")
            << Settings{{"Option1", "False"}, {"Option2", "False"}} << "13" << "{desktop}" << QStringList();
        // Both format options stored true leave only Option4 checked, as the row's "14" shows.
        QTest::newRow("both formats 'True'")
            << Settings{{"Option3", "True"}, {"Option4", "True"}} << "14" << "{desktop}" << QStringList();
        // A name needs a format: a pair that selects neither starts with the standard one.
        QTest::newRow("neither format '0'")
            << Settings{{"Option3", "0"}, {"Option4", "0"}} << "13" << "{desktop}" << QStringList();
        QTest::newRow("neither format 'False'")
            << Settings{{"Option3", "False"}, {"Option4", "False"}} << "13" << "{desktop}" << QStringList();
        QTest::newRow("a word for Option3") << Settings{{"Option3", "Yes"}, {"Text1", "/photos/"}} << "13"
                                            << "/photos/" << QStringList{Report("Type mismatch", "Form_Load", 136)};
        QTest::newRow("an empty Option1")
            << Settings{{"Option1", ""}} << "13" << "{desktop}" << QStringList{Report("Type mismatch", "Form_Load", 132)};
        // An empty stored Text1 is kept empty. The desktop default is used only when the key is
        // missing.
        QTest::newRow("an empty Text1") << Settings{{"Text1", ""}} << "13"
                                        << "" << QStringList();
    }

    void restoresStoredValues()
    {
        QFETCH(Settings, stored);
        QFETCH(QString, selected);
        QFETCH(QString, text1);
        QFETCH(QStringList, reports);
        // The desktop folder is known only at run time, so the placeholder is filled in here.
        text1.replace(QStringLiteral("{desktop}"), Desktop());
        // Values are preset in the store before Open because the window reads them while it
        // starts.
        for (const auto &[key, value] : stored)
            f.Preset(key, value);
        f.Open();
        QString shown;
        for (const char *name : {"Option1", "Option2", "Option3", "Option4"})
            if (f.Option(name)->isChecked())
                shown += QLatin1Char(name[6]);
        QCOMPARE(shown, selected);
        QCOMPARE(f.Text("Text1")->text(), text1);
        QCOMPARE(f.Text("Text2")->text(), DefaultFormat); // the steps after a failure still ran
        QCOMPARE(f.dialogs->MessageTexts(), reports);
        for (const auto &shownBox : f.dialogs->History())
            QCOMPARE(shownBox.title, QStringLiteral("Application Error"));
        // The pairs' handlers wrote each pair back as the window shows it.
        if (f.Stored("Option1") == QLatin1String("False") || f.Stored("Option2") == QLatin1String("False")) {
            // When either output key held "False", both are rewritten as words matching the
            // checked button. For example, False/False with "13" ends as True/False.
            QCOMPARE(f.Stored("Option1"),
                     selected.contains(QLatin1Char('1')) ? QStringLiteral("True") : QStringLiteral("False"));
            QCOMPARE(f.Stored("Option2"),
                     selected.contains(QLatin1Char('2')) ? QStringLiteral("True") : QStringLiteral("False"));
        }
        // The format pair always ends as the digits "1"/"0", whatever spelling was stored, and
        // Option4's state decides which key holds "1".
        if (selected.contains(QLatin1Char('4'))) {
            QCOMPARE(f.Stored("Option3"), QStringLiteral("0"));
            QCOMPARE(f.Stored("Option4"), QStringLiteral("1"));
        } else {
            QCOMPARE(f.Stored("Option3"), QStringLiteral("1"));
            QCOMPARE(f.Stored("Option4"), QStringLiteral("0"));
        }
    }

    void legendLabelsAreWhite_data()
    {
        QTest::addColumn<bool>("skin");
        // Each row opens the window either without or with the style-sheet resource x/o.cjs in the
        // program folder.
        QTest::newRow("without x/o.cjs") << false;
        QTest::newRow("with x/o.cjs") << true;
    }

    void legendLabelsAreWhite()
    {
        QFETCH(bool, skin);
        if (skin)
            QVERIFY(f.AddResource(QStringLiteral("x/o.cjs")));
        Form1 &form = f.Open();
        // The sheet applies exactly when the file exists, to the window's
        // controls and not to its dialogs.
        QCOMPARE(f.Child<QWidget>("Form1Frame")->styleSheet().isEmpty(), !skin);
        QVERIFY(form.styleSheet().isEmpty());
        for (int i = 1; i <= 6; ++i) {
            auto *label = form.findChild<QLabel *>(QStringLiteral("Label%1").arg(i));
            // Each legend is grabbed alone, and the pixel near the right end of its top row must
            // be white, with or without the sheet.
            const QImage image = label->grab().toImage();
            QCOMPARE(image.pixelColor(image.width() - 2, 1), QColor(Qt::white));
            // The skin keeps the legends' own font.
            QVERIFY(label->font().bold());
            QCOMPARE(label->font().family(), QStringLiteral("Arial"));
        }
    }

    // Before the skin's sheet applies, the window, its option buttons and
    // its group boxes take the system's button-face colour. A sheet that
    // gives them no colour of its own shows it.
    void skinColoursTheWindow_data()
    {
        QTest::addColumn<bool>("skin");
        QTest::newRow("without x/o.cjs") << false;
        QTest::newRow("with a sheet that sets no background") << true;
    }

    void skinColoursTheWindow()
    {
        QFETCH(bool, skin);
        // The application palette is swapped for one with an unusual button colour, so the button
        // colour can be told apart from the window colour. The scope guard restores the original
        // even when a check fails and returns early.
        const QPalette original = QApplication::palette();
        QPalette palette = original;
        const QColor buttonFace(200, 170, 140);
        palette.setColor(QPalette::Button, buttonFace);
        QApplication::setPalette(palette);
        const auto restore = qScopeGuard([&] { QApplication::setPalette(original); });
        if (skin) {
            // The written sheet styles only line edits, so it gives the window, option buttons and
            // group boxes no colour of their own.
            QVERIFY(QDir().mkpath(f.programFolder + QStringLiteral("/x")));
            QFile sheet(f.programFolder + QStringLiteral("/x/o.cjs"));
            QVERIFY(sheet.open(QIODevice::WriteOnly));
            sheet.write("QLineEdit { color: black; }\n");
        }
        Form1 &form = f.Open();
        const QImage image = form.grab().toImage();
        // at() reads the grabbed window image at a widget's point after mapping it into window
        // coordinates.
        auto at = [&](QWidget *w, QPoint p) { return image.pixelColor(w->mapTo(&form, p)); };
        // The style may shade a group box's inside a little.
        auto near = [&](const QColor &c) {
            return qAbs(c.red() - buttonFace.red()) <= 4 && qAbs(c.green() - buttonFace.green()) <= 4
                   && qAbs(c.blue() - buttonFace.blue()) <= 4;
        };
        QRadioButton *option1 = f.Option("Option1");
        auto *frame2 = f.Child<QGroupBox>("Frame2");
        // The samples sit in margins away from text and borders: the window's top left, near
        // Option1's right end, and just inside Frame2's bottom right.
        const QColor window = at(&form, QPoint(3, 3));
        const QColor option = at(option1, QPoint(option1->width() - 2, 1));
        const QColor frame = at(frame2, QPoint(frame2->width() - 8, frame2->height() - 6));
        // Without the sheet the window keeps the palette's window colour. With it, the window
        // shows the button colour exactly.
        QCOMPARE(window, skin ? buttonFace : palette.color(QPalette::Window));
        QCOMPARE(option == buttonFace, skin);
        // The group box is checked only for closeness, within 4 per channel, because of the
        // style's shading.
        QCOMPARE(near(frame), skin);
        // Push buttons keep their own; the legends are white either way.
        QVERIFY(!f.Button("PushButton1")->autoFillBackground());
        auto *label1 = f.Child<QLabel>("Label1");
        QCOMPARE(at(label1, QPoint(label1->width() - 2, 1)), QColor(Qt::white));
    }

    void opensTheHomePageOnceInAHundred_data()
    {
        // The rows pin the boundaries. 0.06 and 0.0699 both count as 7 and open the page, while
        // 0.05 (6) and 0.07 (8) do not, so only draws from 0.06 up to just under 0.07 open it.
        QTest::addColumn<double>("draw");
        QTest::addColumn<bool>("opens");
        QTest::newRow("0.06 is 7") << 0.06 << true;
        QTest::newRow("0.0699 is 7") << 0.0699 << true;
        QTest::newRow("0.05 is 6") << 0.05 << false;
        QTest::newRow("0.07 is 8") << 0.07 << false;
    }

    void opensTheHomePageOnceInAHundred()
    {
        QFETCH(double, draw);
        QFETCH(bool, opens);
        // The fixture hands the window this value as its draw, so whether the page opens is fixed
        // for each row.
        f.draw = draw;
        f.Open();
        // When the page opens, HomePageAddress is the only address recorded, and it is recorded
        // once.
        QCOMPARE(f.opened, opens ? QList<QUrl>{QUrl(QString::fromLatin1(HomePageAddress))} : QList<QUrl>());
    }

    void optionsWriteTheirPair()
    {
        f.Open();
        // The output pair is stored from the first click on either button, the selected one too.
        QTest::mouseClick(f.Option("Option1"), Qt::LeftButton);
        QCOMPARE(f.Stored("Option1"), QStringLiteral("True"));
        QCOMPARE(f.Stored("Option2"), QStringLiteral("False"));
        // The recorded writes are cleared so the count below covers this one click.
        f.store->writes.clear();
        QTest::mouseClick(f.Option("Option2"), Qt::LeftButton);
        QCOMPARE(f.store->writes.size(), 2); // one write per key
        QCOMPARE(f.Stored("Option1"), QStringLiteral("False"));
        QCOMPARE(f.Stored("Option2"), QStringLiteral("True"));
        QVERIFY(!f.Option("Option1")->isChecked());
        // The format pair is stored as digits, unlike the output pair's words.
        QTest::mouseClick(f.Option("Option4"), Qt::LeftButton);
        QCOMPARE(f.Stored("Option3"), QStringLiteral("0"));
        QCOMPARE(f.Stored("Option4"), QStringLiteral("1"));
        // The keyboard selects too.
        f.Option("Option2")->setFocus();
        // Up from Option2 moves the check to Option1 within the same group and stores the pair as
        // a click does.
        QTest::keyClick(f.Option("Option2"), Qt::Key_Up);
        QVERIFY(f.Option("Option1")->isChecked());
        QCOMPARE(f.Stored("Option1"), QStringLiteral("True"));
        QCOMPARE(f.Stored("Option2"), QStringLiteral("False"));

        // Still set at the next start.
        f.form.reset();
        f.Open();
        QVERIFY(f.Option("Option1")->isChecked() && f.Option("Option4")->isChecked());
        QVERIFY(!f.Option("Option2")->isChecked() && !f.Option("Option3")->isChecked());
    }

    void textsWriteEveryKeystroke()
    {
        f.Open();
        QLineEdit *text2 = f.Text("Text2");
        // The field is cleared before the writes are dropped, so the list holds exactly one write
        // per typed key.
        text2->clear();
        f.store->writes.clear();
        QTest::keyClicks(text2, QStringLiteral("a(Y"));
        QCOMPARE(f.store->WritesOf("Text2"), QStringList({"a", "a(", "a(Y"}));
        // Any text is taken, placeholders or not.
        QCOMPARE(f.Stored("Text2"), QStringLiteral("a(Y"));

        QLineEdit *text1 = f.Text("Text1");
        text1->selectAll();
        QTest::keyClick(text1, Qt::Key_Delete);
        // Deleting all of Text1 stores an empty string, and the next start keeps it rather than
        // using the desktop.
        QCOMPARE(f.Stored("Text1"), QString());
        f.form.reset();
        f.Open();
        QCOMPARE(f.Text("Text1")->text(), QString()); // the key is there: no desktop default
        QCOMPARE(f.Text("Text2")->text(), QStringLiteral("a(Y"));
    }

    void resetKeepsTheFormatOption()
    {
        f.Open();
        f.Text("Text2")->setText(QStringLiteral("x YYYY"));
        QVERIFY(f.Option("Option3")->isChecked());
        // PushButton3 puts the standard format back in both the field and the store, and leaves
        // the format option and its stored "1" alone.
        QTest::mouseClick(f.Button("PushButton3"), Qt::LeftButton);
        QCOMPARE(f.Text("Text2")->text(), DefaultFormat);
        QCOMPARE(f.Stored("Text2"), DefaultFormat);
        QVERIFY(f.Option("Option3")->isChecked());
        QCOMPARE(f.Stored("Option3"), QStringLiteral("1"));
    }

    void clickingIntoText1SelectsItAll()
    {
        f.Open();
        // Text2 is clicked first to show that a plain click there selects nothing. Only Text1
        // selects its whole text on a click.
        QTest::mouseClick(f.Text("Text2"), Qt::LeftButton, {}, QPoint(20, 10));
        QVERIFY(f.Text("Text2")->hasFocus());
        QCOMPARE(f.Text("Text2")->selectedText(), QString());
        QTest::mouseClick(f.Text("Text1"), Qt::LeftButton, {}, QPoint(20, 10));
        QVERIFY(f.Text("Text1")->hasFocus());
        // The selection is polled for, since it may be applied after the click has been handled.
        QTRY_COMPARE(f.Text("Text1")->selectedText(), Desktop());
        // Typing then replaces the whole selected text.
        QTest::keyClicks(f.Text("Text1"), QStringLiteral("/out"));
        QCOMPARE(f.Text("Text1")->text(), QStringLiteral("/out"));
    }

    void helpTextIsExact()
    {
        f.Open();
        QTest::mouseClick(f.Button("PushButton5"), Qt::LeftButton);
        // The mixed "\r\n" and "\r\r" breaks are part of the exact text.
        QCOMPARE(f.dialogs->MessageTexts(),
                 QStringList{"Custom format will allow you to put the time and date stamp in any format that you "
                             "want.\r\n\r\nIf you want images to have a prefix\r\n\r\n(such as photo "
                             "2005-04-26-16_50_11.jpg)\r\n\r\nyou can set this text to\r\rphoto "
                             "(YYYY)-(MM)-(DD)-(HH)_(NN)_(SS)"});
        const auto box = f.dialogs->History().first();
        QCOMPARE(box.title, QStringLiteral("Ferrowyn"));
        // The help box has the program's name as its title, no icon and only an OK button.
        QCOMPARE(box.icon, Platform::Icon::None);
        QCOMPARE(box.buttons, Platform::Buttons::Ok);
    }

    void outputFolderPicker_data()
    {
        QTest::addColumn<QString>("picked"); // "" cancels; "{dir}" is a real temporary folder
        QTest::addColumn<QString>("text1");
        QTest::addColumn<QString>("lastFolderDot");
        // The root keeps its single slash. Any other folder gets a slash added in Text1 but is
        // stored as LastFolderDot without one, and a cancel changes neither.
        QTest::newRow("root") << "/"
                              << "/"
                              << "/";
        QTest::newRow("a folder") << "{dir}"
                                  << "{dir}/"
                                  << "{dir}";
        QTest::newRow("cancel") << ""
                                << "/before/"
                                << "/start";
    }

    void outputFolderPicker()
    {
        QFETCH(QString, picked);
        QFETCH(QString, text1);
        QFETCH(QString, lastFolderDot);
        const QString dir = f.dir->path();
        // "{dir}" is replaced in all three columns with the fixture's temporary folder.
        for (QString *s : {&picked, &text1, &lastFolderDot})
            s->replace(QStringLiteral("{dir}"), dir);
        // LastFolderDot decides where the picker starts, whatever Text1 holds.
        f.Preset(QStringLiteral("LastFolderDot"), QStringLiteral("/start"));
        f.Preset(QStringLiteral("Text1"), QStringLiteral("/before/"));
        f.Open();
        // Typing does not move the picker's start.
        QTest::keyClicks(f.Text("Text1"), QStringLiteral("x"));
        // Text1 is put back so the cancel row can expect "/before/" unchanged.
        f.Text("Text1")->setText(QStringLiteral("/before/"));
        f.store->writes.clear();
        // The queued answer is what the picker returns, and an empty one acts as a cancel.
        f.dialogs->QueueFolder(picked);
        QTest::mouseClick(f.Button("PushButton12"), Qt::LeftButton);
        // The picker starts at the stored "/start" once, even though Text1 was typed into.
        QCOMPARE(f.dialogs->folderStarts, QStringList{"/start"});
        QCOMPARE(f.dialogs->History().last().title, QStringLiteral("Please select folder:"));
        QCOMPARE(f.Text("Text1")->text(), text1);
        QCOMPARE(f.Stored("Text1"), text1);
        QCOMPARE(f.Stored("LastFolderDot"), lastFolderDot);
        // A cancel writes nothing to the store at all.
        if (picked.isEmpty())
            QCOMPARE(f.store->writes.size(), 0);
    }

    void pointers()
    {
        // With HAND-M.CUR in the program folder, the hand over buttons is that file's image, which
        // reports as a bitmap cursor.
        QVERIFY(f.AddResource(QStringLiteral("HAND-M.CUR")));
        Form1 &form = f.Open();
        QCOMPARE(f.Pointer(), Qt::ArrowCursor);
        QTest::mouseMove(f.Button("PushButton7"), QPoint(10, 10));
        QCOMPARE(f.Pointer(), Qt::BitmapCursor); // the hand from HAND-M.CUR
        QTest::mouseMove(f.Child<QGroupBox>("Frame3"), QPoint(2, 2));
        QCOMPARE(f.Pointer(), Qt::ArrowCursor);
        QTest::mouseMove(f.Button("PushButton12"), QPoint(5, 5));
        QCOMPARE(f.Pointer(), Qt::BitmapCursor);
        QTest::mouseMove(f.Child<QGroupBox>("Frame1"), QPoint(3, 3));
        QCOMPARE(f.Pointer(), Qt::ArrowCursor);
        // The hand shown over a button is dropped again when the pointer goes into the list or
        // onto the window's bare area.
        QTest::mouseMove(f.Button("PushButton1"), QPoint(5, 5));
        QTest::mouseMove(f.List()->viewport(), QPoint(5, 5));
        QCOMPARE(f.Pointer(), Qt::ArrowCursor);
        QTest::mouseMove(f.Button("PushButton1"), QPoint(5, 5));
        QTest::mouseMove(&form, QPoint(2, 260));
        QCOMPARE(f.Pointer(), Qt::ArrowCursor);

        // The hourglass, once shown, stays over everything until its work resets it.
        form.SetBusy(true);
        // Once busy, the window keeps the wait cursor over buttons, group boxes and the list
        // alike, until SetBusy(false) brings the arrow back.
        QVERIFY(form.IsBusy());
        QTest::mouseMove(f.Button("PushButton2"), QPoint(5, 5));
        QTest::mouseMove(f.Child<QGroupBox>("Frame3"), QPoint(2, 2));
        QTest::mouseMove(f.List()->viewport(), QPoint(5, 5));
        QTest::mouseMove(f.Child<QGroupBox>("Frame2"), QPoint(2, 2));
        QCOMPARE(f.Pointer(), Qt::WaitCursor);
        form.SetBusy(false);
        QCOMPARE(f.Pointer(), Qt::ArrowCursor);
    }

    void handWithoutCursorFile()
    {
        f.Open();
        // Without the cursor file, the buttons fall back to the system's pointing hand.
        QTest::mouseMove(f.Button("PushButton4"), QPoint(10, 10));
        QCOMPARE(f.Pointer(), Qt::PointingHandCursor);
    }

    // A cursor file that is there but cannot be read is reported where it is
    // loaded; a missing one is passed over. Either way the buttons show a hand.
    void handPointerFile_data()
    {
        QTest::addColumn<QString>("file"); // "missing", "real", "garbage", "folder", "empty"
        QTest::addColumn<QStringList>("reports");
        QTest::newRow("missing") << "missing" << QStringList();
        QTest::newRow("the real one") << "real" << QStringList();
        QTest::newRow("garbage") << "garbage" << QStringList{Report("Invalid picture", "Form_Load", 104)};
        QTest::newRow("empty") << "empty" << QStringList{Report("Invalid picture", "Form_Load", 104)};
        QTest::newRow("a folder") << "folder" << QStringList{Report("Path/File access error", "Form_Load", 104)};
    }

    void handPointerFile()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, reports);
        const QString path = f.programFolder + QStringLiteral("/HAND-M.CUR");
        // Each row prepares the program folder's HAND-M.CUR differently: the real resource, a
        // folder with that name, a file of bytes that are not a cursor, or a file that is only
        // created.
        if (file == QLatin1String("real"))
            QVERIFY(f.AddResource(QStringLiteral("HAND-M.CUR")));
        else if (file == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(path));
        else if (file != QLatin1String("missing")) {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            if (file == QLatin1String("garbage"))
                out.write(QByteArray("\0\0\2\0\1\0", 6) + QByteArray("not a cursor at all") + QByteArray(200, '\x7f'));
        }
        Form1 &form = f.Open();
        QCOMPARE(f.dialogs->MessageTexts(), reports);
        for (const auto &box : f.dialogs->History())
            QCOMPARE(box.title, QStringLiteral("Application Error"));
        QTest::mouseMove(&form, QPoint(2, 260));
        QCOMPARE(f.Pointer(), Qt::ArrowCursor);
        // Start-up went on after the report.
        QCOMPARE(f.List()->headerItem()->text(0), QStringLiteral("JPG File(s)"));
        QCOMPARE(f.Text("Text2")->text(), DefaultFormat);
        QTest::mouseMove(f.Button("PushButton4"), QPoint(10, 10));
        // Only the real file gives the bitmap hand, and every failure falls back to the system
        // hand.
        QCOMPARE(f.Pointer(), file == QLatin1String("real") ? Qt::BitmapCursor : Qt::PointingHandCursor);
    }

    // The column header is part of the list: files dropped on it are listed.
    void dropOnTheHeader_data()
    {
        QTest::addColumn<bool>("onHeader");
        QTest::newRow("on the items") << false;
        QTest::newRow("on the column header") << true;
    }

    void dropOnTheHeader()
    {
        QFETCH(bool, onHeader);
        Form1 &form = f.Open();
        QHeaderView *header = f.List()->header();
        // The header must be shown with a height, or a point on it could not be hit.
        QVERIFY(header->isVisible() && header->height() > 0);
        // The point is given in window coordinates because DropAt starts from the window. On the
        // header it is 40 across at half the height; otherwise it is inside the item area.
        const QPoint pos = onHeader ? header->mapTo(&form, QPoint(40, header->height() / 2))
                                    : f.List()->viewport()->mapTo(&form, QPoint(40, 30));
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(QStringLiteral("/photos/a.jpg")),
                       QUrl::fromLocalFile(QStringLiteral("/photos/notes.txt"))});
        QVERIFY(DropAt(&form, pos, &files));
        // Every dropped file is listed in drop order, including one that is not a JPEG.
        QCOMPARE(f.Items(), QStringList({"/photos/a.jpg", "/photos/notes.txt"}));
        // Text is refused there as well.
        QMimeData text;
        text.setText(QStringLiteral("/photos/b.jpg"));
        // A plain-text drop is refused and leaves the list as it was.
        QVERIFY(!DropAt(&form, pos, &text));
        QCOMPARE(f.Items(), QStringList({"/photos/a.jpg", "/photos/notes.txt"}));
    }

    // What the two add buttons hand to the file picker and the extension box.
    void addButtonsAskAsLaidDown()
    {
        f.Open();
        QTest::mouseClick(f.Button("PushButton1"), Qt::LeftButton);
        QTest::mouseClick(f.Button("PushButton4"), Qt::LeftButton);
        // No answers are queued, so both dialogs come back cancelled and the history holds just
        // the two requests.
        const auto &shown = f.dialogs->History();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0].kind, QStringLiteral("files"));
        QCOMPARE(shown[0].title, QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"));
        // The filter matches both extension spellings in any letter case through bracket classes,
        // and must equal FileListing::JpegFilter().
        QCOMPARE(shown[0].text, QStringLiteral("JPG/JPEG (*.[jJ][pP][gG] *.[jJ][pP][eE][gG])"));
        QCOMPARE(shown[0].text, FileListing::JpegFilter());
        QCOMPARE(shown[1].kind, QStringLiteral("input"));
        QCOMPARE(shown[1].title, QStringLiteral("Ferrowyn"));
        QCOMPARE(shown[1].text, QStringLiteral("Enter file extension to load:\r\r(* for all files, txt for all txt "
                                               "files, doc for all doc files, etc.)"));
        QCOMPARE(shown[1].defaultText, QStringLiteral("jpg"));
        QCOMPARE(f.Items(), QStringList()); // both cancelled
    }

    void startAfterClearList()
    {
        f.Open();
        f.form->FileList().Add(QStringLiteral("/photos/a.jpg"));
        f.form->FileList().Add(QStringLiteral("/photos/b.jpg"));
        // PushButton6 empties the list. Starting with an empty list then shows one box, leaves the
        // window idle and records no run in the journal.
        QTest::mouseClick(f.Button("PushButton6"), Qt::LeftButton);
        QCOMPARE(f.Items(), QStringList());
        QTest::mouseClick(f.Button("PushButton2"), Qt::LeftButton);
        QCOMPARE(f.dialogs->MessageTexts(), QStringList{"No files added."});
        QCOMPARE(f.dialogs->History().first().title, QStringLiteral("Ferrowyn"));
        QVERIFY(!f.form->IsBusy());
        QCOMPARE(Rename::ListRuns(f.dir->filePath(QStringLiteral("journal"))).size(), 0);
    }

    // A click on "Start Renaming" while a run goes is ignored; a second run
    // after it copies again, under the next free names.
    void startTwice()
    {
        // The run calls the real ExifTool, so the test fails outright when it is not installed.
        QVERIFY2(!TestSupport::RealExifTool().isEmpty(), "exiftool must be installed");
        QTemporaryDir photos;
        const QString out = photos.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        // Both photos carry the same date, so the second copy must take the next free name, ending
        // in "_1".
        QVERIFY(TestSupport::MakeDatedPhoto(photos.filePath(QStringLiteral("a.jpg")), "2019:06:15 14:03:22"));
        QVERIFY(TestSupport::MakeDatedPhoto(photos.filePath(QStringLiteral("b.jpg")), "2019:06:15 14:03:22"));
        // The per-file run asks ExifTool for each photo: it lasts long enough
        // for a second click while it goes.
        f.Preset("Engine", "PerFile");
        f.Open();
        f.Text("Text1")->setText(out);
        f.form->FileList().Add(photos.filePath(QStringLiteral("a.jpg")));
        f.form->FileList().Add(photos.filePath(QStringLiteral("b.jpg")));
        // The timer ticks every millisecond while the first click is being handled. The first tick
        // that finds the window busy clicks Start once more, and the counter stops any further
        // clicks.
        int clicksDuringRun = 0;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            if (f.form->IsBusy() && clicksDuringRun == 0) {
                ++clicksDuringRun;
                QTest::mouseClick(f.Button("PushButton2"), Qt::LeftButton);
            }
        });
        poll.start(1);
        // The click returns after the run has finished, so the timer is stopped right after.
        QTest::mouseClick(f.Button("PushButton2"), Qt::LeftButton);
        poll.stop();
        QCOMPARE(clicksDuringRun, 1);
        // Only two copies exist, so the click made during the run started nothing.
        QCOMPARE(TestSupport::Entries(out), QStringList({"2019-06-15-14_03_22.jpg", "2019-06-15-14_03_22_1.jpg"}));
        const QString done = "Done.\r\n\r\n0 renamed, 2 copied, 0 already named, 0 without a date, 0 failed, "
                             "0 not processed; output folder: "
                             + f.Text("Text1")->text() + ".\r\n\r\n" + QLatin1String(UndoDialog::ClosingLine);
        QCOMPARE(f.dialogs->MessageTexts(), QStringList{done});

        // A second run copies the same list again. Since the earlier names are taken, the suffixes
        // go on with _2 and _3, and each run shows the same message and records its own journal
        // entry, two in all.
        QTest::mouseClick(f.Button("PushButton2"), Qt::LeftButton);
        QCOMPARE(TestSupport::Entries(out), QStringList({"2019-06-15-14_03_22.jpg", "2019-06-15-14_03_22_1.jpg",
                                                         "2019-06-15-14_03_22_2.jpg", "2019-06-15-14_03_22_3.jpg"}));
        QCOMPARE(f.dialogs->MessageTexts(), QStringList({done, done}));
        // The list keeps its files after a run.
        QCOMPARE(f.Items(),
                 QStringList({photos.filePath(QStringLiteral("a.jpg")), photos.filePath(QStringLiteral("b.jpg"))}));
        QCOMPARE(Rename::ListRuns(f.dir->filePath(QStringLiteral("journal"))).size(), 2);
    }

    void hourglassKeptDuringAScan()
    {
        const QString tree = f.dir->filePath(QStringLiteral("tree"));
        // A folder two levels deep holding one empty .jpg file makes the scan go down through
        // subfolders.
        QVERIFY(QDir().mkpath(tree + QStringLiteral("/a/b")));
        QFile(tree + QStringLiteral("/a/b/x.jpg")).open(QIODevice::WriteOnly);
        Form1 &form = f.Open();
        // The extension box is answered with "jpg", and the folder picker with the tree.
        f.dialogs->QueueInput(QStringLiteral("jpg"));
        f.dialogs->QueueFolder(tree);
        QList<Qt::CursorShape> during;
        // The zero-delay timer fires while the scan is running, before the click below returns. It
        // moves over a button and a group box, and the pointer must stay the hourglass.
        QTimer::singleShot(0, &form, [&] {
            QTest::mouseMove(f.Button("PushButton1"), QPoint(5, 5));
            QTest::mouseMove(f.Child<QGroupBox>("Frame3"), QPoint(2, 2));
            during << f.Pointer();
        });
        QTest::mouseClick(f.Button("PushButton4"), Qt::LeftButton);
        QCOMPARE(during, QList<Qt::CursorShape>{Qt::WaitCursor});
        QCOMPARE(f.Items(), QStringList{tree + QStringLiteral("/a/b/x.jpg")});
        QCOMPARE(f.Pointer(), Qt::ArrowCursor);
        // The scanned folder is stored as LastFolder, apart from LastFolderDot, which the output
        // picker uses.
        QCOMPARE(f.Stored("LastFolder"), tree);
    }
};

// QTEST_MAIN builds a full application, unlike the command-line test, because the window needs
// widgets.
QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
