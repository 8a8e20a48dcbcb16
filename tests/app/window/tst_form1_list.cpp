// SPDX-License-Identifier: GPL-3.0-or-later
// The window's list: removal, drag reordering, drops, the add buttons and
// paths from the command line.

#include "app/CommandLinePaths.h"
#include "tst_form1_fixture.h"

#include "filelist/AddFiles.h"

#include <QMimeData>
#include <QScrollBar>

using TestSupport::FormFixture;

namespace {

// Builds the list text expected for the given photo numbers in that order, matching what Fill
// adds; for example Paths({1, 3}) gives "/photos/1.jpg" then "/photos/3.jpg".
QStringList Paths(std::initializer_list<int> numbers)
{
    QStringList paths;
    for (int n : numbers)
        paths << QStringLiteral("/photos/%1.jpg").arg(n);
    return paths;
}

// Creates or truncates an empty file so that scans and drops find a real path; it returns true
// only when the file could be opened for writing, and the file closes when the QFile goes out of
// scope.
bool Touch(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

} // namespace

// Drives each test through the mouse, keys, sent drag and drop events and queued dialog answers,
// then checks the list's rows, the messages shown and the stored settings.
class TestForm1List : public QObject {
    Q_OBJECT

    FormFixture f;

    // Clicks, drags and drops go to the viewport rather than the tree widget, because
    // visualItemRect gives item positions in viewport coordinates.
    QWidget *Viewport() const { return f.List()->viewport(); }
    // The index is 1-based to match SelectedIndex and Paths, so At(3) takes the rectangle of
    // topLevelItem(2).
    QPoint At(int index) const // centre of item `index` (1-based), in the viewport
    {
        return f.List()->visualItemRect(f.List()->topLevelItem(index - 1)).center();
    }
    // Adds "/photos/1.jpg" through "/photos/<count>.jpg" directly through the form's file list,
    // with no dialogs, and the list shows them even though none exist on disk.
    void Fill(int count)
    {
        for (int i = 1; i <= count; ++i)
            f.form->FileList().Add(QStringLiteral("/photos/%1.jpg").arg(i));
    }
    // The form's own 1-based index, which is why clicking At(3) is expected to give 3.
    int SelectedIndex() const { return f.form->FileList().SelectedIndex(); }
    // True only when the row's whole rectangle lies inside the viewport, so a partly shown row
    // counts as out of view.
    bool Visible(int index) const
    {
        return Viewport()->rect().contains(f.List()->visualItemRect(f.List()->topLevelItem(index - 1)));
    }

    // Sends a drag-enter or a drop at viewport point (20, 20) and returns the event so that the
    // caller can check whether it was accepted.
    QDropEvent *Drop(QEvent::Type type, QMimeData *data) const
    {
        // The static holder keeps the returned event alive after the function returns, and each
        // call frees the previous event when it replaces it.
        static QScopedPointer<QDropEvent> event;
        // Only QEvent::Drop builds a drop event; any other type is sent as a drag-enter.
        if (type == QEvent::Drop)
            event.reset(new QDropEvent(QPointF(20, 20), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier));
        else
            event.reset(new QDragEnterEvent(QPoint(20, 20), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier));
        // sendEvent delivers the event before it returns, so the accepted flag is already set when
        // the caller reads it.
        QCoreApplication::sendEvent(Viewport(), event.data());
        return event.data();
    }

private Q_SLOTS:
    void init()
    {
        f.Reset();
        f.Open();
    }

    // "after" is the list once the removal has acted on selected item 3. Backspace leaves all five
    // rows, so it is the only key that removes nothing, and Clear List empties the list.
    void removesTheSelectedItem_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("double-click") << "dblclick" << Paths({1, 2, 4, 5});
        QTest::newRow("Delete") << "Delete" << Paths({1, 2, 4, 5});
        QTest::newRow("Shift+Delete") << "Shift+Delete" << Paths({1, 2, 4, 5});
        QTest::newRow("Ctrl+Delete") << "Ctrl+Delete" << Paths({1, 2, 4, 5});
        QTest::newRow("Ctrl+Alt+Delete") << "Ctrl+Alt+Delete" << Paths({1, 2, 4, 5});
        QTest::newRow("Backspace") << "Backspace" << Paths({1, 2, 3, 4, 5});
        QTest::newRow("Clear List") << "clear" << QStringList();
    }

    // Each removal does nothing while the hourglass shows and acts again once it is gone.
    void removesTheSelectedItem()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, after);
        Fill(5);
        // Item 3 is clicked first so that every way of removing has a selection to act on.
        QTest::mouseClick(Viewport(), Qt::LeftButton, {}, At(3));
        QCOMPARE(SelectedIndex(), 3);
        // The same action runs twice, once while busy and once after, so it must not depend on
        // anything the first attempt changed.
        auto act = [&] {
            if (how == QLatin1String("dblclick")) {
                QTest::mouseDClick(Viewport(), Qt::LeftButton, {}, At(3));
            } else if (how == QLatin1String("clear")) {
                QTest::mouseClick(f.Button("PushButton6"), Qt::LeftButton);
            } else {
                const QKeySequence keys(how);
                // QKeySequence parses the row's text, for example "Ctrl+Alt+Delete", into a key
                // and modifiers for keyClick.
                QTest::keyClick(f.List(), keys[0].key(), keys[0].keyboardModifiers());
            }
        };
        // While the form is busy, the first attempt must leave all five items in place.
        f.form->SetBusy(true);
        act();
        QCOMPARE(f.Items(), Paths({1, 2, 3, 4, 5}));
        f.form->SetBusy(false);
        f.List()->setFocus();
        act();
        QCOMPARE(f.Items(), after);
    }

    void removalNeedsASelection()
    {
        // Delete and a double-click on an empty list must both leave it empty.
        QTest::keyClick(f.List(), Qt::Key_Delete); // empty list
        QTest::mouseDClick(Viewport(), Qt::LeftButton, {}, QPoint(30, 30));
        QCOMPARE(f.Items(), QStringList());
        Fill(2);
        // With items present but no current item and no selection, Delete still removes nothing.
        f.List()->setCurrentItem(nullptr);
        f.List()->clearSelection();
        QTest::keyClick(f.List(), Qt::Key_Delete);
        QCOMPARE(f.Items(), Paths({1, 2}));
    }

    void removingOneOfTwoEqualPathsKeepsTheOther()
    {
        // Add accepts the identical path twice, which the add buttons and drops do not do.
        f.form->FileList().Add(QStringLiteral("/a.jpg"));
        f.form->FileList().Add(QStringLiteral("/a.jpg"));
        // Double-clicking the second row leaves exactly one "/a.jpg", so removal works by row and
        // not by matching text.
        QTest::mouseDClick(Viewport(), Qt::LeftButton, {}, At(2));
        QCOMPARE(f.Items(), QStringList{"/a.jpg"});
    }

    void dragReorders()
    {
        Fill(5);
        // Pressing and moving before any item was clicked changes nothing.
        QTest::mousePress(Viewport(), Qt::LeftButton, {}, At(2));
        QTest::mouseMove(Viewport(), At(4));
        QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, At(4));
        QCOMPARE(f.Items(), Paths({1, 2, 3, 4, 5}));

        // A click selects item 2 first; only after that does a press and move drag it.
        QTest::mouseClick(Viewport(), Qt::LeftButton, {}, At(2));
        QTest::mousePress(Viewport(), Qt::LeftButton, {}, At(2));
        // Moving over row 3 and then row 4 swaps one step at a time: 2 swaps with 3, then with 4,
        // giving 1 3 4 2 5, and the selection follows the dragged path to row 4.
        QTest::mouseMove(Viewport(), At(3));
        QTest::mouseMove(Viewport(), At(4));
        QCOMPARE(f.Items(), Paths({1, 3, 4, 2, 5}));
        QCOMPARE(SelectedIndex(), 4);
        // Moving back up to row 3 swaps again, giving 1 3 2 4 5 with the selection on row 3.
        QTest::mouseMove(Viewport(), At(3));
        QCOMPARE(f.Items(), Paths({1, 3, 2, 4, 5}));
        QCOMPARE(SelectedIndex(), 3);
        // Below the last item there is nothing to exchange with.
        QTest::mouseMove(Viewport(), QPoint(30, Viewport()->height() - 3));
        QCOMPARE(f.Items(), Paths({1, 3, 2, 4, 5}));
        QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, QPoint(30, Viewport()->height() - 3));
        // Released: moving no longer drags.
        QTest::mouseMove(Viewport(), At(1));
        QCOMPARE(f.Items(), Paths({1, 3, 2, 4, 5}));
    }

    // A single move straight from row 2 to row 5 exchanges only those two paths, giving 1 5 3 4 2,
    // rather than shifting rows 3 and 4 up.
    void aFastPointerExchangesTwoPaths()
    {
        Fill(5);
        QTest::mouseClick(Viewport(), Qt::LeftButton, {}, At(2));
        QTest::mousePress(Viewport(), Qt::LeftButton, {}, At(2));
        QTest::mouseMove(Viewport(), At(5));
        QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, At(5));
        QCOMPARE(f.Items(), Paths({1, 5, 3, 4, 2}));
    }

    void theListsOwnPointerWhileDragging()
    {
        // The drag cursor file is copied beside the program; with it there, the viewport shows a
        // bitmap cursor as soon as an item is clicked, before any press.
        QVERIFY(f.AddResource(QStringLiteral("drag.ico")));
        Fill(3);
        QTest::mouseClick(Viewport(), Qt::LeftButton, {}, At(1));
        QCOMPARE(Viewport()->cursor().shape(), Qt::BitmapCursor); // drag.ico
        QTest::mousePress(Viewport(), Qt::LeftButton, {}, At(1));
        QTest::mouseMove(Viewport(), At(2));
        QCOMPARE(Viewport()->cursor().shape(), Qt::BitmapCursor);
        QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, At(2));
        // WA_SetCursor is clear only when the viewport has no cursor of its own set, so it falls
        // back to the default.
        QVERIFY(!Viewport()->testAttribute(Qt::WA_SetCursor)); // the arrow again
    }

    // Deleting the clicked item leaves no item to drag, so the later press on row 1 and the move
    // to row 3 do not reorder.
    void aRemovedDragItemCountsAsNone()
    {
        Fill(5);
        QTest::mouseClick(Viewport(), Qt::LeftButton, {}, At(2));
        QTest::keyClick(f.List(), Qt::Key_Delete);
        QCOMPARE(f.Items(), Paths({1, 3, 4, 5}));
        QTest::mousePress(Viewport(), Qt::LeftButton, {}, At(1));
        QTest::mouseMove(Viewport(), At(3));
        QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, At(3));
        QCOMPARE(f.Items(), Paths({1, 3, 4, 5}));
        // The same goes after "Clear List".
        QTest::mouseClick(Viewport(), Qt::LeftButton, {}, At(1));
        QTest::mouseClick(f.Button("PushButton6"), Qt::LeftButton);
        // After the list is cleared and refilled, a press and move without a new click still does
        // not drag.
        Fill(3);
        QTest::mousePress(Viewport(), Qt::LeftButton, {}, At(1));
        QTest::mouseMove(Viewport(), At(2));
        QCOMPARE(f.Items(), Paths({1, 2, 3}));
    }

    // screenY is the pointer height the form reads through the fixture's cursorPosition;
    // "scrolled" is -1 for one row up and 1 for one row down. By these rows, 300 moving up and 400
    // moving down scroll, while 305, 335 and 364 do not.
    void dragScrollsAtFixedScreenHeights_data()
    {
        QTest::addColumn<int>("screenY");
        QTest::addColumn<bool>("down");    // drag onto the last visible item, else onto the first
        QTest::addColumn<int>("scrolled"); // change of the first visible row
        QTest::newRow("300, moving up") << 300 << false << -1;
        QTest::newRow("305, moving up") << 305 << false << 0;
        QTest::newRow("335, moving up") << 335 << false << 0;
        QTest::newRow("335, moving down") << 335 << true << 0;
        QTest::newRow("364, moving down") << 364 << true << 0;
        QTest::newRow("400, moving down") << 400 << true << 1;
        QTest::newRow("300, moving down") << 300 << true << 0; // the item above is in view
    }

    void dragScrollsAtFixedScreenHeights()
    {
        QFETCH(int, screenY);
        QFETCH(bool, down);
        QFETCH(int, scrolled);
        // Forty rows are more than the viewport shows, so the scroll bar has room to move both
        // ways.
        Fill(40);
        QCoreApplication::processEvents(); // the list lays its items out
        QScrollBar *bar = f.List()->verticalScrollBar();
        bar->setValue(10); // item 11 at the top
        QCOMPARE(bar->value(), 10);
        // With scroll value 10, item 11 is the top row; last is found by walking down while rows
        // are still fully visible.
        const int first = 11;
        int last = first;
        while (Visible(last + 1))
            ++last;
        // At least four rows must show so that the drag starts on an inner row and ends on the top
        // or bottom visible row.
        QVERIFY(last > first + 2);
        const int from = down ? last - 1 : first + 1;
        const int to = down ? last : first;
        // The form takes the pointer height from this fixture value, not from the mouse events, so
        // it is set before the drag starts.
        f.screenPosition = QPoint(100, screenY);
        QTest::mouseClick(Viewport(), Qt::LeftButton, {}, At(from));
        QTest::mousePress(Viewport(), Qt::LeftButton, {}, At(from));
        QTest::mouseMove(Viewport(), At(to));
        // The selection must follow to the target row whether or not the list scrolled.
        QCOMPARE(SelectedIndex(), to);
        QCOMPARE(bar->value(), 10 + scrolled);
        // Scrolling up must bring the row above the target into view, and scrolling down the row
        // below it.
        if (scrolled < 0)
            QVERIFY(Visible(to - 1));
        if (scrolled > 0)
            QVERIFY(Visible(to + 1));
        QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, At(to));
    }

    void dropsLocalFiles()
    {
        QTemporaryDir dir;
        const QString notes = dir.filePath(QStringLiteral("notes.txt"));
        const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
        // A "~" name dropped by itself is kept, while "~b.jpg" inside a dropped folder is left out
        // of its tree, as the expected rows show.
        const QString tilde = dir.filePath(QStringLiteral("~tmp.jpg"));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("folder/sub")));
        for (const QString &path :
             {notes, photo, tilde, dir.filePath(QStringLiteral("folder/a.jpg")),
              dir.filePath(QStringLiteral("folder/~b.jpg")), dir.filePath(QStringLiteral("folder/sub/c.txt"))})
            QVERIFY(Touch(path));

        QMimeData data;
        // The photo's URL appears twice. The folder expands to every file in its tree, including
        // sub/c.txt, and not only to JPG files.
        data.setUrls({QUrl::fromLocalFile(notes), QUrl::fromLocalFile(photo), QUrl::fromLocalFile(tilde),
                      QUrl::fromLocalFile(dir.filePath(QStringLiteral("folder"))), QUrl::fromLocalFile(photo)});
        QVERIFY(Drop(QEvent::DragEnter, &data)->isAccepted());
        Drop(QEvent::Drop, &data);
        // The photo dropped a second time is listed once, and the user is told.
        QCOMPARE(f.Items(), QStringList({notes, photo, tilde, dir.filePath(QStringLiteral("folder/a.jpg")),
                                         dir.filePath(QStringLiteral("folder/sub/c.txt"))}));
        // A single message counts the one repeated path.
        QCOMPARE(f.dialogs->MessageTexts(), QStringList{FileListing::AlreadyListedMessage(1)});
    }

    // A dropped folder's tree, or one added with "Add All JPG File(s) In
    // Folder", leaves out the folder copies go into, however it is spelt, so
    // the next run does not take the last run's copies for photos; renaming
    // in place, nothing is left out.
    void scansLeaveOutTheOutputFolder_data()
    {
        // "copies" picks Option1, copying into the output folder; otherwise Option2, renaming in
        // place, as the other window tests also use them.
        QTest::addColumn<bool>("copies");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("dropped, copies into it") << true << true;
        QTest::newRow("dropped, renames in place") << false << true;
        QTest::newRow("added, copies into it") << true << false;
        QTest::newRow("added, renames in place") << false << false;
    }

    void scansLeaveOutTheOutputFolder()
    {
        QFETCH(bool, copies);
        QFETCH(bool, dropped);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("photos/out/2019")));
        for (const char *name : {"photos/a.jpg", "photos/out/a.jpg", "photos/out/2019/b.jpg"})
            QVERIFY(Touch(dir.filePath(QLatin1String(name))));
        QTest::mouseClick(f.Option(copies ? "Option1" : "Option2"), Qt::LeftButton);
        // The output folder is given as "photos/out/2019/../", so it matches photos/out only once
        // ".." and the trailing slash are resolved.
        f.Text("Text1")->setText(dir.filePath(QStringLiteral("photos/out/2019/../")));

        if (dropped) {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(dir.filePath(QStringLiteral("photos")))});
            QVERIFY(Drop(QEvent::DragEnter, &data)->isAccepted());
            Drop(QEvent::Drop, &data);
        } else {
            // The queued answers are "jpg" for the text prompt and the photos folder for the
            // folder picker.
            f.dialogs->QueueInput(QStringLiteral("jpg"));
            f.dialogs->QueueFolder(dir.filePath(QStringLiteral("photos")));
            QTest::mouseClick(f.Button("PushButton4"), Qt::LeftButton);
        }
        // When copying, only photos/a.jpg is listed; when renaming in place, the two files under
        // out follow it in this order.
        QStringList expected{dir.filePath(QStringLiteral("photos/a.jpg"))};
        if (!copies)
            expected << dir.filePath(QStringLiteral("photos/out/a.jpg"))
                     << dir.filePath(QStringLiteral("photos/out/2019/b.jpg"));
        QCOMPARE(f.Items(), expected);
    }

    void refusesWhatIsNotAFileList_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("text") << "text";
        QTest::newRow("web address") << "web";
    }

    void refusesWhatIsNotAFileList()
    {
        QFETCH(QString, kind);
        // Plain text that looks like a path and a web URL must both be refused at drag-enter, and
        // a drop sent anyway adds nothing.
        QMimeData data;
        if (kind == QLatin1String("text"))
            data.setText(QStringLiteral("/etc/passwd"));
        else
            data.setUrls({QUrl(QStringLiteral("https://example.org/a.jpg"))});
        QVERIFY(!Drop(QEvent::DragEnter, &data)->isAccepted());
        Drop(QEvent::Drop, &data);
        QCOMPARE(f.Items(), QStringList());
    }

    // A name that is not valid UTF-8 would be read as the name of a different
    // file (U+FFFD): it is left out, and the user is told.
    void neverActsOnAnUndecodableName()
    {
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path());
        const QByteArray badName = folder + "/\xff.jpg";
        // The folder holds a real file named with U+FFFD as well as the raw 0xff name, so reading
        // the bad name as text would point at this other file.
        QVERIFY(Touch(QFile::decodeName(folder) + QStringLiteral("/\uFFFD.jpg")));
        // The raw-byte file is created with fopen on the byte string, because a QString name would
        // first be turned into text.
        FILE *file = std::fopen(badName.constData(), "w");
        QVERIFY(file);
        std::fclose(file);
        // Unlink removes the raw-byte file on whatever path the test leaves by, including a failed
        // QVERIFY.
        struct Unlink {
            QByteArray name;
            ~Unlink() { std::remove(name.constData()); }
        } unlink{badName};
        const QString good = dir.filePath(QStringLiteral("good.jpg"));
        QVERIFY(Touch(good));
        QMimeData data;
        // The URL is built already percent-encoded so that the 0xff byte reaches the drop
        // unchanged.
        data.setUrls(
            {QUrl::fromEncoded("file://" + folder.toPercentEncoding("/") + "/%FF.jpg"), QUrl::fromLocalFile(good)});
        QVERIFY(Drop(QEvent::DragEnter, &data)->isAccepted());
        Drop(QEvent::Drop, &data);
        QCOMPARE(f.Items(), QStringList{good});
        QCOMPARE(f.dialogs->MessageTexts().size(), 1);
        // The single message starts with the count of names left out, here "1 ".
        QVERIFY(f.dialogs->MessageTexts().first().startsWith(QStringLiteral("1 ")));
    }

    void addButtonsWithScriptedAnswers()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("a/b")));
        for (const char *name : {"x.jpg", "y.JPG", "notes.txt", "a/b/z.jpg"})
            QVERIFY(Touch(dir.filePath(QLatin1String(name))));
        // This path is listed before any button is used, so both the picker and the scan add after
        // it.
        f.form->FileList().Add(QStringLiteral("/already.jpg"));

        f.dialogs->QueueFiles({dir.filePath(QStringLiteral("x.jpg")), dir.filePath(QStringLiteral("y.JPG"))});
        // PushButton1 opens the file picker, which returns the two queued files; the title it was
        // given is read back from the dialog history.
        QTest::mouseClick(f.Button("PushButton1"), Qt::LeftButton);
        QCOMPARE(f.dialogs->History().last().title, QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"));

        f.dialogs->QueueInput(QStringLiteral("jpg"));
        f.dialogs->QueueFolder(dir.path());
        QTest::mouseClick(f.Button("PushButton4"), Qt::LeftButton);
        // The scan finds x.jpg and y.JPG listed already: only z.jpg is added.
        QCOMPARE(f.Items(),
                 QStringList({"/already.jpg", dir.filePath(QStringLiteral("x.jpg")),
                              dir.filePath(QStringLiteral("y.JPG")), dir.filePath(QStringLiteral("a/b/z.jpg"))}));
        QCOMPARE(f.dialogs->MessageTexts(), QStringList{FileListing::AlreadyListedMessage(2)});
        // The folder picked for the scan is written to the settings file as LastFolder.
        QCOMPARE(f.Stored("LastFolder"), dir.path());

        // Cancelled, each adds nothing and stores nothing.
        f.store->writes.clear();
        // Nothing is queued for the picker, so it returns as cancelled; the nullopt answer cancels
        // the extension prompt.
        QTest::mouseClick(f.Button("PushButton1"), Qt::LeftButton);
        f.dialogs->QueueInput(std::nullopt);
        QTest::mouseClick(f.Button("PushButton4"), Qt::LeftButton);
        QCOMPARE(f.Items().size(), 4);
        QCOMPARE(f.store->writes.size(), 0);
        // Cancelling must also leave the form not busy.
        QVERIFY(!f.form->IsBusy());
    }

    void aListedPathIsNotAddedAgain_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QStringList>("items"); // names in the folder, in list order
        QTest::addColumn<int>("alreadyListed");
        // all is the whole tree in the order the list shows it, with sub/c.jpg after the top-level
        // files.
        const QStringList all{"a.jpg", "b.jpg", "sub/c.jpg"};
        QTest::newRow("Add JPG File(s), one file") << "pick a"
                                                   << "pick a" << QStringList{"a.jpg"} << 1;
        QTest::newRow("Add JPG File(s), several") << "pick a b"
                                                  << "pick a b" << QStringList{"a.jpg", "b.jpg"} << 2;
        QTest::newRow("Add All JPG File(s) In Folder") << "scan"
                                                       << "scan" << all << 3;
        QTest::newRow("drop") << "drop"
                              << "drop" << all << 3;
        QTest::newRow("command line") << "command line"
                                      << "command line" << all << 3;
        // Picking a and b and then dropping the folder adds only sub/c.jpg, and the message counts
        // two already listed.
        QTest::newRow("picked, then the folder dropped") << "pick a b"
                                                         << "drop" << all << 2;
        QTest::newRow("dropped, then the folder scanned") << "drop"
                                                          << "scan" << all << 3;
    }

    // Adding a path the list holds (the exact text) does not list it again,
    // whichever way it comes in; one message per add says how many.
    void aListedPathIsNotAddedAgain()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QStringList, items);
        QFETCH(int, alreadyListed);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("sub")));
        for (const char *name : {"a.jpg", "b.jpg", "sub/c.jpg"})
            QVERIFY(Touch(dir.filePath(QLatin1String(name))));
        // A way is "pick" followed by names, "scan", "drop", or anything else for the command
        // line.
        auto add = [&](const QString &way) {
            if (way.startsWith(QLatin1String("pick"))) {
                QStringList files;
                for (const QString &name : way.split(u' ').mid(1))
                    files << dir.filePath(name + QStringLiteral(".jpg"));
                f.dialogs->QueueFiles(files);
                QTest::mouseClick(f.Button("PushButton1"), Qt::LeftButton);
            } else if (way == QLatin1String("scan")) {
                f.dialogs->QueueInput(QStringLiteral("jpg"));
                f.dialogs->QueueFolder(dir.path());
                QTest::mouseClick(f.Button("PushButton4"), Qt::LeftButton);
            } else if (way == QLatin1String("drop")) {
                QMimeData data;
                data.setUrls({QUrl::fromLocalFile(dir.path())});
                QVERIFY(Drop(QEvent::DragEnter, &data)->isAccepted());
                Drop(QEvent::Drop, &data);
            } else {
                // Command-line paths go through ReadCommandLinePaths as bytes resolved against the
                // current folder, then to AddPaths.
                f.form->AddPaths(ReadCommandLinePaths({QFile::encodeName(dir.path())}, QDir::currentPath()).paths);
            }
        };
        add(first);
        // The first add lists paths that are not yet there, so no message is expected from it.
        QCOMPARE(f.dialogs->MessageTexts(), QStringList());
        add(second);
        QStringList expected;
        for (const QString &name : items)
            expected << dir.filePath(name);
        QCOMPARE(f.Items(), expected);
        // The second add shows exactly one message, carrying the count given in the row.
        QCOMPARE(f.dialogs->MessageTexts(), QStringList{FileListing::AlreadyListedMessage(alreadyListed)});
    }

    void commandLinePathsLandAsADropAddsThem()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("trip")));
        QVERIFY(Touch(dir.filePath(QStringLiteral("trip/1.jpg"))));
        QVERIFY(Touch(dir.filePath(QStringLiteral("~2.jpg"))));
        // As main() reads them: relative to the current folder, bytes that are not text left out.
        const CommandLinePaths given = ReadCommandLinePaths(
            {"~2.jpg", "", "\xff.jpg", QFile::encodeName(dir.filePath(QStringLiteral("trip")))}, dir.path());
        // Of the four arguments only the 0xff one counts as unusable; the empty one adds nothing
        // and is not counted.
        QCOMPARE(given.unusable, 1);
        // The unusable count is passed on so the form shows the single skipped-names message.
        f.form->AddPaths(given.paths, given.unusable);
        // "~2.jpg" resolves against dir and is kept, and the trip folder expands to its one file.
        QCOMPARE(f.Items(),
                 QStringList({dir.filePath(QStringLiteral("~2.jpg")), dir.filePath(QStringLiteral("trip/1.jpg"))}));
        QCOMPARE(f.dialogs->MessageTexts(), QStringList{FileListing::SkippedNamesMessage(1)});
    }
};

// QTEST_MAIN builds a main that runs every private slot, calling init before each one.
QTEST_MAIN(TestForm1List)
#include "tst_form1_list.moc"
