// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileRoutines.h"
#include "platform/PathHelpers.h"

#include <QTest>

using namespace Main;

// Data-driven tests of the path helpers. Each split helper takes the separator as an argument, so
// Windows-style and POSIX-style paths are both checked on whatever host runs the tests.
class TestPathHelpers : public QObject {
    Q_OBJECT

private:
    // Runs each Windows-style row with "\" and again with "/" swapped in.
    static void AddBothSeparators(const char *name, QString input, QString fileName, QString folder, QString withoutExt,
                                  QString ext)
    {
        // The first row keeps the data as written and passes a backslash as the separator.
        QTest::newRow(name) << QChar(u'\\') << input << fileName << folder << withoutExt << ext;
        // Every backslash is swapped, including those in the expected outputs, so the expectations
        // match the new separator: "C:\P\a.jpg" becomes "C:/P/a.jpg", with folder "C:/P/" and name
        // "a.jpg".
        auto swap = [](QString s) { return s.replace(QLatin1Char('\\'), QLatin1Char('/')); };
        // The second row's name gets " (slash)" added, so the two row names stay distinct.
        QTest::newRow(qPrintable(QStringLiteral("%1 (slash)").arg(QLatin1String(name))))
            << QChar(u'/') << swap(input) << swap(fileName) << swap(folder) << swap(withoutExt) << swap(ext);
    }

private Q_SLOTS:
    void splits_data()
    {
        QTest::addColumn<QChar>("sep");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("withoutExt");
        QTest::addColumn<QString>("ext");
        AddBothSeparators("full path", "C:\\P\\a.jpg", "a.jpg", "C:\\P\\", "C:\\P\\a", "jpg");
        AddBothSeparators("two dots", "a.tar.gz", "a.tar.gz", "", "a.tar", "gz");
        // Without a dot the extension is the whole input. Here "C:\P\" gives an empty file name,
        // and the same text is returned both as the extension and without an extension.
        AddBothSeparators("trailing separator", "C:\\P\\", "", "C:\\P\\", "C:\\P\\", "C:\\P\\");
        AddBothSeparators("no dot, no separator", "readme", "readme", "", "readme", "readme");
        AddBothSeparators("only a leading dot", ".hidden", ".hidden", "", ".hidden", ".hidden");
        // The extension is taken after the last dot anywhere in the input, not only in the file
        // name. "C:\my.dir\file" therefore gives "C:\my" without an extension and "dir\file" as
        // the extension.
        AddBothSeparators("dot in the folder", "C:\\my.dir\\file", "file", "C:\\my.dir\\", "C:\\my", "dir\\file");
        // A trailing dot gives an empty extension and drops only that dot: "name." gives "name".
        AddBothSeparators("ends with a dot", "name.", "name.", "", "name", "");
        AddBothSeparators("empty", "", "", "", "", "");
    }

    void splits()
    {
        QFETCH(QChar, sep);
        QFETCH(QString, input);
        QFETCH(QString, fileName);
        QFETCH(QString, folder);
        QFETCH(QString, withoutExt);
        QFETCH(QString, ext);
        QCOMPARE(GetFileNameFromPath(input, sep), fileName);
        QCOMPARE(GetFolderFromPath(input, sep), folder);
        QCOMPARE(RemoveFileExtension(input, sep), withoutExt);
        QCOMPARE(GetFileExtension(input, sep), ext);
    }

    // With no separator argument the helpers must split on "/", so this test expects a host whose
    // separator is "/".
    void hostSeparatorIsTheDefault()
    {
        QCOMPARE(GetFileNameFromPath(QStringLiteral("/photos/a.jpg")), QStringLiteral("a.jpg"));
        QCOMPARE(GetFolderFromPath(QStringLiteral("/photos/a.jpg")), QStringLiteral("/photos/"));
    }

    void fixBackslashes_data()
    {
        QTest::addColumn<QChar>("sep");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // Doubled separators inside the path collapse to one.
        QTest::newRow("doubled inside") << QChar(u'\\') << "C:\\Photos\\\\2019.jpg"
                                        << "C:\\Photos\\2019.jpg";
        // Pairs are collapsed left to right without rescanning the result. Three backslashes
        // become two: the first pair becomes one, and the third is kept after it.
        QTest::newRow("three: pairs not rescanned") << QChar(u'\\') << "C:\\\\\\a.jpg"
                                                    << "C:\\\\a.jpg";
        // With a backslash separator, a leading pair is kept as the network prefix, while the
        // doubled one after "server" collapses.
        QTest::newRow("network path") << QChar(u'\\') << "\\\\server\\\\share\\a.jpg"
                                      << "\\\\server\\share\\a.jpg";
        // With a backslash separator, a single leading backslash is doubled into a network prefix.
        QTest::newRow("one leading becomes two") << QChar(u'\\') << "\\a\\b.jpg"
                                                 << "\\\\a\\b.jpg";
        QTest::newRow("posix doubled inside") << QChar(u'/') << "/photos//2019.jpg"
                                              << "/photos/2019.jpg";
        // A run of three "/" inside the path becomes two, the same pairwise rule as with
        // backslashes.
        QTest::newRow("posix three") << QChar(u'/') << "out///a.jpg"
                                     << "out//a.jpg";
        // With "/" the whole leading run becomes one slash, unlike the backslash case, which keeps
        // two.
        QTest::newRow("posix leading run is one") << QChar(u'/') << "///photos//a.jpg"
                                                  << "/photos/a.jpg";
        QTest::newRow("posix root") << QChar(u'/') << "//2019.jpg"
                                    << "/2019.jpg";
        QTest::newRow("empty") << QChar(u'/') << ""
                               << "";
    }

    void fixBackslashes()
    {
        QFETCH(QChar, sep);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(FixBackslashes(input, sep), expected);
    }
};

QTEST_GUILESS_MAIN(TestPathHelpers)
#include "tst_pathhelpers.moc"
