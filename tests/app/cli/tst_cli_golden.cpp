// SPDX-License-Identifier: GPL-3.0-or-later
// ferrowyn-cli on fixed inputs against golden files recorded from an earlier
// build: the preview's lines, the closing message (names, undated and failure
// lists, counts, reasons), the tree after the run, the journal's lines and
// what --undo takes back must stay exactly as they were recorded.
//
// Each configuration runs in a fresh temporary folder: the preview
// (--dry-run --format-output tsv), the run, --list-runs, --undo and
// --list-runs again. What depends on the moment or the machine is replaced:
// the temporary folder by <ROOT>, the data folder by <DATA>, the journal
// file by <JOURNAL>; journal times, devices, inodes and file times are left
// out. The generated photos of the mixed folder come out byte for byte the
// same on one machine, but another image library or ExifTool writes other
// bytes: their sizes and hashes are left out too. The corpus photos are
// fixed bytes, and keep them.
//
// FERROWYN_GOLDEN_CLI names the program to run (else the one built here);
// FERROWYN_GOLDEN_RECORD=1 writes the golden files into the source tree
// instead of comparing.
#include "support/TestPhotos.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace {

QString Program()
{
    const QString env = qEnvironmentVariable("FERROWYN_GOLDEN_CLI");
    return env.isEmpty() ? QStringLiteral(FERROWYN_CLI) : env;
}

bool Recording() { return qEnvironmentVariable("FERROWYN_GOLDEN_RECORD") == QLatin1String("1"); }

QString GoldenFolder() { return QStringLiteral(FERROWYN_SOURCE_DIR "/tests/app/cli/golden"); }

QString CorpusFolder()
{
    const QString env = qEnvironmentVariable("FERROWYN_CORPUS");
    if (!env.isEmpty())
        return env;
    return QDir::cleanPath(QStringLiteral(FERROWYN_SOURCE_DIR "/../shared/corpus"));
}

// The corpus photos the per-file engine runs on (it pauses after every
// photo): two photos of one second, dates left to ExifTool (a Casio QVCI
// segment, a PhotoMechanic trailer, extended XMP), a "Create Date" only, a
// date with fractions of a second and a zone, undated and damaged files.
const QStringList CorpusSubset = {"et-images/AFCP.jpg",
                                  "et-images/CasioQVCI.jpg",
                                  "et-images/ExtendedXMP.jpg",
                                  "et-images/FLIR.jpg",
                                  "et-images/FujiFilm.jpg",
                                  "et-images/PhotoMechanic.jpg",
                                  "et-images/Writer.jpg",
                                  "et-images/XMP.jpg",
                                  "fr-fixtures/fixtures/BonTonARTSTORplusIPTC.jpg",
                                  "fr-fixtures/fixtures/RangeError_Offset_outside_bounds.jpg",
                                  "fr-fixtures/fixtures/broken1.jpg",
                                  "vendored-test/0epoch.jpg"};

// The mixed folder named file by file, in an order of its own: a photo
// missing, one named twice, and a folder whose photo is already listed.
const QStringList MixedList = {
    "sub/s.jpg",  "d.jpg",       "b.JPG",     "a.jpg",       "missing.jpg",  "2019-06-15-14_03_22.jpg",
    "c.jpeg",     "undated.jpg", "zero.jpg",  "created.jpg", "exif/xmp.jpg", "a.jpg",
    "exif/e.jpg", ".hidden.jpg", "notes.txt", "sub"};

const QString CustomFormat = QStringLiteral("YYYY/MM/(DD)-HH_NN_SS");

struct Ran {
    int exitCode = -1;
    QString out;
    QString err;
};

// Every folder (with a trailing "/") and file under `root`, hidden ones
// too, by path relative to it, sorted; with `sizes`, each file's size.
QStringList Tree(const QString &root, bool sizes)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString entry = QDir(root).relativeFilePath(path);
        if (it.fileInfo().isDir() && !it.fileInfo().isSymLink())
            entries << entry + QLatin1Char('/');
        else if (sizes)
            entries << entry + QLatin1Char(' ') + QString::number(it.fileInfo().size());
        else
            entries << entry;
    }
    entries.sort();
    return entries;
}

// The journal files under the data folder, sorted.
QStringList Journals(const QString &data)
{
    QStringList files;
    QDirIterator it(data, {QStringLiteral("*.journal")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

// One journal line without what changes from run to run: the start and end
// times, file times, devices and inodes, the tag; sizes and hashes only when
// the photos are fixed bytes. A line of another shape is kept whole.
QString JournalLine(const QString &line, bool content)
{
    QStringList f = line.split(QLatin1Char('\t'));
    // The tag that ends each line is made with the key of the data folder.
    static const QRegularExpression tag(QStringLiteral("^[0-9a-f]{32}$"));
    if (f.size() > 1 && tag.match(f.last()).hasMatch())
        f.removeLast();
    const QString kind = f.value(0);
    auto keep = [&](std::initializer_list<int> fields) {
        QStringList kept;
        for (int i : fields)
            kept << f.value(i);
        return kept.join(QLatin1Char('\t'));
    };
    if (kind == QLatin1String("ferrowyn-journal") && f.size() == 3)
        return keep({0, 1});
    if ((kind == QLatin1String("rename") || kind == QLatin1String("copy") || kind == QLatin1String("rename-ahead")
         || kind == QLatin1String("copy-ahead"))
        && f.size() == 8) {
        // A hash of the whole file is its content's; one of a head holds as
        // many bytes as the date reader happened to read.
        static const QRegularExpression head(QStringLiteral("^x3:([0-9]+):[0-9a-f]{32}$"));
        if (const QRegularExpressionMatch m = head.match(f[7]); m.hasMatch() && m.captured(1) != f[3])
            f[7] = QStringLiteral("x3:head");
        return content ? keep({0, 1, 2, 3, 7}) : keep({0, 1, 2});
    }
    if (kind == QLatin1String("made") && f.size() == 2)
        return f.join(QLatin1Char('\t'));
    // A copy's: its time and identity vary, and its mark with the file
    // system of the temporary folder.
    if (kind == QLatin1String("made") && f.size() == 6)
        return keep({0, 1});
    if (kind == QLatin1String("folder") && f.size() == 4)
        return keep({0, 1});
    if (kind == QLatin1String("folder-ahead") && f.size() == 2)
        return keep({0, 1});
    if (kind == QLatin1String("end") && f.size() == 5)
        return keep({0, 1, 2, 4});
    if (kind == QLatin1String("undone") && f.size() == 3)
        return keep({0, 1});
    if (kind == QLatin1String("run-undone") && f.size() == 2)
        return keep({0});
    return QStringLiteral("(unexpected shape) ") + line;
}

QStringList Lines(const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The recorded and the produced lines as a diff: each changed line with
// "-" (recorded) or "+" (produced), two lines around it, and where it is:
// its line in the golden file and the section it falls in. At most `shown`
// changed lines are listed.
QString Difference(const QStringList &golden, const QStringList &actual, int shown = 60)
{
    // Longest common subsequence, from the ends: common[i][j] is that of
    // golden[i..] and actual[j..]. The files hold a few thousand lines.
    const qsizetype n = golden.size(), m = actual.size();
    std::vector<int> common((n + 1) * (m + 1), 0);
    auto at = [&](qsizetype i, qsizetype j) -> int & { return common[i * (m + 1) + j]; };
    for (qsizetype i = n - 1; i >= 0; --i)
        for (qsizetype j = m - 1; j >= 0; --j)
            at(i, j) = golden[i] == actual[j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    struct Step {
        char mark;
        qsizetype line; // in the golden file, 0-based
        QString text;
    };
    QList<Step> steps;
    qsizetype i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && golden[i] == actual[j]) {
            steps.append({' ', i, golden[i]});
            ++i;
            ++j;
        } else if (j < m && (i == n || at(i, j + 1) >= at(i + 1, j))) {
            steps.append({'+', i, actual[j++]});
        } else {
            steps.append({'-', i, golden[i++]});
        }
    }
    constexpr qsizetype Around = 2;
    QString text;
    int changed = 0;
    qsizetype shownUpTo = -1; // last step shown
    for (qsizetype k = 0; k < steps.size(); ++k) {
        if (steps[k].mark == ' ')
            continue;
        if (++changed > shown)
            continue;
        const qsizetype from = std::max(k - Around, shownUpTo + 1);
        if (from > shownUpTo + 1 || shownUpTo < 0) {
            QString section = QStringLiteral("(header)");
            for (qsizetype line = 0; line < steps[k].line && line < n; ++line)
                if (golden[line].startsWith(QLatin1String("== ")))
                    section = golden[line];
            text += QStringLiteral("@@ golden line %1, in %2\n").arg(steps[k].line + 1).arg(section);
        }
        const qsizetype to = std::min(k + Around, steps.size() - 1);
        for (qsizetype s = from; s <= to; ++s) {
            // Context stops before the next change; that change is listed itself.
            if (s > k && steps[s].mark != ' ')
                break;
            text += QString(QLatin1Char(steps[s].mark)) + QLatin1Char(' ') + steps[s].text + QLatin1Char('\n');
            shownUpTo = s;
        }
    }
    if (changed > shown)
        text += QStringLiteral("... and %1 more changed line(s)\n").arg(changed - shown);
    return text;
}

QString ExifToolVersion()
{
    QProcess exifTool;
    exifTool.start(TestSupport::RealExifTool(), {QStringLiteral("-ver")});
    exifTool.waitForFinished(30000);
    return QString::fromUtf8(exifTool.readAllStandardOutput()).trimmed();
}

// Copies `files` (relative to `from`) into `to`, keeping each file's
// modification time and permissions; the originals are only read.
bool CopyPhotos(const QString &from, const QStringList &files, const QString &to)
{
    namespace fs = std::filesystem;
    std::error_code error;
    for (const QString &file : files) {
        const fs::path source(QFile::encodeName(from + QLatin1Char('/') + file).toStdString());
        const fs::path target(QFile::encodeName(to + QLatin1Char('/') + file).toStdString());
        fs::create_directories(target.parent_path(), error);
        if (error || !fs::copy_file(source, target, error))
            return false;
        const fs::file_time_type modified = fs::last_write_time(source, error);
        if (error)
            return false;
        fs::last_write_time(target, modified, error);
        if (error)
            return false;
    }
    return true;
}

} // namespace

class TestCliGolden : public QObject {
    Q_OBJECT

    QTemporaryDir m_mixed; // the mixed folder, made once and copied for each run
    QStringList m_corpus;  // the corpus photos, relative to CorpusFolder()
    QString m_exifToolLine;

    // One configuration's run as the golden file records it.
    struct Session {
        QString root;     // the temporary folder, as given to the program
        QString realRoot; // the same through the real folders
        QString data;     // XDG_DATA_HOME
        QString temp;     // TEMP, the run's private temporary folder's parent
        bool content = false;
        QStringList lines; // what is recorded
        QString errors;    // what the runs wrote to standard error besides progress, shown on a mismatch

        QString Normal(QString text, const QString &journal = {}) const
        {
            if (!journal.isEmpty())
                text.replace(journal, QStringLiteral("<JOURNAL>"));
            text.replace(data, QStringLiteral("<DATA>"));
            text.replace(realRoot, QStringLiteral("<ROOT>"));
            text.replace(root, QStringLiteral("<ROOT>"));
            // Line ends other than "\n" stay visible.
            text.replace(QLatin1Char('\r'), QStringLiteral("<CR>"));
            return text;
        }
        void Add(const QString &title, const QStringList &body)
        {
            lines << QStringLiteral("== ") + title;
            lines << body;
        }
    };

    Ran Run(Session &s, const QStringList &args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("FERROWYN_EXIFTOOL"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), s.data);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), s.data + QStringLiteral("/config"));
        env.insert(QStringLiteral("TEMP"), s.temp);
        // System messages in the reasons are read in one language.
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        QProcess cli;
        cli.setProcessEnvironment(env);
        cli.setWorkingDirectory(s.root);
        cli.start(Program(), args);
        Ran ran;
        if (cli.waitForFinished(600000))
            ran = {cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1,
                   QString::fromUtf8(cli.readAllStandardOutput()), QString::fromUtf8(cli.readAllStandardError())};
        static const QRegularExpression progress(QStringLiteral("^\\[ *\\d+%\\] "));
        for (const QString &line : Lines(ran.err))
            if (!progress.match(line).hasMatch())
                s.errors += (args.contains(QStringLiteral("--dry-run")) ? QStringLiteral("preview") : args.value(0))
                            + QStringLiteral(": ") + line + QLatin1Char('\n');
        return ran;
    }

    QStringList JournalLines(const Session &s, const QString &file)
    {
        QFile journal(file);
        if (!journal.open(QIODevice::ReadOnly))
            return {QStringLiteral("(unreadable)")};
        QStringList lines;
        for (const QString &line : Lines(QString::fromUtf8(journal.readAll())))
            lines << s.Normal(JournalLine(line, s.content));
        return lines;
    }

    // --list-runs with the local start time left out.
    QStringList ListRuns(Session &s, const QString &journal)
    {
        static const QRegularExpression time(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  "));
        const Ran ran = Run(s, {QStringLiteral("--list-runs")});
        QStringList lines{QStringLiteral("exit %1").arg(ran.exitCode)};
        for (QString line : Lines(s.Normal(ran.out, journal)))
            lines << line.replace(time, QStringLiteral("<TIME>  "));
        return lines;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!TestSupport::RealExifTool().isEmpty(), "exiftool must be installed");
        QVERIFY2(QFileInfo(Program()).isExecutable(), qPrintable(Program() + " is not a program"));
        QVERIFY(TestSupport::MakeMixedFolder(m_mixed.path()));
        m_exifToolLine = QStringLiteral("# exiftool ") + ExifToolVersion();
        QDirIterator it(CorpusFolder(), {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            m_corpus << QDir(CorpusFolder()).relativeFilePath(it.next());
        m_corpus.sort();
        if (Recording())
            QVERIFY(QDir().mkpath(GoldenFolder()));
    }

    void golden_data()
    {
        QTest::addColumn<QString>("input"); // "mixed", "corpus" or "corpus subset"
        QTest::addColumn<bool>("perFile");
        QTest::addColumn<QString>("mode");   // "in-place", "output" or "output inside"
        QTest::addColumn<QString>("format"); // empty: the standard one
        QTest::addColumn<bool>("asList");    // the files one by one, else the folder

        auto row = [](const QString &input, bool perFile, const QString &mode, const QString &format, bool asList) {
            const QString name = QStringList{QString(input).replace(QLatin1Char(' '), QLatin1Char('-')),
                                             perFile ? "per-file" : "fast",
                                             QString(mode).replace(QLatin1Char(' '), QLatin1Char('-')),
                                             format.isEmpty() ? "standard" : "custom", asList ? "list" : "folder"}
                                     .join(QLatin1Char('-'));
            QTest::newRow(qPrintable(name)) << input << perFile << mode << format << asList;
        };
        // The mixed folder: every mode, format and way of naming the files
        // with the fast engine, and the per-file engine across them.
        for (const QString mode : {"in-place", "output"})
            for (const QString &format : {QString(), CustomFormat})
                for (bool asList : {false, true})
                    row("mixed", false, mode, format, asList);
        // The output folder inside the folder scanned is never scanned.
        row("mixed", false, "output inside", {}, false);
        row("mixed", true, "in-place", {}, false);
        row("mixed", true, "in-place", CustomFormat, true);
        row("mixed", true, "output", {}, true);
        row("mixed", true, "output", CustomFormat, false);
        // The real photos, as one folder.
        for (const QString mode : {"in-place", "output"})
            for (const QString &format : {QString(), CustomFormat})
                row("corpus", false, mode, format, false);
        row("corpus subset", true, "in-place", {}, false);
        row("corpus subset", true, "output", CustomFormat, false);
    }

    void golden()
    {
        QFETCH(QString, input);
        QFETCH(bool, perFile);
        QFETCH(QString, mode);
        QFETCH(QString, format);
        QFETCH(bool, asList);

        const bool corpus = input.startsWith(QLatin1String("corpus"));
        if (corpus && m_corpus.isEmpty())
            QSKIP(qPrintable(
                QStringLiteral("no photo corpus at %1 (the shared folder beside the repository)").arg(CorpusFolder())));

        QTemporaryDir rootDir, dataDir, tempDir;
        QVERIFY(rootDir.isValid() && dataDir.isValid() && tempDir.isValid());
        Session s;
        s.root = rootDir.path();
        s.realRoot = QFileInfo(s.root).canonicalFilePath();
        s.data = dataDir.path();
        s.temp = tempDir.path();
        s.content = corpus;

        const QString photos = s.root + QStringLiteral("/photos");
        if (input == QLatin1String("mixed"))
            TestSupport::CopyTree(m_mixed.path(), photos);
        else
            QVERIFY(CopyPhotos(CorpusFolder(), input == QLatin1String("corpus") ? m_corpus : CorpusSubset, photos));
        QStringList args;
        if (mode == QLatin1String("in-place")) {
            args << QStringLiteral("--in-place");
        } else {
            const QString out = mode == QLatin1String("output") ? s.root + QStringLiteral("/out")
                                                                : photos + QStringLiteral("/out");
            QVERIFY(QDir().mkpath(out));
            args << QStringLiteral("--output") << out;
        }
        if (!format.isEmpty())
            args << QStringLiteral("--format") << format;
        if (perFile)
            args << QStringLiteral("--per-file");
        args << QStringLiteral("--");
        if (asList) {
            for (const QString &file : MixedList)
                args << photos + QLatin1Char('/') + file;
        } else {
            args << photos;
        }

        s.lines << QStringLiteral("# ferrowyn-cli on fixed inputs, compared line by line by tst_cli_golden")
                << QStringLiteral("# %1: %2 engine, %3, %4 format, given as %5")
                       .arg(input, perFile ? "per-file" : "fast", mode, format.isEmpty() ? "standard" : "custom",
                            asList ? "a list of files" : "the folder")
                << m_exifToolLine;
        s.Add(QStringLiteral("arguments"), {s.Normal(args.join(QLatin1Char(' ')))});
        const QStringList before = Tree(s.root, s.content);
        s.Add(QStringLiteral("tree before"), before);

        // The preview: one line per file, nothing changed, no journal.
        const Ran preview = Run(
            s, args.mid(0, args.indexOf(QStringLiteral("--")))
                   + QStringList{QStringLiteral("--dry-run"), QStringLiteral("--format-output"), QStringLiteral("tsv")}
                   + args.mid(args.indexOf(QStringLiteral("--"))));
        s.Add(QStringLiteral("preview (--dry-run --format-output tsv): exit %1").arg(preview.exitCode),
              Lines(s.Normal(preview.out)));
        s.Add(QStringLiteral("after the preview"),
              {Tree(s.root, s.content) == before ? QStringLiteral("tree unchanged") : QStringLiteral("tree changed"),
               QStringLiteral("journals: %1").arg(Journals(s.data).size())});

        // The run.
        const Ran run = Run(s, args);
        const QStringList journals = Journals(s.data);
        const QString journal = journals.value(0);
        s.Add(QStringLiteral("run: exit %1").arg(run.exitCode), Lines(s.Normal(run.out, journal)));
        s.Add(QStringLiteral("tree after the run"), Tree(s.root, s.content));
        s.Add(QStringLiteral("private temporary folder after the run"), Tree(s.temp, false));
        // The journal: one file, in the journal folder, named by its time.
        static const QRegularExpression journalName(QStringLiteral("^\\d{8}-\\d{6}-\\d{3}-\\d{2}\\.journal$"));
        QStringList journalFiles;
        for (const QString &file : journals) {
            const QFileInfo info(file);
            journalFiles << s.Normal(info.path()) + QLatin1Char('/')
                                + (journalName.match(info.fileName()).hasMatch() ? QStringLiteral("<TIME>-NN.journal")
                                                                                 : info.fileName());
        }
        s.Add(QStringLiteral("journal files"), journalFiles);
        s.Add(QStringLiteral("journal"), JournalLines(s, journal));
        s.Add(QStringLiteral("--list-runs"), ListRuns(s, journal));

        // Taken back.
        const Ran undo = Run(s, {QStringLiteral("--undo")});
        s.Add(QStringLiteral("--undo: exit %1").arg(undo.exitCode), Lines(s.Normal(undo.out, journal)));
        s.Add(QStringLiteral("tree after --undo"), Tree(s.root, s.content));
        s.Add(QStringLiteral("journal after --undo"), JournalLines(s, journal));
        s.Add(QStringLiteral("--list-runs after --undo"), ListRuns(s, journal));

        const QString goldenFile = GoldenFolder() + QLatin1Char('/') + QString::fromLatin1(QTest::currentDataTag())
                                   + QStringLiteral(".txt");
        if (Recording()) {
            QFile file(goldenFile);
            QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(goldenFile));
            QVERIFY(file.write(s.lines.join(QLatin1Char('\n')).toUtf8() + '\n') > 0);
            qInfo("recorded %s with %s", qPrintable(goldenFile), qPrintable(Program()));
            return;
        }
        QFile file(goldenFile);
        QVERIFY2(file.open(QIODevice::ReadOnly),
                 qPrintable(goldenFile + " is missing: record it with FERROWYN_GOLDEN_RECORD=1"));
        QStringList golden = Lines(QString::fromUtf8(file.readAll()));
        // ExifTool's version is noted, not compared: a newer ExifTool may read
        // a corpus photo otherwise, and then says so below.
        QString note;
        const qsizetype versionLine = golden.indexOf(QRegularExpression(QStringLiteral("^# exiftool ")));
        if (versionLine >= 0 && golden[versionLine] != m_exifToolLine) {
            note = QStringLiteral("recorded with %1, running with %2\n")
                       .arg(golden[versionLine].mid(2), m_exifToolLine.mid(2));
            golden[versionLine] = m_exifToolLine;
        }
        if (golden != s.lines) {
            qInfo().noquote()
                << QStringLiteral("%1 against %2:\n%3%4").arg(Program(), goldenFile, note, Difference(golden, s.lines));
            if (!s.errors.isEmpty())
                qInfo().noquote() << QStringLiteral("standard error:\n") + s.Normal(s.errors);
            QFAIL("the run differs from its golden file (the lines above: - recorded, + now)");
        }
    }
};

QTEST_MAIN(TestCliGolden)
#include "tst_cli_golden.moc"
