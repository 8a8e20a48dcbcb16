// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "scan/AddFolder.h"
#include "scan/ScanTree.h"
#include "support/TestPhotos.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using Platform::CodePage;
using TestSupport::BuildTree;
using TestSupport::Relative;

// Lets QTest::addColumn<CodePage> and QFETCH carry the code page enum through the test table,
// which stores each cell as a QVariant.
Q_DECLARE_METATYPE(Platform::CodePage)

class TestAddFolder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Going by the rows, Windows1252 flags anything it cannot carry, and also '?', tab and DEL.
    // UTF-8 flags only control characters, such as ESC and the C1 character U+0085, and lets '?'
    // and U+FFFD through. An empty name is never flagged.
    void hasUnsupportedCharacters_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<CodePage>("cp");
        QTest::addColumn<bool>("unsupported");
        const auto w = CodePage::Windows1252;
        const auto u = CodePage::Utf8;
        QTest::newRow("empty") << "" << w << false;
        QTest::newRow("1252/Cafe") << QStringLiteral("Caf\u00e9") << w << false;
        QTest::newRow("1252/Cyrillic") << QStringLiteral("\u041f\u0440\u0438") << w << true;
        QTest::newRow("1252/CJK") << QStringLiteral("\u65e5\u672c") << w << true;
        QTest::newRow("1252/question mark") << "a?b" << w << true;
        QTest::newRow("1252/euro is code 128") << QStringLiteral("\u20ac") << w << true;
        QTest::newRow("1252/tab") << "a\tb" << w << true;
        QTest::newRow("1252/DEL") << "a\x7f" << w << true;
        QTest::newRow("utf8/Cyrillic") << QStringLiteral("\u041f\u0440\u0438") << u << false;
        QTest::newRow("utf8/question mark is real") << "a?b" << u << false;
        QTest::newRow("utf8/euro") << QStringLiteral("\u20ac") << u << false;
        QTest::newRow("utf8/escape") << "a\x1b[0m" << u << true;
        QTest::newRow("utf8/C1 control") << QStringLiteral("a\u0085") << u << true;
        QTest::newRow("utf8/replacement mark") << QStringLiteral("\ufffd") << u << false;
    }

    void hasUnsupportedCharacters()
    {
        QFETCH(QString, name);
        QFETCH(CodePage, cp);
        QFETCH(bool, unsupported);
        QCOMPARE(AddFolder::HasUnsupportedCharacters(name, cp), unsupported);
    }

    // Each tree item is built by BuildTree, so raw bytes become file names as they are. In
    // `expected`, every folder carries a trailing '/', and "" is the start folder itself.
    // `skipped` counts the names left out because they are unreadable or unsupported.
    void walk_data()
    {
        QTest::addColumn<QByteArrayList>("tree");
        QTest::addColumn<CodePage>("cp");
        QTest::addColumn<bool>("recurse");
        QTest::addColumn<QStringList>("expected"); // relative; "" is the start folder
        QTest::addColumn<int>("skipped");
        const auto w = CodePage::Windows1252;
        const auto u = CodePage::Utf8;
        // These are four top-level folders, each with one child. Under 1252 only Café and its
        // child stay, and skipped is 3, not 6: each refused folder is counted once and its child
        // is never reached.
        const QByteArrayList scripts = {"Caf\xc3\xa9/in/", "\xd0\x9f\xd1\x80\xd0\xb8/deep/", "\xe6\x97\xa5/x/", "a?b/"};

        // The folders come out level by level, each level sorted, whatever order the tree was
        // built in. Here that gives "", then A/ and B/, then A/X/, A/Y/ and B/Z/. A/file.jpg is
        // not a folder, so it is not listed.
        QTest::newRow("level order") << QByteArrayList{"B/Z/", "A/Y/", "A/X/", "A/file.jpg"} << u << true
                                     << QStringList{"", "A/", "B/", "A/X/", "A/Y/", "B/Z/"} << 0;
        QTest::newRow("one level only") << QByteArrayList{"B/Z/", "A/X/"} << u << false << QStringList{"", "A/", "B/"}
                                        << 0;
        QTest::newRow("no sub-folders") << QByteArrayList{"a.jpg"} << u << true << QStringList{""} << 0;
        QTest::newRow("1252 leaves out what it cannot carry, with all below")
            << scripts << w << true << QStringList{"", QStringLiteral("Caf\u00e9/"), QStringLiteral("Caf\u00e9/in/")}
            << 3;
        // Siblings sort by code point, so 'C' comes before 'a' and Latin comes before Cyrillic and
        // CJK. The second level then follows in the same order.
        QTest::newRow("utf8 walks every script") << scripts << u << true
                                                 << QStringList{"",
                                                                QStringLiteral("Caf\u00e9/"),
                                                                "a?b/",
                                                                QStringLiteral("\u041f\u0440\u0438/"),
                                                                QStringLiteral("\u65e5/"),
                                                                QStringLiteral("Caf\u00e9/in/"),
                                                                QStringLiteral("\u041f\u0440\u0438/deep/"),
                                                                QStringLiteral("\u65e5/x/")}
                                                 << 0;
        // Here ok/ itself is kept. Three names are refused: "\xff", the child under ok/, and
        // "bad\xc3(". The folder "\xff/sub/" is never entered, so its child adds nothing to the
        // count of 3.
        QTest::newRow("name not valid text is skipped and counted")
            << QByteArrayList{"ok/", "\xff/sub/", "ok/\xfe\xff/", "bad\xc3(/"} << u << true << QStringList{"", "ok/"}
            << 3;
        // The tab folder and its child c/ count as one skip, because a refused folder is never
        // entered.
        QTest::newRow("control character in a name")
            << QByteArrayList{"a\tb/c/", "d/"} << u << true << QStringList{"", "d/"} << 1;
        // No symbolic link is listed or counted, whether it points up, at itself or nowhere, so
        // the walk cannot loop.
        QTest::newRow("symlink loop not followed") << QByteArrayList{"real/", "real/up->..", "self->.", "dead->nowhere"}
                                                   << u << true << QStringList{"", "real/"} << 0;
        QTest::newRow("a file named like a folder")
            << QByteArrayList{"x.d", "y/"} << u << true << QStringList{"", "y/"} << 0;
    }

    // GetSubDirectories2016 fills `folders` in place: it appends what it finds after the entries
    // it was given. The start path carries a trailing '/'. No case in this table should raise a
    // dialog.
    void walk()
    {
        QFETCH(QByteArrayList, tree);
        QFETCH(CodePage, cp);
        QFETCH(bool, recurse);
        QFETCH(QStringList, expected);
        QFETCH(int, skipped);
        // TempTree removes the tree by its bytes, which is needed for the rows with names that are
        // not valid text.
        TestSupport::TempTree dir;
        QVERIFY(BuildTree(dir.path(), tree));
        QStringList folders{dir.path() + QLatin1Char('/')};
        Platform::ScriptedDialogs dialogs;
        int skippedNames = 0;
        AddFolder::GetSubDirectories2016(folders, recurse, dialogs, cp, &skippedNames);
        QCOMPARE(Relative(dir.path(), folders), expected);
        QCOMPARE(skippedNames, skipped);
        QVERIFY(dialogs.History().isEmpty());
    }

    // The results are appended after the whole starting list, so start/A/ comes after missing/.
    // The call leaves the code page and the skip counter at their defaults.
    void walkStartsFromSymlinkAndMissingFolder()
    {
        // A start folder that is a link (a library on another disk) is walked;
        // a missing one stays, unwalked.
        TestSupport::TempTree dir;
        QVERIFY(BuildTree(dir.path(), {"lib/A/", "start->lib"}));
        QStringList folders{dir.path() + "/start/", dir.path() + "/missing/"};
        Platform::ScriptedDialogs dialogs;
        AddFolder::GetSubDirectories2016(folders, true, dialogs);
        QCOMPARE(Relative(dir.path(), folders), QStringList({"start/", "missing/", "start/A/"}));
    }

    // The test runs the walk as another user, so that permission checks apply. Folders that user
    // cannot list must vanish without a dialog.
    void walkDropsWhatNobodyMayList()
    {
        FERROWYN_SKIP_UNLESS_NOBODY();
        TestSupport::TempTree dir;
        // This opens the temporary folder so that the other user can reach the helper and the tree
        // inside it.
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        const QString helper = dir.filePath("walk_helper");
        QVERIFY(QFile::copy(QStringLiteral(FERROWYN_WALK_HELPER), helper));
        QVERIFY(BuildTree(dir.path(), {"tree/open/in/", "tree/closed/inner/", "tree/zz/"}));
        // Mode 0700 leaves tree/closed to its owner only, so the other user can neither list it
        // nor reach closed/inner.
        QVERIFY(::chmod(QFile::encodeName(dir.filePath("tree/closed")).constData(), 0700) == 0);

        // When the helper cannot be run, this returns one line holding its stderr, so the failing
        // QCOMPARE shows the reason.
        auto walkAsNobody = [&](const QString &folder) {
            QProcess run;
            if (!TestSupport::RunAsNobody(run, helper, {folder}) || run.exitCode() != 0)
                return QStringList{QStringLiteral("helper failed: ")
                                   + QString::fromLocal8Bit(run.readAllStandardError())};
            return QString::fromUtf8(run.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        };
        const QString tree = dir.filePath("tree");
        // The helper's last line is not a path, so Relative marks it with '!'. Only "closed/" and
        // its child are missing from the result.
        QCOMPARE(Relative(tree, walkAsNobody(tree)), QStringList({"", "open/", "zz/", "open/in/", "!reports 0"}));
        // The start folder itself: removed from the collection, silently.
        QCOMPARE(walkAsNobody(dir.filePath("tree/closed")), QStringList({"reports 0"}));
    }

    // Any error other than "permission denied" or "path not found" gets one error dialog. The walk
    // then continues and keeps the folder.
    void walkReportsOtherErrorsAndGoesOn()
    {
        TestSupport::TempTree dir;
        QVERIFY(BuildTree(dir.path(), {"A/X/"}));
        QStringList folders{dir.path() + QLatin1Char('/')};
        Platform::ScriptedDialogs dialogs;
        // No file descriptor left: opening the folder fails with an error that
        // is neither "permission denied" nor "path not found".
        rlimit old{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &old), 0);
        // POSIX open returns the lowest free descriptor. Setting the soft limit to that number
        // therefore leaves no descriptor free. For example, if 0 to 5 are in use, open gives 6,
        // and a limit of 6 allows only 0 to 5.
        const int lowest = ::open("/dev/null", O_RDONLY);
        QVERIFY(lowest >= 0);
        ::close(lowest);
        rlimit low = old;
        low.rlim_cur = static_cast<rlim_t>(lowest);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
        AddFolder::GetSubDirectories2016(folders, true, dialogs);
        // The old limit is restored straight after the call, before any check that might need to
        // open a file.
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &old), 0);

        QCOMPARE(Relative(dir.path(), folders), QStringList({""})); // kept, not walked
        const QStringList messages = dialogs.MessageTexts();
        QCOMPARE(messages.size(), 1);
        // The message must start with the access-error text and contain the exact trailer naming
        // the procedure and line, with its CR/LF sequence.
        QVERIFY2(messages[0].startsWith(QLatin1String("Path/File access error"))
                     && messages[0].contains(
                         QLatin1String("\r\nin Brennick2021/08/31.AddFolder.GetSubDirectories2016 at line 106\r\r")),
                 qPrintable(messages[0]));
        QCOMPARE(dialogs.History()[0].title, QStringLiteral("Application Error"));
    }

    // The fixture is built in listing(). With "*.jpg", six names match: the case-insensitive
    // IMG_0001.JPG, the file link link.jpg, and dot and tilde names. Five are left out: x.jpg (a
    // folder), dirlink.jpg, dead.jpg and pipe.jpg. "\xff.jpg" is counted as skipped.
    void listing_data()
    {
        QTest::addColumn<QString>("folder"); // relative to the fixture
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("skipped");
        const QStringList jpgs{".a.jpg", "IMG[1].jpg", "IMG_0001.JPG", "a.jpg", "link.jpg", "~tmp.jpg"};
        QTest::newRow("C/P") << "P"
                             << "*.jpg" << jpgs << 1;
        QTest::newRow("C/P/ gives the same") << "P/"
                                             << "*.jpg" << jpgs << 1;
        QTest::newRow("upper-case pattern") << "P"
                                            << "*.JPG" << jpgs << 1;
        QTest::newRow("? for one character") << "P"
                                             << "*.jp?" << jpgs << 1;
        QTest::newRow("brackets match themselves") << "P"
                                                   << "IMG[1].jpg" << QStringList{"IMG[1].jpg"} << 0;
        QTest::newRow("bracket class is no wildcard") << "P"
                                                      << "IMG[0-9].jpg" << QStringList{} << 0;
        QTest::newRow("question marks") << "P"
                                        << "IMG_????.jpg" << QStringList{"IMG_0001.JPG"} << 0;
        // Going by this row, "*.*" also matches README. It skips two names here: "\xff" as well as
        // "\xff.jpg".
        QTest::newRow("*.* lists every file, also without a dot")
            << "P"
            << "*.*"
            << QStringList{".a.jpg", "IMG[1].jpg", "IMG_0001.JPG", "README", "a.jpg", "b.txt", "link.jpg", "~tmp.jpg"}
            << 2;
        QTest::newRow("no match: upper bound 0") << "P"
                                                 << "*.png" << QStringList{} << 0;
        QTest::newRow("missing folder lists nothing") << "P/missing"
                                                      << "*.*" << QStringList{} << 0;
        QTest::newRow("a folder named x.jpg lists its own files") << "P/x.jpg"
                                                                  << "*.*" << QStringList{"in.jpg"} << 0;
    }

    // GetFilesInFolder returns bare names sorted by code point, so '[' comes before '_'. A
    // trailing '/' on the folder gives the same result.
    void listing()
    {
        QFETCH(QString, folder);
        QFETCH(QString, pattern);
        QFETCH(QStringList, expected);
        QFETCH(int, skipped);
        TestSupport::TempTree dir;
        QVERIFY(BuildTree(dir.path(), {"P/a.jpg", "P/.a.jpg", "P/IMG_0001.JPG", "P/IMG[1].jpg", "P/~tmp.jpg", "P/b.txt",
                                       "P/README", "P/x.jpg/in.jpg", "P/\xff.jpg", "P/\xff", "P/link.jpg->a.jpg",
                                       "P/dead.jpg->nowhere", "P/pipe.jpg|", "P/dirlink.jpg->x.jpg"}));
        int skippedNames = 0;
        QCOMPARE(AddFolder::GetFilesInFolder(dir.filePath(folder), pattern, &skippedNames), expected);
        QCOMPARE(skippedNames, skipped);
    }

    // Going by the table, the values add up. A dot name adds 2 and read-only adds 1 (for example,
    // 32 + 2 + 1 = 35). A link gives 1024, plus 16 when it points to a folder, and never the 32
    // that a plain file gets. A missing entry gives -1.
    void attributes_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("attributes");
        QTest::newRow("folder") << "dir" << 16;
        QTest::newRow("folder with a trailing separator") << "dir/" << 16;
        QTest::newRow("dot-folder") << ".dir" << 18;
        QTest::newRow("file") << "f.jpg" << 32;
        QTest::newRow("read-only file") << "ro.jpg" << 33;
        QTest::newRow("dot-file") << ".h.jpg" << 34;
        QTest::newRow("read-only dot-file") << ".ro.jpg" << 35;
        QTest::newRow("link to a file") << "lf.jpg" << 1024;
        QTest::newRow("link to a folder") << "ld" << 1040;
        QTest::newRow("dot-link") << ".lf" << 1026;
        QTest::newRow("nothing there") << "none" << -1;
    }

    void attributes()
    {
        QFETCH(QString, entry);
        QFETCH(int, attributes);
        TestSupport::TempTree dir;
        QVERIFY(BuildTree(dir.path(), {"dir/", ".dir/", "f.jpg", "ro.jpg", ".h.jpg", ".ro.jpg", "lf.jpg->f.jpg",
                                       "ld->dir", ".lf->f.jpg"}));
        // Mode 0444 makes these two files read-only for the owner too, so they pick up the
        // read-only value.
        for (const char *readOnly : {"ro.jpg", ".ro.jpg"})
            QVERIFY(::chmod(QFile::encodeName(dir.filePath(readOnly)).constData(), 0444) == 0);
        QCOMPARE(Platform::FileAttributes(dir.filePath(entry)), attributes);
    }

    // Trailing separators are dropped, except that "/" stays whole. Cancelling, which returns an
    // empty pick, gives an empty result.
    void browseForFolder_data()
    {
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QString>("result");
        QTest::newRow("folder") << "/home/u/Photos"
                                << "/home/u/Photos";
        QTest::newRow("trailing separators dropped") << "/home/u/Photos//"
                                                     << "/home/u/Photos";
        QTest::newRow("root keeps its separator") << "/"
                                                  << "/";
        QTest::newRow("cancelled") << ""
                                   << "";
    }

    // ScriptedDialogs answers with the queued folder. The test also checks that the start folder
    // and the title reach the dialog unchanged.
    void browseForFolder()
    {
        QFETCH(QString, picked);
        QFETCH(QString, result);
        Platform::ScriptedDialogs dialogs;
        dialogs.QueueFolder(picked);
        QCOMPARE(AddFolder::BrowseForFolder(dialogs, QStringLiteral("Please select folder:"), QStringLiteral("/start")),
                 result);
        QCOMPARE(dialogs.StartFolders(), QStringList{"/start"});
        QCOMPARE(dialogs.History().value(0).title, QStringLiteral("Please select folder:"));
    }
};

// This runs without a GUI application object; none of these tests draws widgets.
QTEST_GUILESS_MAIN(TestAddFolder)
#include "tst_addfolder.moc"
