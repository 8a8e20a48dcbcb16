// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/FileNaming.h"
#include "support/TestPhotos.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

#include <sys/stat.h>
#include <unistd.h>

using namespace FileNaming;
using Platform::CodePage;

// Registering CodePage as a metatype is what lets cleanFileName_data use it as a column type and
// cleanFileName read it back with QFETCH.
Q_DECLARE_METATYPE(Platform::CodePage)

namespace {

// Creates or truncates the file and writes its own path into it as UTF-8, so a test can later read
// a renamed file and tell which source it came from. A failed QVERIFY2 here returns only from this
// helper; the failure is recorded and the calling test goes on.
void Touch(const QString &path)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(path.toUtf8());
}

} // namespace

// Each slot checks one FileNaming function, or RenameFilesWild on a real temporary folder. Each
// slot ending in _data supplies the rows for the slot of the same name without the suffix.
class TestFileNaming : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The one rule for a taken name: the name itself, else the lowest free
    // number after the separator, from `from` on, never past `last`.
    void freeName_data()
    {
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("last");
        QTest::addColumn<QString>("expected"); // "" when there is none
        QTest::addColumn<int>("number");
        // INT_MAX stands for "no upper bound" in `last`; the last row also starts just below it,
        // to check a number that close to the limit still comes back.
        const int any = std::numeric_limits<int>::max();
        // Nothing is taken, so the bare name comes back and its number is 0.
        QTest::newRow("free") << QStringList() << "_" << 0 << any << "/p/2019.jpg" << 0;
        QTest::newRow("taken once") << QStringList{"/p/2019.jpg"} << "_" << 0 << any << "/p/2019_1.jpg" << 1;
        // The search tries _1 (taken), then _2 (free) and stops there; the free slot below the
        // taken _3 is used, not a number above the highest.
        QTest::newRow("a gap is filled") << QStringList{"/p/2019.jpg", "/p/2019_1.jpg", "/p/2019_3.jpg"} << "_" << 0
                                         << any << "/p/2019_2.jpg" << 2;
        // With an empty separator the number is joined straight to the base, so the taken "20191"
        // pushes the answer to "20192".
        QTest::newRow("a rename's own numbers")
            << QStringList{"/p/2019.jpg", "/p/20191.jpg"} << "" << 0 << any << "/p/20192.jpg" << 2;
        // Nothing is taken, yet the answer is "20195", not the bare name: once `from` is above 0
        // the bare name is not offered.
        QTest::newRow("from a number on") << QStringList() << "" << 5 << any << "/p/20195.jpg" << 5;
        // `last` is 2 and the bare name, 1 and 2 are all taken, so there is no answer; the
        // expected path is "" and the number column is not checked.
        QTest::newRow("every number taken")
            << QStringList{"/p/2019.jpg", "/p/20191.jpg", "/p/20192.jpg"} << "" << 0 << 2 << "" << 0;
        // `last` is inclusive: with the bare name and 1 taken, 2 is still offered.
        QTest::newRow("the last number free")
            << QStringList{"/p/2019.jpg", "/p/20191.jpg"} << "" << 0 << 2 << "/p/20192.jpg" << 2;
        QTest::newRow("near the largest number") << QStringList{"/p/2019.jpg"} << "_" << any - 1 << any
                                                 << QStringLiteral("/p/2019_%1.jpg").arg(any - 1) << any - 1;
    }

    void freeName()
    {
        QFETCH(QStringList, taken);
        QFETCH(QString, separator);
        QFETCH(int, from);
        QFETCH(int, last);
        QFETCH(QString, expected);
        QFETCH(int, number);
        // `last` comes before `from` in the argument list. The lambda answers "is this path
        // taken?" from the row's list, and FindFreeName calls it once per candidate path.
        const std::optional<FreeName> free = FindFreeName(
            QStringLiteral("/p/2019"), separator, QStringLiteral(".jpg"),
            [&](const QString &path) { return taken.contains(path); }, last, from);
        // No answer is mapped to an empty string so that it compares with the "" rows.
        QCOMPARE(free ? free->path : QString(), expected);
        if (free) {
            QCOMPARE(free->number, number);
            QCOMPARE(free->path.capacity(), free->path.size()); // kept by the hundred thousand: no spare room
        }
    }

    void cleanFileName_data()
    {
        QTest::addColumn<CodePage>("cp");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("removal");
        QTest::addColumn<QString>("expected");
        // w and u are the two code pages the rows run under. Under Windows1252, characters are
        // dropped or turned into "?", while UTF-8 keeps printable text.
        const auto w = CodePage::Windows1252;
        const auto u = CodePage::Utf8;
        QTest::newRow("spaces trimmed") << w << "  Photo 1.jpg  "
                                        << ""
                                        << "Photo 1.jpg";
        QTest::newRow("wildcards removed") << w << "a*b?c.jpg"
                                           << "*,?"
                                           << "abc.jpg";
        QTest::newRow("wildcards kept") << w << "a*b?c.jpg"
                                        << ""
                                        << "a*b?c.jpg";
        // A tab is removed in both code pages; control characters never survive.
        QTest::newRow("tab dropped") << w << "a\tb"
                                     << ""
                                     << "ab";
        // Under Windows1252 the en dash is dropped outright, leaving two spaces, while Greek
        // letters in the next row become "?" and the y with diaeresis after that is dropped.
        QTest::newRow("en dash dropped") << w << QStringLiteral("Foto \u2013 Kopie.jpg") << ""
                                         << "Foto  Kopie.jpg";
        QTest::newRow("greek becomes ?") << w << QStringLiteral("\u03b1\u03b2\u03b3.jpg") << ""
                                         << "???.jpg";
        QTest::newRow("y diaeresis dropped") << w << QStringLiteral("\u00ffa") << ""
                                             << "a";
        // The removal text is a comma-separated list: the empty item and the " " item are ignored,
        // and only "x" is taken out. "x y,x" becomes " y,", and its new leading space is kept, so
        // trimming happens before the removals.
        QTest::newRow("blank items ignored") << w << "x y,x"
                                             << ", ,x"
                                             << " y,";
        QTest::newRow("empty") << w << ""
                               << ""
                               << "";
        QTest::newRow("utf8 keeps greek")
            << u << QStringLiteral("\u03b1\u03b2.jpg") << "" << QStringLiteral("\u03b1\u03b2.jpg");
        QTest::newRow("utf8 keeps en dash") << u << QStringLiteral("a\u2013b") << "" << QStringLiteral("a\u2013b");
        // U+0085 and U+007F are control characters and are dropped even under UTF-8, where the
        // Greek letters and the en dash above are kept.
        QTest::newRow("utf8 drops C1 control") << u << QStringLiteral("a\u0085b\u007f") << ""
                                               << "ab";
        // Under UTF-8 a "?" in a name is kept as typed, since no character has to be replaced by
        // it.
        QTest::newRow("utf8 ? is a real character") << u << "a?b"
                                                    << ""
                                                    << "a?b";
    }

    void cleanFileName()
    {
        QFETCH(CodePage, cp);
        QFETCH(QString, name);
        QFETCH(QString, removal);
        QFETCH(QString, expected);
        QCOMPARE(CleanFileName(name, removal, cp), expected);
    }

    void isSameFilename_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("exact");
        QTest::addColumn<bool>("matchExt");
        QTest::addColumn<bool>("expected");
        // Exact mode compares the whole name with case. With matchExt false, only the part before
        // the extension has to agree ("Photo.png" against "Photo.JPG").
        QTest::newRow("exact same") << "Photo.JPG"
                                    << "C:\\P\\Photo.JPG" << true << true << true;
        QTest::newRow("exact case matters") << "Photo.JPG"
                                            << "C:\\P\\photo.jpg" << true << true << false;
        QTest::newRow("exact without extension") << "Photo.png"
                                                 << "C:\\P\\Photo.JPG" << true << false << true;
        // Loose mode asks whether the pattern's stem occurs anywhere in the name, ignoring case:
        // "IMG_10" and "xIMG_1" both contain "IMG_1". The extension must still match as a whole,
        // so ".jpg" does not match ".jpeg".
        QTest::newRow("loose longer name") << "IMG_10.jpg"
                                           << "C:\\P\\IMG_1.jpg" << false << true << true;
        QTest::newRow("loose prefix and case") << "xIMG_1.JPG"
                                               << "C:\\P\\IMG_1.jpg" << false << true << true;
        QTest::newRow("loose jpg not in jpeg") << "IMG_1.jpeg"
                                               << "C:\\P\\IMG_1.jpg" << false << true << false;
        QTest::newRow("loose ignores extension") << "IMG_1.png"
                                                 << "C:\\P\\IMG_1.jpg" << false << false << true;
        // A star in the pattern makes it a wildcard search. A pattern that is only a star, with no
        // literal text, matches nothing, as in segmentSearch's "only wildcards" row.
        QTest::newRow("wild prefix") << "DSC0001.jpg"
                                     << "C:\\P\\DSC*.jpg" << false << true << true;
        QTest::newRow("wild only star") << "DSC0001.jpg"
                                        << "C:\\P\\*.jpg" << false << true << false;
        // "abc" does not occur in "report.txt", yet the name matches, because only the run after
        // the last star, "port", has to be found.
        QTest::newRow("last run decides") << "report.txt"
                                          << "C:\\P\\abc*port.txt" << false << true << true;
        QTest::newRow("empty name") << ""
                                    << "C:\\P\\IMG_1.jpg" << false << true << false;
    }

    void isSameFilename()
    {
        QFETCH(QString, name);
        QFETCH(QString, pattern);
        QFETCH(bool, exact);
        QFETCH(bool, matchExt);
        QFETCH(bool, expected);
        // The same row is run twice: once with Windows1252 and "\\" as the separator, and once
        // with the host defaults, after every "\\" in the pattern has been turned into "/". Both
        // runs must give the same answer.
        QCOMPARE(IsSameFilename(name, pattern, exact, matchExt, false, CodePage::Windows1252, QLatin1Char('\\')),
                 expected);
        // The same on the host, with "/" paths.
        QCOMPARE(
            IsSameFilename(name, QString(pattern).replace(QLatin1Char('\\'), QLatin1Char('/')), exact, matchExt, false),
            expected);
    }

    void segmentSearch_data()
    {
        // A star splits the pattern into runs that must occur in order. A "?" takes exactly one
        // character. A pattern with no literal character, even the empty one, finds nothing. Case
        // is ignored throughout.
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<bool>("found");
        QTest::newRow("plain") << "abc"
                               << "xxabcxx" << true;
        QTest::newRow("two runs in order") << "ab*cd"
                                           << "abxxcd" << true;
        QTest::newRow("two runs out of order") << "cd*ab"
                                               << "abxxcd" << false;
        QTest::newRow("question mark skips one") << "a?c"
                                                 << "abc" << true;
        QTest::newRow("question mark needs room") << "a?b"
                                                  << "ab" << false;
        QTest::newRow("only wildcards") << "*?*"
                                        << "anything" << false;
        QTest::newRow("empty pattern") << ""
                                       << "anything" << false;
        QTest::newRow("case ignored") << "DSC"
                                      << "dsc0001" << true;
    }

    void segmentSearch()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, subject);
        QFETCH(bool, found);
        QCOMPARE(SegmentSearch(pattern, subject), found);
    }

    void renameFilesWild()
    {
        QTemporaryDir dir;
        const QString p = dir.path() + QLatin1Char('/');
        Touch(p + "a.jpg");
        // The four flags are the same ones the helper passes in exact mode. The result is the
        // count of files renamed.
        QCOMPARE(RenameFilesWild(p + "a.jpg", p + "b.jpg", true, true, false, true), 1);
        QCOMPARE(TestSupport::Entries(dir.path()), QStringList({"b.jpg"}));

        // A taken name gets a number, with no separator; nothing is replaced.
        Touch(p + "a.jpg");
        // b.jpg is already taken, so the second rename gives b1.jpg and the third b2.jpg, with no
        // separator before the number. The listing then shows that all three files exist side by
        // side.
        QCOMPARE(RenameFilesWild(p + "a.jpg", p + "b.jpg", true, true, false, true), 1);
        Touch(p + "a.jpg");
        QCOMPARE(RenameFilesWild(p + "a.jpg", p + "b.jpg", true, true, false, true), 1);
        QCOMPARE(TestSupport::Entries(dir.path()), QStringList({"b.jpg", "b1.jpg", "b2.jpg"}));
        QFile first(p + "b.jpg");
        QVERIFY(first.open(QIODevice::ReadOnly));
        QCOMPARE(first.readAll(), (p + "a.jpg").toUtf8());

        // Wildcards in the target become underscores.
        Touch(p + "c.jpg");
        // Each wildcard character in the target name becomes "_", so "new?name*" gives
        // "new_name_".
        RenameFilesWild(p + "c.jpg", p + "new?name*.jpg", true, true, false, true);
        QVERIFY(QFile::exists(p + "new_name_.jpg"));

        // The source's name is matched exactly: a "[" is no pattern.
        Touch(p + "IMG[1].jpg");
        Touch(p + "IMG1.jpg");
        QCOMPARE(RenameFilesWild(p + "IMG[1].jpg", p + "d.jpg", true, true, false, true), 1);
        QVERIFY(QFile::exists(p + "IMG1.jpg"));
        QVERIFY(QFile::exists(p + "d.jpg"));
    }

    // A photo really named "*.jpg": exact mode renames that file alone, and
    // stops looking once no file carries the name.
    void wildcardNamedFileRenamesOnlyItself()
    {
        QTemporaryDir dir;
        const QString p = dir.path() + QLatin1Char('/');
        for (const char *name : {"*.jpg", "a.jpg", "b.JPG", "c.jpg"})
            Touch(p + name);
        // Four files match "*.jpg" as a pattern (b.JPG only if case is ignored), but exact mode
        // renames just the one literally named so, and the count is 1. Reading new.jpg's contents
        // shows it was that file.
        QCOMPARE(RenameFilesWild(p + "*.jpg", p + "new.jpg", true, true, false, true), 1);
        QCOMPARE(TestSupport::Entries(dir.path()), QStringList({"a.jpg", "b.JPG", "c.jpg", "new.jpg"}));
        QFile renamed(p + "new.jpg");
        QVERIFY(renamed.open(QIODevice::ReadOnly));
        QCOMPARE(renamed.readAll(), (p + "*.jpg").toUtf8());
    }

    // An exact name without wildcards has one candidate, the file itself: the
    // folder is not walked, so a folder its user may enter but not list still
    // renames (and a large folder costs no more than a small one).
    void exactNameNeedsNoFolderListing()
    {
        // Skips the test unless it can run a child process as the unprivileged "nobody" user.
        FERROWYN_SKIP_UNLESS_NOBODY();
        QTemporaryDir dir;
        // The temporary folder is opened for others to read and enter, so that "nobody" can reach
        // both the copied helper and the subfolder.
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                      | QFile::ReadOther | QFile::ExeOther));
        const QString helper = dir.filePath("rename_helper");
        // The helper is copied into the temporary folder so that "nobody" can execute it from
        // there.
        QVERIFY(QFile::copy(QStringLiteral(FERROWYN_RENAME_HELPER), helper));
        const QString blind = dir.filePath("blind");
        QVERIFY(QDir().mkdir(blind));
        const QString p = blind + QLatin1Char('/');
        Touch(p + "IMG_1.jpg");
        Touch(p + "IMG_2.jpg");
        QVERIFY(TestSupport::ChownToNobody({blind}, true));
        QCOMPARE(::chmod(QFile::encodeName(blind).constData(), 0300), 0); // enter and write, not list

        QProcess run;
        // Runs the helper as "nobody" in exact mode. It prints the count, and one file renamed
        // inside a folder that cannot be listed shows the rename found its source without a
        // listing.
        QVERIFY(TestSupport::RunAsNobody(run, helper, {p + "IMG_1.jpg", p + "new.jpg", QStringLiteral("exact")}));
        QVERIFY2(run.exitCode() == 0, run.readAllStandardError().constData());
        QCOMPARE(run.readAllStandardOutput().trimmed(), QByteArray("1"));
        // The listing is taken by the test process itself, which may still list the folder.
        QCOMPARE(TestSupport::Entries(blind), QStringList({"IMG_2.jpg", "new.jpg"}));
    }

    void renameFilesWildRenamesNothing_data()
    {
        QTest::addColumn<QString>("source");
        // Each source must rename nothing in both exact and loose mode: a dot-prefixed file, a
        // missing folder, a missing file, a name with no literal text to match, and a folder whose
        // name looks like a photo.
        QTest::newRow("hidden source") << ".hidden.jpg";
        QTest::newRow("missing folder") << "nofolder/a.jpg";
        QTest::newRow("missing file") << "missing.jpg";
        QTest::newRow("only wildcards") << "*.jpg";
        QTest::newRow("a folder") << "sub.jpg";
    }

    void renameFilesWildRenamesNothing()
    {
        QFETCH(QString, source);
        QTemporaryDir dir;
        const QString p = dir.path() + QLatin1Char('/');
        Touch(p + ".hidden.jpg");
        Touch(p + "a.jpg");
        // A folder named like a photo checks that folders are never renamed.
        QVERIFY(QDir(dir.path()).mkdir("sub.jpg"));
        // The listing taken before both calls must equal the listing after, so no file or folder
        // was moved.
        const QStringList before = TestSupport::Entries(dir.path());
        QCOMPARE(RenameFilesWild(p + source, p + "b.jpg", true, true, false, true), 0);
        QCOMPARE(RenameFilesWild(p + source, p + "b.jpg", false, true, false, true), 0);
        QCOMPARE(TestSupport::Entries(dir.path()), before);
    }

    void looseModeRenamesEveryMatch()
    {
        QTemporaryDir dir;
        const QString p = dir.path() + QLatin1Char('/');
        for (const char *name : {"IMG_1.jpg", "IMG_10.jpg", "xIMG_1.JPG", "IMG_2.jpg"})
            Touch(p + name);
        // In loose mode IMG_1.jpg, IMG_10.jpg and xIMG_1.JPG all contain "IMG_1" and are renamed,
        // giving a count of 3. IMG_2.jpg does not contain it and stays.
        QCOMPARE(RenameFilesWild(p + "IMG_1.jpg", p + "t.jpg", false, true, false, true), 3);
        // The counter runs on through the call: later files never get lower numbers.
        QCOMPARE(TestSupport::Entries(dir.path()), QStringList({"IMG_2.jpg", "t.jpg", "t1.jpg", "t2.jpg"}));
    }

    // A file that may not be renamed keeps its name and the others still go.
    // Root may rename anything, so an unprivileged user runs the rename, in a
    // sticky folder where it owns only some of the files.
    void permissionDeniedSkipsTheFile()
    {
        FERROWYN_SKIP_UNLESS_NOBODY();

        QTemporaryDir dir;
        // Everyone may read and enter the temporary folder, so "nobody" can reach the helper and
        // the shared folder below it.
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                      | QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup
                                                      | QFile::ExeGroup));
        const QString helper = dir.filePath("rename_helper");
        QVERIFY(QFile::copy(QStringLiteral(FERROWYN_RENAME_HELPER), helper));
        const QString shared = dir.filePath("shared");
        QVERIFY(QDir().mkdir(shared));
        // 01777 is writable by all, with the sticky bit set. In such a folder only a file's owner
        // may rename it, so "nobody" may move its own IMG_10.jpg but not IMG_1.jpg.
        QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
        const QString p = shared + QLatin1Char('/');
        Touch(p + "IMG_1.jpg");  // root's: nobody may not rename it here
        Touch(p + "IMG_10.jpg"); // nobody's
        QVERIFY(TestSupport::ChownToNobody({p + "IMG_10.jpg"}));

        QProcess run;
        // Loose mode matches both IMG_1.jpg and IMG_10.jpg. The one that cannot be moved is
        // skipped, so the printed count is 1 and IMG_1.jpg keeps its name next to new.jpg.
        QVERIFY(TestSupport::RunAsNobody(run, helper, {p + "IMG_1.jpg", p + "new.jpg", QStringLiteral("loose")}));
        QVERIFY2(run.exitCode() == 0, run.readAllStandardError().constData());
        QCOMPARE(run.readAllStandardOutput().trimmed(), QByteArray("1"));
        QCOMPARE(TestSupport::Entries(shared), QStringList({"IMG_1.jpg", "new.jpg"}));
    }
};

// Builds main around a QCoreApplication. Including the .moc is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestFileNaming)
#include "tst_filenaming.moc"
