// SPDX-License-Identifier: GPL-3.0-or-later
#include "filelist/AddFiles.h"
#include "platform/BusyPointer.h"
#include "platform/Dialogs.h"
#include "platform/Settings.h"
#include "scan/ScanTree.h"

#include <QMimeData>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

#include <fcntl.h>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using FileListing::MemoryFileList;
using TestSupport::BuildTree;
using TestSupport::Relative;

namespace {

// The exact prompt that the extension question must carry, compared with the first dialog in
// addAllFilesInFolder; the two carriage returns are part of the expected text.
const QString kPrompt = QStringLiteral(
    "Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc files, etc.)");

// A list that notes whether the busy pointer showed at every addition.
class BusyWatchingList : public MemoryFileList {
public:
    // Only a reference to the busy pointer is kept, so the pointer must outlive the list; every
    // test here declares it before the list.
    explicit BusyWatchingList(const Platform::BusyPointer &busy) : m_busy(busy) {}
    // The busy state is read before the addition is handed on, so it is the state at the moment
    // each path arrives.
    void Add(const QString &path) override
    {
        // The flag only ever turns on: one addition while the pointer is idle is enough, and later
        // busy additions cannot clear it.
        addedWhileIdle = addedWhileIdle || !m_busy.IsBusy();
        MemoryFileList::Add(path);
    }
    // Stays false while every Add happens behind a busy pointer; addAllFilesInFolder asserts that
    // it is still false afterwards.
    bool addedWhileIdle = false;

private:
    const Platform::BusyPointer &m_busy;
};

// The scan fixture: files at three levels, of several kinds.
const QByteArrayList kTree = {"a.jpg",       "B.JPG",       "~tmp.jpg",     "notes.txt",
                              ".hidden.jpg", ".ro.jpg",     "sub/c.jpg",    "sub/deeper/d.jpg",
                              "other/e.jpg", "x.jpg/f.jpg", "sub/~lock.jpg"};
// Expected jpg scan result, relative to the fixture: ~ names and the writable .hidden.jpg are
// absent, while .ro.jpg stays because MakeScanTree makes it read-only; B.JPG shows the extension
// is matched without case; x.jpg/f.jpg shows a folder named like a photo is entered, not listed;
// top level comes first, then each deeper level.
const QStringList kJpgs = {".ro.jpg", "B.JPG", "a.jpg", "other/e.jpg", "sub/c.jpg", "x.jpg/f.jpg", "sub/deeper/d.jpg"};

// The fixture in the folder "tree" of `dir` (beside the settings file);
// returns its path, empty when it could not be made.
QString MakeScanTree(const TestSupport::TempTree &dir)
{
    // The fixture sits one folder down, so the settings file written beside it in dir is never
    // part of the scan.
    const QString root = dir.filePath(QStringLiteral("tree"));
    // Short-circuit order matters: the folder is made first, the files inside it second, and
    // .ro.jpg is made read-only (0444) only once it exists; any failure returns an empty path,
    // which every caller checks.
    if (!BuildTree(dir.path(), {"tree/"}) || !BuildTree(root, kTree)
        || ::chmod(QFile::encodeName(root + QStringLiteral("/.ro.jpg")).constData(), 0444) != 0)
        return {};
    return root;
}

} // namespace

// Registers std::optional<QString> as a test data type, so a row can tell a cancelled prompt (no
// value) apart from an emptied answer ("").
Q_DECLARE_METATYPE(std::optional<QString>)

class TestAddFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the paths the picker returns and what the list should gain from them.
    void addJpgFiles_data()
    {
        QTest::addColumn<QStringList>("picked");
        QTest::addColumn<QStringList>("expected");
        // A single pick is kept character for character, doubled separator included; the next row
        // with several picks shows them folded.
        QTest::newRow("one file, exactly as picked") << QStringList{"/p//IMG 1.jpg"} << QStringList{"/p//IMG 1.jpg"};
        QTest::newRow("three files in the picker's order")
            << QStringList{"/Photos/c.jpg", "/Photos/a.JPEG", "/Photos/b.jpg"}
            << QStringList{"/Photos/c.jpg", "/Photos/a.JPEG", "/Photos/b.jpg"};
        QTest::newRow("several at the root, doubled separators folded")
            << QStringList{"//a.jpg", "/d//b.jpg"} << QStringList{"/a.jpg", "/d/b.jpg"};
        // An empty pick is a cancel: nothing is added, but the picker still counts as the one
        // dialog shown.
        QTest::newRow("cancelled") << QStringList{} << QStringList{};
    }

    void addJpgFiles()
    {
        QFETCH(QStringList, picked);
        QFETCH(QStringList, expected);
        Platform::ScriptedDialogs dialogs;
        dialogs.QueueFiles(picked);
        // The list starts with one entry, so the comparison below proves that picks are appended
        // after it and replace nothing.
        MemoryFileList list(QStringList{"/already.jpg"});
        FileListing::AddJpgFiles(list, dialogs);
        QCOMPARE(list.Items(), QStringList{"/already.jpg"} + expected);
        // Exactly one dialog means no message box follows the picker, even when it was cancelled.
        QCOMPARE(dialogs.History().size(), 1); // the picker, and no message
        QCOMPARE(dialogs.History()[0].kind, QStringLiteral("files"));
        QCOMPARE(dialogs.History()[0].title, QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"));
    }

    // Each row pairs a file name with whether the JPEG filter should offer it.
    void jpegFilter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("offered");
        QTest::newRow("jpg") << "a.jpg" << true;
        QTest::newRow("JPG") << "IMG_0001.JPG" << true;
        QTest::newRow("Jpeg") << "b.Jpeg" << true;
        QTest::newRow("jPeG") << "c.jPeG" << true;
        QTest::newRow("png") << "d.png" << false;
        // A name that merely contains .jpg must not pass, because wildcardToRegularExpression
        // anchors each pattern to the whole name.
        QTest::newRow("jpg inside the name") << "e.jpg.txt" << false;
        QTest::newRow("jpe") << "f.jpe" << false;
    }

    // The filter is split into its label and its space-separated wildcard patterns; each pattern
    // becomes an anchored expression, and the name counts as offered if any pattern matches.
    void jpegFilter()
    {
        // The patterns between the parentheses, as the file dialog reads them.
        QFETCH(QString, name);
        QFETCH(bool, offered);
        const QString filter = FileListing::JpegFilter();
        // The expression requires the form "label (patterns)"; without it hasMatch fails and the
        // test stops.
        const QRegularExpressionMatch parts = QRegularExpression(QStringLiteral("^(.*) \\((.*)\\)$")).match(filter);
        QVERIFY(parts.hasMatch());
        QCOMPARE(parts.captured(1), QStringLiteral("JPG/JPEG"));
        bool matched = false;
        // The expressions built here are case-sensitive, so the mixed-case rows pass only if the
        // filter's own patterns cover those spellings.
        for (const QString &pattern : parts.captured(2).split(QLatin1Char(' ')))
            matched =
                matched
                || QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern)).match(name).hasMatch();
        QCOMPARE(matched, offered);
    }

    // Columns: the answer to the extension prompt, whether a folder is then picked, and the
    // expected paths relative to the fixture.
    void addAllFilesInFolder_data()
    {
        QTest::addColumn<std::optional<QString>>("extension");
        QTest::addColumn<bool>("folderChosen");
        QTest::addColumn<QStringList>("expected");
        // An empty optional stands for a cancelled prompt.
        const std::optional<QString> none;
        QTest::newRow("jpg: ~ and writable dot-files left out, level order")
            << std::optional<QString>("jpg") << true << kJpgs;
        QTest::newRow("JPG gives the same") << std::optional<QString>("JPG") << true << kJpgs;
        // With * every file type is listed, yet ~ names and the writable dot-file are still left
        // out.
        QTest::newRow("* every file") << std::optional<QString>("*") << true
                                      << QStringList{".ro.jpg",     "B.JPG",     "a.jpg",       "notes.txt",
                                                     "other/e.jpg", "sub/c.jpg", "x.jpg/f.jpg", "sub/deeper/d.jpg"};
        QTest::newRow("txt") << std::optional<QString>("txt") << true << QStringList{"notes.txt"};
        // The answer is used as a wildcard pattern, so tx? matches notes.txt.
        QTest::newRow("wildcard in the answer") << std::optional<QString>("tx?") << true << QStringList{"notes.txt"};
        // The dot is not stripped: .jpg would need names ending in "..jpg", and the fixture has
        // none.
        QTest::newRow("leading dot kept verbatim") << std::optional<QString>(".jpg") << true << QStringList{};
        // An answer shaped like a path neither leaves the chosen folder nor matches anything in
        // it.
        QTest::newRow("a path in the answer finds nothing") << std::optional<QString>("/../*") << true << QStringList{};
        QTest::newRow("escape character in the answer") << std::optional<QString>("\x1b[0m") << true << QStringList{};
        // Both a cancelled and an emptied answer stop before the folder picker is shown.
        QTest::newRow("extension cancelled") << none << true << QStringList{};
        QTest::newRow("extension emptied") << std::optional<QString>("") << true << QStringList{};
        // The extension is answered but no folder is queued, so the picker comes back cancelled.
        QTest::newRow("folder cancelled") << std::optional<QString>("jpg") << false << QStringList{};
    }

    void addAllFilesInFolder()
    {
        QFETCH(std::optional<QString>, extension);
        QFETCH(bool, folderChosen);
        QFETCH(QStringList, expected);
        TestSupport::TempTree dir;
        const QString root = MakeScanTree(dir);
        QVERIFY(!root.isEmpty());

        // Seeding LastFolder lets the test see both that it is offered as the picker's start
        // folder and whether the scan overwrites it.
        Platform::IniSettingsStore settings(dir.filePath(QStringLiteral("Ferrowyn.conf")));
        settings.Write(QStringLiteral("LastFolder"), QStringLiteral("/previous"));
        Platform::ScriptedDialogs dialogs;
        dialogs.QueueInput(extension);
        if (folderChosen)
            dialogs.QueueFolder(root + QLatin1Char('/'));
        Platform::MemoryBusyPointer busy;
        BusyWatchingList list(busy);
        FileListing::AddAllFilesInFolder(list, dialogs, settings, busy);

        QCOMPARE(Relative(root, list.Items()), expected);
        QVERIFY(!list.addedWhileIdle);
        QVERIFY(!busy.IsBusy());
        // A scan happens only with a non-empty answer and a chosen folder; then the pointer
        // changes exactly twice (on, then off), and otherwise it is never touched and LastFolder
        // keeps "/previous".
        const bool scanned = extension && !extension->isEmpty() && folderChosen;
        QCOMPARE(busy.changes, scanned ? 2 : 0);
        QCOMPARE(settings.Read(QStringLiteral("LastFolder")), scanned ? root : QStringLiteral("/previous"));

        // What was asked: the extension, then (unless that was cancelled) the folder.
        const auto &shown = dialogs.History();
        QCOMPARE(shown[0].kind, QStringLiteral("input"));
        QCOMPARE(shown[0].text, kPrompt);
        QCOMPARE(shown[0].title, Platform::ApplicationTitle());
        // The folder is asked for only after a non-empty answer, and no message box is shown in
        // any row.
        const bool askedFolder = extension && !extension->isEmpty();
        QCOMPARE(shown.size(), askedFolder ? 2 : 1); // no message
        if (askedFolder) {
            QCOMPARE(shown[1].title, QStringLiteral("Please select folder:"));
            // The picker opens at the stored LastFolder.
            QCOMPARE(dialogs.StartFolders(), QStringList{"/previous"});
        }
    }

    // Runs the same jpg scan twice into one list, each time through a fresh settings store on the
    // same file.
    void addingAFolderTwiceAndItsStartFolder()
    {
        TestSupport::TempTree dir;
        const QString root = MakeScanTree(dir);
        QVERIFY(!root.isEmpty());
        const QString file = dir.filePath(QStringLiteral("Ferrowyn.conf"));
        Platform::MemoryBusyPointer busy;
        MemoryFileList list;
        Platform::ScriptedDialogs dialogs;
        for (int i = 0; i < 2; ++i) {
            // A new store object each time, as after a restart.
            Platform::IniSettingsStore settings(file);
            dialogs.QueueInput(QStringLiteral("jpg"));
            dialogs.QueueFolder(root);
            FileListing::AddAllFilesInFolder(list, dialogs, settings, busy);
        }
        // The second scan finds every file listed already: it adds none and says so, once.
        QCOMPARE(Relative(root, list.Items()), kJpgs);
        // The first run starts from an empty folder because the new file holds no LastFolder; the
        // second starts at root, which the first run saved.
        QCOMPARE(dialogs.StartFolders(), QStringList({"", root}));
        // Only one message appears in total: the first scan adds all seven silently, and the
        // second reports all seven as already listed.
        QCOMPARE(dialogs.MessageTexts(), QStringList{FileListing::AlreadyListedMessage(int(kJpgs.size()))});
    }

    // The folder results are copied into is left out of the scan with
    // everything below it, however it is spelt; without one, nothing is.
    void outputFolderIsLeftOut_data()
    {
        QTest::addColumn<bool>("leftOut");
        QTest::newRow("copies into it") << true;
        QTest::newRow("renames in place") << false;
    }

    // The excluded folder is passed as other/../out, so the scan must resolve that spelling before
    // comparing; out and out/deeper then both vanish from the result.
    void outputFolderIsLeftOut()
    {
        QFETCH(bool, leftOut);
        TestSupport::TempTree dir;
        QVERIFY(BuildTree(dir.path(), {"a.jpg", "out/b.jpg", "out/deeper/c.jpg", "other/d.jpg"}));
        Platform::IniSettingsStore settings(dir.filePath(QStringLiteral("Ferrowyn.conf")));
        Platform::ScriptedDialogs dialogs;
        dialogs.QueueInput(QStringLiteral("jpg"));
        dialogs.QueueFolder(dir.path());
        Platform::MemoryBusyPointer busy;
        MemoryFileList list;
        FileListing::AddAllFilesInFolder(list, dialogs, settings, busy,
                                         leftOut ? QStringList{dir.filePath(QStringLiteral("other/../out"))}
                                                 : QStringList());
        QCOMPARE(Relative(dir.path(), list.Items()),
                 leftOut ? QStringList({"a.jpg", "other/d.jpg"})
                         : QStringList({"a.jpg", "other/d.jpg", "out/b.jpg", "out/deeper/c.jpg"}));
    }

    // Names whose bytes are not valid text are left out of the list and reported in one message.
    void namesNotValidTextAreCounted()
    {
        TestSupport::TempTree dir;
        // The 0xff byte makes three names invalid: a jpg, a txt and a folder; b.jpg inside the bad
        // folder is never reached.
        QVERIFY(BuildTree(dir.path(), {"a.jpg", "\xff.jpg", "\xff.txt", "bad\xff/b.jpg", "ok/c.jpg"}));
        Platform::IniSettingsStore settings(dir.filePath(QStringLiteral("Ferrowyn.conf")));
        Platform::ScriptedDialogs dialogs;
        dialogs.QueueInput(QStringLiteral("jpg"));
        dialogs.QueueFolder(dir.path());
        Platform::MemoryBusyPointer busy;
        MemoryFileList list;
        FileListing::AddAllFilesInFolder(list, dialogs, settings, busy);
        QCOMPARE(Relative(dir.path(), list.Items()), QStringList({"a.jpg", "ok/c.jpg"}));
        // Named, with the bytes that are not text written as \xNN.
        const QString root = dir.path() + QLatin1Char('/');
        // The count is 2, not 3: the invalid folder and the invalid jpg are reported, while the
        // invalid txt, which the extension would not have matched anyway, is not; the folder is
        // named first.
        QCOMPARE(dialogs.MessageTexts(),
                 QStringList{FileListing::SkippedNamesMessage(2, {root + "bad\\xff", root + "\\xff.jpg"})});
        QVERIFY(dialogs.MessageTexts().first().endsWith(root + "\\xff.jpg"));
        // Without a list of names, the message is only the headline that carries the count.
        QVERIFY(FileListing::SkippedNamesMessage(2).startsWith(QLatin1String("2 file or folder name(s) were skipped")));
        QCOMPARE(dialogs.History().last().title, Platform::ApplicationTitle());
    }

    void scanErrorsAreReportedAndThePointerCleared()
    {
        // A busy pointer that takes away every free file descriptor while it
        // shows, so each folder of the scan fails to open.
        class StarvingBusyPointer : public Platform::MemoryBusyPointer {
        public:
            // The base state is set first so IsBusy is already right; on the first switch to busy
            // the soft descriptor limit is lowered, and on the switch back to idle it is restored.
            void SetBusy(bool busy) override
            {
                MemoryBusyPointer::SetBusy(busy);
                if (busy && !m_starved) {
                    ::getrlimit(RLIMIT_NOFILE, &m_old);
                    // open returns the lowest free descriptor; closing it and using its number as
                    // the limit leaves no free slot, e.g. with 0 to 5 in use it returns 6, the
                    // limit becomes 6, and every further open fails.
                    const int lowest = ::open("/dev/null", O_RDONLY);
                    ::close(lowest);
                    rlimit low = m_old;
                    low.rlim_cur = static_cast<rlim_t>(lowest);
                    // m_starved is set only when setrlimit succeeded, so the idle branch restores
                    // only a limit that was actually changed.
                    m_starved = ::setrlimit(RLIMIT_NOFILE, &low) == 0;
                } else if (!busy && m_starved) {
                    ::setrlimit(RLIMIT_NOFILE, &m_old);
                    m_starved = false;
                }
            }

        private:
            // The limits in force before starving, saved by getrlimit and put back when the
            // pointer goes idle.
            rlimit m_old{};
            bool m_starved = false;
        };

        TestSupport::TempTree dir;
        const QString root = MakeScanTree(dir);
        QVERIFY(!root.isEmpty());
        Platform::IniSettingsStore settings(dir.filePath(QStringLiteral("Ferrowyn.conf")));
        Platform::ScriptedDialogs dialogs;
        dialogs.QueueInput(QStringLiteral("jpg"));
        dialogs.QueueFolder(root);
        StarvingBusyPointer busy;
        MemoryFileList list;
        FileListing::AddAllFilesInFolder(list, dialogs, settings, busy);

        // The pointer is cleared even though every folder failed; this also means the descriptor
        // limit was restored.
        QVERIFY(!busy.IsBusy());
        QCOMPARE(list.Count(), 0);
        // LastFolder is still saved as root although nothing could be read.
        QCOMPARE(settings.Read(QStringLiteral("LastFolder")), root);
        const QStringList messages = dialogs.MessageTexts();
        // Two error reports come first, each checked only by a location substring, and they are
        // followed by the list of unreadable folders.
        QCOMPARE(messages.size(), 3);
        QVERIFY2(messages[0].contains(QLatin1String("in Brennick2021/08/31.AddFolder.GetSubDirectories2016 at line ")),
                 qPrintable(messages[0]));
        QVERIFY2(messages[1].contains(QLatin1String("in Tolvane2021/08/31.Form1.PushButton4_Click at line 126\r\r")),
                 qPrintable(messages[1]));
        // And the folder it could not read is named at the end.
        QVERIFY2(messages[2].startsWith(QLatin1String("These folders could not be read")) && messages[2].contains(root),
                 qPrintable(messages[2]));
    }

    void drop_data()
    {
        // Columns: dropped paths, expected list, and the skipped-name and already-listed counts
        // the result must report.
        QTest::addColumn<QStringList>("dropped"); // relative to the fixture
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("skipped");
        QTest::addColumn<int>("alreadyListed");
        // From folder A every file type is taken, including the read-only A/ro, but not
        // A/~skip.jpg or the writable A/.dot; A/sub/s.jpg follows the top-level files.
        const QStringList a{"A/a1.jpg", "A/a2.txt", "A/ro", "A/sub/s.jpg"};
        QTest::newRow("files unchanged, in order")
            << QStringList{"notes.txt", "photo.jpg"} << QStringList{"notes.txt", "photo.jpg"} << 0 << 0;
        // The ~ rule applies only inside scanned folders; a file dropped by name is always added.
        QTest::newRow("~ file dropped directly is added")
            << QStringList{"~top.jpg"} << QStringList{"~top.jpg"} << 0 << 0;
        QTest::newRow("folder: any type, no ~, no writable dot-file, level order") << QStringList{"A"} << a << 0 << 0;
        QTest::newRow("folder with a trailing separator") << QStringList{"A/"} << a << 0 << 0;
        // Each folder's tree is added in the order dropped; the 1 skipped is B's invalid-byte
        // name, and B/up, a link, is not followed.
        QTest::newRow("two folders, each tree once, in order")
            << QStringList{"B", "A"} << QStringList{"B/b.jpg"} + a << 1 << 0;
        // A path the list holds is not added again (B's "\xff.jpg" is left out each time).
        QTest::newRow("same file twice") << QStringList{"photo.jpg", "photo.jpg"} << QStringList{"photo.jpg"} << 0 << 1;
        // Each of the two scans of B finds b.jpg already listed and skips the invalid name again,
        // giving 2 and 2.
        QTest::newRow("a folder and a file in it, the folder twice")
            << QStringList{"B/b.jpg", "B", "B"} << QStringList{"B/b.jpg"} << 2 << 2;
        QTest::newRow("a link to a folder is scanned, links inside are not")
            << QStringList{"linkB"} << QStringList{"linkB/b.jpg"} << 1 << 0;
        // One photo, one entry, whatever names lead to it; of a link and its
        // photo the link stays, so that renaming never leaves it dangling.
        QTest::newRow("a folder and a link to it: each photo once")
            << QStringList{"B", "linkB"} << QStringList{"B/b.jpg"} << 2 << 1;
        // photo.jpg is added and then replaced by its link, so the list still holds one entry and
        // added stays 1.
        QTest::newRow("a photo, then a link to it: the link takes its place")
            << QStringList{"photo.jpg", "photoLink.jpg"} << QStringList{"photoLink.jpg"} << 0 << 1;
        QTest::newRow("a link to a photo, then the photo")
            << QStringList{"photoLink.jpg", "photo.jpg"} << QStringList{"photoLink.jpg"} << 0 << 1;
        QTest::newRow("control characters in file names are kept")
            << QStringList{"C"} << QStringList{"C/new\nline.jpg", "C/tab\t.txt"} << 0 << 0;
        // A missing path is not checked or dropped, only added as given.
        QTest::newRow("a path that is not there is added unchanged")
            << QStringList{"gone.jpg"} << QStringList{"gone.jpg"} << 0 << 0;
    }

    void drop()
    {
        QFETCH(QStringList, dropped);
        QFETCH(QStringList, expected);
        QFETCH(int, skipped);
        QFETCH(int, alreadyListed);
        TestSupport::TempTree dir;
        // Entries written name->target serve as the links the rows name, among them B/up pointing
        // back up and linkB pointing at B.
        QVERIFY(
            BuildTree(dir.path(), {"A/a1.jpg", "A/a2.txt", "A/~skip.jpg", "A/.dot", "A/ro", "A/sub/s.jpg", "B/b.jpg",
                                   "B/\xff.jpg", "B/up->..", "linkB->B", "C/new\nline.jpg", "C/tab\t.txt", "notes.txt",
                                   "photo.jpg", "photoLink.jpg->photo.jpg", "~top.jpg"}));
        // A/ro is made read-only, and row 316 expects it to be kept.
        QVERIFY(::chmod(QFile::encodeName(dir.filePath(QStringLiteral("A/ro"))).constData(), 0444) == 0);
        QStringList paths;
        for (const QString &path : dropped)
            paths << dir.filePath(path);
        Platform::ScriptedDialogs dialogs;
        MemoryFileList list;
        const FileListing::ScanResult result = FileListing::DropPaths(paths, list, dialogs);
        QCOMPARE(Relative(dir.path(), list.Items()), expected);
        QCOMPARE(result.added, expected.size());
        QCOMPARE(result.skippedNames, skipped);
        QCOMPARE(result.alreadyListed, alreadyListed);
        QVERIFY(dialogs.History().isEmpty());
    }

    // Plain text and remote URLs do not count as a file list; a mix does, and DroppedPaths keeps
    // only its local paths, in order.
    void dragOver()
    {
        QMimeData text;
        text.setText(QStringLiteral("/p/a.jpg"));
        QVERIFY(!FileListing::CarriesFileList(text));
        QMimeData web;
        web.setUrls({QUrl(QStringLiteral("https://example.com/a.jpg"))});
        QVERIFY(!FileListing::CarriesFileList(web));
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(QStringLiteral("/p/b c.jpg")), QUrl(QStringLiteral("https://e.com/x")),
                       QUrl::fromLocalFile(QStringLiteral("/p/A"))});
        QVERIFY(FileListing::CarriesFileList(files));
        // The space in "b c.jpg" comes back as a space, and the https URL is dropped.
        QCOMPARE(FileListing::DroppedPaths(files).value_or(QStringList()), QStringList({"/p/b c.jpg", "/p/A"}));
        // URLs with no local path give no value at all, not an empty list.
        QVERIFY(!FileListing::DroppedPaths(web));
    }
};

// Runs the tests with a core application only, so no window system is needed.
QTEST_GUILESS_MAIN(TestAddFiles)
#include "tst_addfiles.moc"
