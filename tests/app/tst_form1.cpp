// The main window's start-up, options, texts and pointers.

#include "tst_form1_fixture.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTimer>

using TestSupport::FormFixture;

namespace {

// This is the pattern the window starts with and that PushButton3 restores. For a photo taken
// 2019:06:15 14:03:22 it yields 2019-06-15-14_03_22, as the run tests expect.
const QString DefaultFormat = QStringLiteral("(YYYY)-(MM)-(DD)-(HH)_(NN)_(SS)");

// This is the folder Text1 shows and stores when nothing was stored: the desktop path with a
// trailing slash.
QString Desktop()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + QLatin1Char('/');
}

// Builds an error box's text as the window shows it: the description, then the procedure and line
// it names, then a closing request. The \r\n and \r\r separators must match exactly because
// MessageTexts is compared whole.
QString Report(const QString &description, const QString &procedure, int line)
{
    return description + QStringLiteral("\r\nin Tolvane2021/08/31.Form1.%1 at line %2").arg(procedure).arg(line)
        + QStringLiteral("\r\rPlease email screenshot of this message to support@quenwick.example");
}

using Settings = QList<QPair<QString, QString>>;

} // namespace

// Tests preset stored values before calling Open, because the window reads them while it opens.
class TestForm1 : public QObject {
    Q_OBJECT

    FormFixture f;

private Q_SLOTS:
    void init() { f.Reset(); }

    void startsWithAnEmptyStore()
    {
        Form1 &form = f.Open();
        QCOMPARE(form.windowTitle(), QStringLiteral("Ferrowyn"));
        QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("Ferrowyn"));
        // The window size is fixed, and so is the start button's geometry. Text1's top-left,
        // mapped into window coordinates, must land at (56, 444).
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

        // A first start writes exactly these five keys. The output pair Option1 and Option2 is
        // absent, and it is only stored once one of its buttons is clicked.
        QCOMPARE(f.StoredKeys(), QStringList({"Option3", "Option4", "Snapshot", "Text1", "Text2"}));
        // The format pair is stored as 1 and 0, unlike the output pair's True and False.
        QCOMPARE(f.Stored("Option3"), QStringLiteral("1"));
        QCOMPARE(f.Stored("Option4"), QStringLiteral("0"));
        QCOMPARE(f.Stored("Text1"), Desktop());
        QCOMPARE(f.Stored("Text2"), DefaultFormat);
        // No sample folder: the list is recorded empty, twice.
        QCOMPARE(f.store->WritesOf("Snapshot"), QStringList({"", ""}));
        QCOMPARE(f.dialogs->History().size(), 0);
        QCOMPARE(f.opened, QList<QUrl>());
    }

    void restoresStoredValues_data()
    {
        QTest::addColumn<Settings>("stored");
        QTest::addColumn<QString>("selected"); // the option buttons selected afterwards
        QTest::addColumn<QString>("text1");
        QTest::addColumn<QStringList>("reports");

        const QString stamp = QStringLiteral("photo YYYY");
        // Both '1' and '-1' count as selected for Option1, and the next row shows 'True' selecting
        // Option2.
        QTest::newRow("Option1 '1'") << Settings{{"Option1", "1"}, {"Option2", "0"}} << "13" << Desktop()
                                     << QStringList();
        QTest::newRow("Option1 '-1'") << Settings{{"Option1", "-1"}, {"Option2", "0"}} << "13" << Desktop()
                                      << QStringList();
        QTest::newRow("Option2 'True'") << Settings{{"Option1", "False"}, {"Option2", "True"}} << "23" << Desktop()
                                        << QStringList();
        // When neither output option is stored as selected, both output buttons stay off and only
        // Option3 is checked.
        QTest::newRow("neither output option") << Settings{{"Option1", "False"}, {"Option2", "False"}} << "3"
                                               << Desktop() << QStringList();
        // When both format keys are True, Option4 ends up checked rather than Option3.
        QTest::newRow("both formats 'True'") << Settings{{"Option3", "True"}, {"Option4", "True"}} << "14"
                                             << Desktop() << QStringList();
        // A name needs a format: a pair that selects neither starts with the standard one.
        QTest::newRow("neither format '0'") << Settings{{"Option3", "0"}, {"Option4", "0"}} << "13" << Desktop()
                                            << QStringList();
        QTest::newRow("neither format 'False'") << Settings{{"Option3", "False"}, {"Option4", "False"}} << "13"
                                                << Desktop() << QStringList();
        // A word that is neither a number nor True/False gives a Type mismatch report from
        // Form_Load. The stored Text1 is still loaded after it.
        QTest::newRow("a word for Option3") << Settings{{"Option3", "Yes"}, {"Text1", "/photos/"}} << "13"
                                            << "/photos/"
                                            << QStringList{Report("Type mismatch", "Form_Load", 136)};
        // An empty Option1 fails the same way, with its own reported line. The defaults stay
        // selected.
        QTest::newRow("an empty Option1") << Settings{{"Option1", ""}} << "13" << Desktop()
                                          << QStringList{Report("Type mismatch", "Form_Load", 132)};
        // An empty stored Text1 stays empty rather than being replaced by the desktop, and no
        // report is shown.
        QTest::newRow("an empty Text1") << Settings{{"Text1", ""}} << "13" << "" << QStringList();
    }

    void restoresStoredValues()
    {
        QFETCH(Settings, stored);
        QFETCH(QString, selected);
        QFETCH(QString, text1);
        QFETCH(QStringList, reports);
        // These writes go in before Open so that the window loads them.
        for (const auto &[key, value] : stored)
            f.Preset(key, value);
        f.Open();
        QString shown;
        // name[6] is the digit after "Option", so the checked buttons spell a string. For example,
        // Option1 and Option3 give "13".
        for (const char *name : {"Option1", "Option2", "Option3", "Option4"})
            if (f.Option(name)->isChecked())
                shown += QLatin1Char(name[6]);
        QCOMPARE(shown, selected);
        QCOMPARE(f.Text("Text1")->text(), text1);
        QCOMPARE(f.Text("Text2")->text(), DefaultFormat); // the steps after a failure still ran
        QCOMPARE(f.dialogs->MessageTexts(), reports);
        // Any box shown in this test must be an error box.
        for (const auto &shownBox : f.dialogs->History())
            QCOMPARE(shownBox.title, QStringLiteral("Application Error"));
        // The format pair's handler wrote the pair back as the window shows it.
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
        // The rows run without and with the resource x/o.cjs present.
        QTest::newRow("without x/o.cjs") << false;
        QTest::newRow("with x/o.cjs") << true;
    }

    void legendLabelsAreWhite()
    {
        QFETCH(bool, skin);
        if (skin)
            QVERIFY(f.AddResource(QStringLiteral("x/o.cjs")));
        Form1 &form = f.Open();
        QCOMPARE(form.styleSheet().isEmpty(), !skin); // the sheet applies exactly when the file exists
        for (int i = 1; i <= 6; ++i) {
            auto *label = form.findChild<QLabel *>(QStringLiteral("Label%1").arg(i));
            const QImage image = label->grab().toImage();
            // The pixel two columns in from the right edge, on the top row of the label's
            // rendering, must be white in both rows.
            QCOMPARE(image.pixelColor(image.width() - 2, 1), QColor(Qt::white));
            // The skin keeps the legends' own font.
            QVERIFY(label->font().bold());
            QCOMPARE(label->font().family(), QStringLiteral("Arial"));
        }
    }

    // Each row's name gives the whole number its draw maps to, which agrees with
    // floor(draw*100)+1. 0.06 and 0.0699 give 7 and open the page. 0.05 gives 6 and 0.07 gives 8,
    // and neither opens it.
    void opensTheHomePageOnceInAHundred_data()
    {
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
        f.draw = draw;
        f.Open();
        // A hit opens HomePageAddress exactly once, and a miss opens nothing.
        QCOMPARE(f.opened, opens ? QList<QUrl>{QUrl(QString::fromLatin1(HomePageAddress))} : QList<QUrl>());
    }

    void optionsWriteTheirPair()
    {
        f.Open();
        // The output pair is stored from the first click on either button, the selected one too.
        QTest::mouseClick(f.Option("Option1"), Qt::LeftButton);
        QCOMPARE(f.Stored("Option1"), QStringLiteral("True"));
        QCOMPARE(f.Stored("Option2"), QStringLiteral("False"));
        // The log is emptied so that the count below sees only the next click's writes.
        f.store->writes.clear();
        QTest::mouseClick(f.Option("Option2"), Qt::LeftButton);
        QCOMPARE(f.store->writes.size(), 2); // one write per key
        QCOMPARE(f.Stored("Option1"), QStringLiteral("False"));
        QCOMPARE(f.Stored("Option2"), QStringLiteral("True"));
        QVERIFY(!f.Option("Option1")->isChecked());
        QTest::mouseClick(f.Option("Option4"), Qt::LeftButton);
        QCOMPARE(f.Stored("Option3"), QStringLiteral("0"));
        QCOMPARE(f.Stored("Option4"), QStringLiteral("1"));
        // The keyboard selects too.
        f.Option("Option2")->setFocus();
        // Up arrow moves the selection in the exclusive pair from Option2 to Option1, and that
        // change is stored just like a click.
        QTest::keyClick(f.Option("Option2"), Qt::Key_Up);
        QVERIFY(f.Option("Option1")->isChecked());
        QCOMPARE(f.Stored("Option1"), QStringLiteral("True"));
        QCOMPARE(f.Stored("Option2"), QStringLiteral("False"));

        // Still set at the next start.
        f.form.reset();
        // Opening again after the reset reads back from the store, which shows that the last
        // selections were kept.
        f.Open();
        QVERIFY(f.Option("Option1")->isChecked() && f.Option("Option4")->isChecked());
        QVERIFY(!f.Option("Option2")->isChecked() && !f.Option("Option3")->isChecked());
    }

    void textsWriteEveryKeystroke()
    {
        f.Open();
        QLineEdit *text2 = f.Text("Text2");
        // Text2 is cleared before the log is emptied, so the clear's own write is not counted.
        text2->clear();
        f.store->writes.clear();
        QTest::keyClicks(text2, QStringLiteral("a(Y"));
        // Each keystroke stores the whole text so far, one write per key: a, then a(, then a(Y.
        QCOMPARE(f.store->WritesOf("Text2"), QStringList({"a", "a(", "a(Y"}));
        // Any text is taken, placeholders or not.
        QCOMPARE(f.Stored("Text2"), QStringLiteral("a(Y"));

        QLineEdit *text1 = f.Text("Text1");
        // Deleting all of Text1 stores an empty value rather than removing the key.
        text1->selectAll();
        QTest::keyClick(text1, Qt::Key_Delete);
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
        // PushButton3 puts the default pattern back into Text2 and the store, but leaves Option3
        // checked and stored as 1.
        QTest::mouseClick(f.Button("PushButton3"), Qt::LeftButton);
        QCOMPARE(f.Text("Text2")->text(), DefaultFormat);
        QCOMPARE(f.Stored("Text2"), DefaultFormat);
        QVERIFY(f.Option("Option3")->isChecked());
        QCOMPARE(f.Stored("Option3"), QStringLiteral("1"));
    }

    void clickingIntoText1SelectsItAll()
    {
        f.Open();
        // A click into Text2 only focuses it. The same click into Text1 also selects all of its
        // text, so typing replaces the desktop path instead of appending to it.
        QTest::mouseClick(f.Text("Text2"), Qt::LeftButton, {}, QPoint(20, 10));
        QVERIFY(f.Text("Text2")->hasFocus());
        QCOMPARE(f.Text("Text2")->selectedText(), QString());
        QTest::mouseClick(f.Text("Text1"), Qt::LeftButton, {}, QPoint(20, 10));
        QVERIFY(f.Text("Text1")->hasFocus());
        // QTRY_COMPARE polls, so a selection made later in the event loop still counts.
        QTRY_COMPARE(f.Text("Text1")->selectedText(), Desktop());
        QTest::keyClicks(f.Text("Text1"), QStringLiteral("/out"));
        QCOMPARE(f.Text("Text1")->text(), QStringLiteral("/out"));
    }

    void helpTextIsExact()
    {
        f.Open();
        QTest::mouseClick(f.Button("PushButton5"), Qt::LeftButton);
        // The help text is compared character for character, including the lone \r\r before the
        // example pattern.
        QCOMPARE(f.dialogs->MessageTexts(),
                 QStringList{"Custom format will allow you to put the time and date stamp in any format that you "
                             "want.\r\n\r\nIf you want images to have a prefix\r\n\r\n(such as photo "
                             "2005-04-26-16_50_11.jpg)\r\n\r\nyou can set this text to\r\rphoto "
                             "(YYYY)-(MM)-(DD)-(HH)_(NN)_(SS)"});
        const auto box = f.dialogs->History().first();
        QCOMPARE(box.title, QStringLiteral("Ferrowyn"));
        QCOMPARE(box.icon, Platform::Icon::None);
        QCOMPARE(box.buttons, Platform::Buttons::Ok);
    }

    void outputFolderPicker_data()
    {
        QTest::addColumn<QString>("picked"); // "" cancels; "{dir}" is a real temporary folder
        QTest::addColumn<QString>("text1");
        QTest::addColumn<QString>("lastFolderDot");
        // Picking the root keeps it as "/" with no doubled separator. Any other folder gains a
        // trailing "/" in Text1, while LastFolderDot stores it without one.
        QTest::newRow("root") << "/" << "/" << "/";
        QTest::newRow("a folder") << "{dir}" << "{dir}/" << "{dir}";
        // Cancelling leaves Text1 and LastFolderDot as they were preset.
        QTest::newRow("cancel") << "" << "/before/" << "/start";
    }

    void outputFolderPicker()
    {
        QFETCH(QString, picked);
        QFETCH(QString, text1);
        QFETCH(QString, lastFolderDot);
        const QString dir = f.dir->path();
        // The real temporary path replaces {dir} in all three expectations.
        for (QString *s : {&picked, &text1, &lastFolderDot})
            s->replace(QStringLiteral("{dir}"), dir);
        f.Preset(QStringLiteral("LastFolderDot"), QStringLiteral("/start"));
        f.Preset(QStringLiteral("Text1"), QStringLiteral("/before/"));
        f.Open();
        // Typing does not move the picker's start.
        QTest::keyClicks(f.Text("Text1"), QStringLiteral("x"));
        // Text1 is restored so that only the picker decides its final value.
        f.Text("Text1")->setText(QStringLiteral("/before/"));
        f.store->writes.clear();
        f.dialogs->QueueFolder(picked);
        QTest::mouseClick(f.Button("PushButton12"), Qt::LeftButton);
        // The picker opens at the stored LastFolderDot, not at what Text1 shows.
        QCOMPARE(f.dialogs->folderStarts, QStringList{"/start"});
        QCOMPARE(f.dialogs->History().last().title, QStringLiteral("Please select folder:"));
        QCOMPARE(f.Text("Text1")->text(), text1);
        QCOMPARE(f.Stored("Text1"), text1);
        QCOMPARE(f.Stored("LastFolderDot"), lastFolderDot);
        // A cancel must write nothing at all, not even the unchanged values.
        if (picked.isEmpty())
            QCOMPARE(f.store->writes.size(), 0);
    }

    void pointers()
    {
        // With HAND-M.CUR present, hovering a button shows a bitmap cursor, while frames, the list
        // and the bare window show the arrow.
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
        QTest::mouseMove(f.Button("PushButton1"), QPoint(5, 5));
        // Moving from a button onto the list must bring the arrow back rather than keep the hand.
        QTest::mouseMove(f.List()->viewport(), QPoint(5, 5));
        QCOMPARE(f.Pointer(), Qt::ArrowCursor);
        QTest::mouseMove(f.Button("PushButton1"), QPoint(5, 5));
        QTest::mouseMove(&form, QPoint(2, 260));
        QCOMPARE(f.Pointer(), Qt::ArrowCursor);

        // The hourglass, once shown, stays over everything until its work resets it.
        form.SetBusy(true);
        QVERIFY(form.IsBusy());
        QTest::mouseMove(f.Button("PushButton2"), QPoint(5, 5));
        QTest::mouseMove(f.Child<QGroupBox>("Frame3"), QPoint(2, 2));
        QTest::mouseMove(f.List()->viewport(), QPoint(5, 5));
        QTest::mouseMove(f.Child<QGroupBox>("Frame2"), QPoint(2, 2));
        // The hourglass is still shown after moves over a button, frames and the list.
        QCOMPARE(f.Pointer(), Qt::WaitCursor);
        // Clearing busy restores the arrow at once, without another mouse move.
        form.SetBusy(false);
        QCOMPARE(f.Pointer(), Qt::ArrowCursor);
    }

    void handWithoutCursorFile()
    {
        f.Open();
        QTest::mouseMove(f.Button("PushButton4"), QPoint(10, 10));
        // Without the cursor file, buttons fall back to Qt's standard pointing hand.
        QCOMPARE(f.Pointer(), Qt::PointingHandCursor);
    }

    void hourglassKeptDuringAScan()
    {
        const QString tree = f.dir->filePath(QStringLiteral("tree"));
        QVERIFY(QDir().mkpath(tree + QStringLiteral("/a/b")));
        // An empty x.jpg sits two levels down, and the scan must still find it.
        QFile(tree + QStringLiteral("/a/b/x.jpg")).open(QIODevice::WriteOnly);
        Form1 &form = f.Open();
        // The extension prompt is answered with jpg, and the folder picker with tree.
        f.dialogs->QueueInput(QStringLiteral("jpg"));
        f.dialogs->QueueFolder(tree);
        QList<Qt::CursorShape> during;
        // The zero-delay timer fires only when the event loop runs, which during the click means
        // inside the scan. The hover over a button and a frame must not replace the hourglass.
        QTimer::singleShot(0, &form, [&] {
            QTest::mouseMove(f.Button("PushButton1"), QPoint(5, 5));
            QTest::mouseMove(f.Child<QGroupBox>("Frame3"), QPoint(2, 2));
            during << f.Pointer();
        });
        QTest::mouseClick(f.Button("PushButton4"), Qt::LeftButton);
        QCOMPARE(during, QList<Qt::CursorShape>{Qt::WaitCursor});
        QCOMPARE(f.Items(), QStringList{tree + QStringLiteral("/a/b/x.jpg")});
        QCOMPARE(f.Pointer(), Qt::ArrowCursor);
        // The scanned folder is remembered under LastFolder.
        QCOMPARE(f.Stored("LastFolder"), tree);
    }
};

QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
