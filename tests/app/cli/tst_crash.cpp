// SPDX-License-Identifier: GPL-3.0-or-later
// ferrowyn-cli stopped at every step it takes on the disk. A first run
// counts the run's calls on the test's folder (renames, links, unlinks,
// writes, flushes, closes of written files, new folders and new files:
// tests/support/unsafe_fs_shim.cpp); then the run is killed (SIGKILL) at
// each of them in turn, and after each kill
// - `--undo` must put back every photo and remove everything the run made,
//   and say "Run undone" only when the tree is exactly as it was; whatever
//   it leaves it names, with exit status 1;
// - an ordinary second run instead (the default engine, no undo) must lose
//   no photo, keep none under two date names and leave nothing of the
//   killed run behind.
// Both are checked on the one state the kill left. Each row names the run
// (copy or in place, engine, format, whether the file system refuses safe
// renames) and the call it was killed at.
//
// A kill after one call leaves the disk as a kill before the next one does
// (only flags, times and permissions are set in between), so each state
// between two calls is made once, and its row names both calls. The fast
// engine is stopped at every such state; the per-file engine, which waits
// for ExifTool at each photo, at a spread of them and right after the first
// call of each kind. The runs go side by side, each in a folder of its own.
//
// A state that shows one of the faults the code has today (FaultsToday) is
// expected to fail for it, as long as every problem found is about what
// that fault leaves. Once a fault is mended its states pass, or, where they
// still show it, Qt Test reports the unexpected pass; the fault then goes
// from the list.
#include "rename/journal/Journal.h"
#include "support/TestPhotos.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

const QString Folders = QStringLiteral("YYYY/MM/DD-HH_NN_SS");

// How a run is asked for.
struct Config {
    bool inPlace = false;
    bool perFile = false;
    bool folders = false; // the format with folder steps
    bool refused = false; // renameat2(RENAME_NOREPLACE) and link() refused, as on exFAT

    QString Name() const
    {
        return QStringList{inPlace ? QStringLiteral("in place") : QStringLiteral("copy"),
                           perFile ? QStringLiteral("per-file") : QStringLiteral("fast"),
                           folders ? Folders : QStringLiteral("standard format"),
                           refused ? QStringLiteral("no safe rename") : QStringLiteral("safe rename")}
            .join(QStringLiteral(", "));
    }
};

// One counted file-system call, its path relative to the run's folder.
struct Call {
    QString kind;
    QString function;
    QString path;
};

// A state the run is killed in: after call `gap` and before call `gap + 1`
// (counted from 1 over all kinds; 0 is before the first). The shim gets
// there by stopping at call `n` of `kind`, before or after it.
struct KillPoint {
    int config = 0;
    int gap = 0;
    QString kind;
    int n = 0;
    bool after = false;
    QString name;
};

// Faults of today's code that a state a kill leaves shows (see KnownFaults),
// each with the paths it leaves as they should not be.
using Known = QMap<QString, QSet<QString>>;

struct Outcome {
    QStringList undo;    // what is wrong after the kill and --undo
    QStringList nextRun; // what is wrong after the kill and a second run
    Known undoKnown;
    Known nextRunKnown;
};

struct FileState {
    QByteArray hash;
    qint64 size = 0;
    bool photo = false; // a JPEG, and not one of our temporary files
    bool claim = false; // a name claimed by a copy or rename, holding its text
    bool operator==(const FileState &) const = default;
};

// What lies under the run's folders: files with a hash of their content,
// and folders, by full path.
struct Tree {
    QMap<QString, FileState> files;
    QSet<QString> folders;
    bool operator==(const Tree &) const = default;
};

bool IsOurTemporary(const QString &path) { return QFileInfo(path).fileName().startsWith(".ferrowyn-part-"); }

Tree Look(const QStringList &roots)
{
    Tree tree;
    for (const QString &root : roots) {
        QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (it.fileInfo().isDir()) {
                tree.folders.insert(path);
                continue;
            }
            QFile file(path);
            const QByteArray content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
            tree.files.insert(path, {QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex(),
                                     content.size(), content.startsWith("\xFF\xD8") && !IsOurTemporary(path),
                                     content.startsWith("ferrowyn claim ")});
        }
    }
    return tree;
}

// The photos holding `hash`.
QStringList PlacesOf(const Tree &tree, const QByteArray &hash)
{
    QStringList places;
    for (auto it = tree.files.cbegin(); it != tree.files.cend(); ++it)
        if (it->photo && it->hash == hash)
            places << it.key();
    return places;
}

// What the journals under `data` hold: their renames and copies, old path
// -> new path, and the folders the run made.
struct Journal {
    QMultiMap<QString, QString> actions;
    QSet<QString> folders;
};

Journal ReadJournals(const QString &data)
{
    Journal journal;
    const QDir journals(data + "/Quenwick/Ferrowyn/journal");
    for (const QString &name : journals.entryList({"*.journal"}, QDir::Files)) {
        const Rename::JournalContents contents = Rename::ReadJournal(journals.filePath(name), journals.path());
        for (const Rename::JournalEntry &entry : contents.entries)
            journal.actions.insert(entry.OldPath(), entry.NewPath());
        for (const Rename::JournalFolder &folder : contents.folders)
            journal.folders.insert(folder.Path());
    }
    return journal;
}

// Faults a kill can show, each as the state it leaves. A fault the code
// has is listed in FaultsToday, so that its rows are expected to fail.
// Copying, a copy made first and recorded after.
const QString CopyRecordedAfter = QStringLiteral("copies are recorded after they are made");
// In place, a rename recorded once it is made.
const QString RenameRecordedAfter = QStringLiteral("the per-file engine records a rename after it is made");
// The folders of the format's steps made, then recorded.
const QString FolderRecordedAfter = QStringLiteral("folders are recorded after they are made");
// A claim is made empty, then its text is written: one killed in between
// must still count as a claim for undo and for the next run.
const QString EmptyClaim = QStringLiteral("a claim killed before its text is written stays as an empty file");
// The ones not mended yet (none today): a mended fault goes from this list.
const QStringList FaultsToday{};

// Which of them the state `killed` shows, with the journal as the kill left it.
Known KnownFaults(const Config &config, const Tree &before, const Tree &killed, const Journal &journal)
{
    const QList<QString> newPaths = journal.actions.values();
    QSet<QString> named; // the folders the journal names an action in
    for (const QString &path : newPaths)
        named.insert(QFileInfo(path).path());
    const QString recordedAfter = !config.inPlace  ? CopyRecordedAfter
                                  : config.perFile ? RenameRecordedAfter
                                                   : QString();
    Known shown;
    for (auto it = killed.files.cbegin(); it != killed.files.cend(); ++it) {
        if (before.files.contains(it.key()))
            continue;
        // An empty claim where undo cleans (a folder the journal names) is
        // one it must remove; elsewhere it is what an unrecorded step left.
        const bool knownFolder = named.contains(QFileInfo(it.key()).path());
        if (it->size == 0 && !IsOurTemporary(it.key()))
            shown[knownFolder                ? EmptyClaim
                  : !recordedAfter.isEmpty() ? recordedAfter
                                             : FolderRecordedAfter]
                << it.key();
        // A photo under a name the journal does not hold, or what a copy or
        // a rename was making in a folder the journal names no action in
        // (undo cleans only those).
        else if (!recordedAfter.isEmpty()
                 && ((it->photo && !newPaths.contains(it.key()))
                     || ((IsOurTemporary(it.key()) || it->claim) && !named.contains(QFileInfo(it.key()).path()))))
            shown[recordedAfter] << it.key();
    }
    for (const QString &folder : killed.folders)
        if (!before.folders.contains(folder) && !journal.folders.contains(folder))
            shown[FolderRecordedAfter] << folder;
    Known known;
    for (auto it = shown.cbegin(); it != shown.cend(); ++it)
        if (FaultsToday.contains(it.key()))
            known.insert(it.key(), *it);
    return known;
}

// Whether `text` names `path` as a whole path, not as the start of a longer one.
bool Names(const QString &text, const QString &path)
{
    return text.contains(QRegularExpression(QRegularExpression::escape(path) + "(?=[\\s:;,.)]|$)"));
}

// A path with the numbers that change from run to run (process ids, times) masked.
QString Masked(QString path)
{
    path.replace(QRegularExpression(QStringLiteral("(\\.journal\\.key-)[0-9]+-[0-9a-f]+$")), QStringLiteral("\\1#-#"));
    return path.replace(QRegularExpression(QStringLiteral("[0-9]+")), QStringLiteral("#"));
}

// A path as a row shows it: the run's journal and its temporary files by what they are.
QString Shown(const QString &path)
{
    if (path.endsWith(".journal"))
        return QStringLiteral("the journal");
    QString shown = path;
    shown.replace(QRegularExpression(QStringLiteral("\\.journal\\.key-[0-9]+-[0-9a-f]+$")),
                  QStringLiteral(".journal.key-PID-RANDOM"));
    return shown.replace(QRegularExpression(QStringLiteral("\\.ferrowyn-part-[0-9]+-")),
                         QStringLiteral(".ferrowyn-part-PID-"));
}

struct Ran {
    bool crashed = false;
    int exitCode = -1;
    QString output;
};

Ran RunCli(const QStringList &args, const QProcessEnvironment &env)
{
    QProcess cli;
    cli.setProcessEnvironment(env);
    cli.setProcessChannelMode(QProcess::MergedChannels);
    cli.start(QStringLiteral(FERROWYN_CLI), args);
    if (!cli.waitForFinished(180000)) {
        cli.kill();
        cli.waitForFinished();
        return {true, -1, QStringLiteral("(did not finish)")};
    }
    return {cli.exitStatus() == QProcess::CrashExit, cli.exitCode(), QString::fromUtf8(cli.readAll())};
}

// Runs `job(i)` for i in 0 .. count-1 on a few threads: the per-file runs
// mostly wait, for ExifTool and for the pause after it.
void OnThreads(int count, const std::function<void(int)> &job)
{
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            for (int i = next++; i < count; i = next++)
                job(i);
        });
    for (std::thread &thread : threads)
        thread.join();
}

bool RemoveTree(const QString &path) { return !QFileInfo::exists(path) || QDir(path).removeRecursively(); }

} // namespace

class TestCrash : public QObject {
    Q_OBJECT

    QTemporaryDir m_work{Workspace()};
    QString m_base;     // m_work's path, its links resolved as the journal writes paths
    QString m_template; // the photos, and the output folder a copy starts with
    // Filled on several threads at once, each slot by one.
    QList<Config> m_configs;
    std::vector<QList<Call>> m_calls;   // each configuration's counted calls
    std::vector<QString> m_countErrors; // why they could not be counted
    QList<KillPoint> m_points;
    std::vector<Outcome> m_outcomes;

    // The runs are killed, not the machine: what they leave is the same on
    // a file system in memory, which spares the time of the flushes.
    static QString Workspace()
    {
        const QFileInfo shm(QStringLiteral("/dev/shm"));
        return (shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath()) + "/tst_crash-XXXXXX";
    }

    // A fresh copy of the fixture under `at`/root; the run's paths.
    QString Fixture(const QString &at, const Config &config) const
    {
        const QString root = at + "/root";
        RemoveTree(at);
        TestSupport::CopyTree(m_template + "/tree", root + "/tree");
        if (!config.inPlace)
            TestSupport::CopyTree(m_template + "/out", root + "/out");
        QDir().mkpath(root + "/data");
        QDir().mkpath(at + "/temp");
        return root;
    }

    static QStringList Args(const Config &config, const QString &root, bool perFile)
    {
        QStringList args = config.inPlace ? QStringList{"--in-place"} : QStringList{"--output", root + "/out"};
        if (config.folders)
            args << "--format" << Folders;
        if (perFile)
            args << "--per-file";
        return args << root + "/tree";
    }

    static QProcessEnvironment Environment(const QString &at)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("FERROWYN_EXIFTOOL");
        env.remove("LD_PRELOAD");
        env.insert("XDG_DATA_HOME", at + "/root/data");
        env.insert("TEMP", at + "/temp");
        return env;
    }

    static QProcessEnvironment Shimmed(const QString &at, const Config &config)
    {
        QProcessEnvironment env = Environment(at);
        env.insert("LD_PRELOAD", FERROWYN_UNSAFE_FS_SHIM);
        env.insert("FERROWYN_SHIM_ROOT", at + "/root");
        env.insert("FERROWYN_SHIM_COUNT_FILE", at + "/calls");
        if (config.refused) {
            env.insert("FERROWYN_SHIM_NOREPLACE", "EINVAL");
            env.insert("FERROWYN_SHIM_LINK", "EPERM");
        }
        return env;
    }

    static QList<Call> ReadCalls(const QString &at)
    {
        QList<Call> calls;
        QFile file(at + "/calls");
        if (!file.open(QIODevice::ReadOnly))
            return calls;
        const QString root = at + "/root/";
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split('\t');
            if (fields.size() == 4)
                calls << Call{QString::fromUtf8(fields[1]), QString::fromUtf8(fields[2]),
                              QString::fromUtf8(fields[3]).remove(root)};
        }
        return calls;
    }

    // The calls of one run of `config`, or why they could not be counted.
    QString Count(int c)
    {
        const Config &config = m_configs[c];
        const QString at = m_base + QStringLiteral("/count-%1").arg(c);
        const QString root = Fixture(at, config);
        const Ran ran = RunCli(Args(config, root, config.perFile), Shimmed(at, config));
        m_calls[c] = ReadCalls(at);
        if (ran.crashed || ran.exitCode != 1) // 1: the undated photo
            return QStringLiteral("the counting run ended with %1: %2").arg(ran.exitCode).arg(ran.output);
        if (m_calls[c].isEmpty())
            return QStringLiteral("no call was counted");
        return {};
    }

    // The states to kill the run in.
    QList<KillPoint> PointsOf(int c) const
    {
        const QList<Call> &calls = m_calls[c];
        const qsizetype last = calls.size();
        // Each call as the shim counts it: its place among the calls of its kind.
        QList<int> ordinal;
        QMap<QString, int> seen;
        for (const Call &call : calls)
            ordinal << ++seen[call.kind];
        auto at = [&](int gap, bool after) {
            KillPoint point;
            point.config = c;
            point.gap = gap;
            point.after = after;
            const Call &call = calls[after ? gap - 1 : gap];
            point.kind = call.kind;
            point.n = ordinal[after ? gap - 1 : gap];
            QString name = QStringLiteral("%1: %2 %3 %4 %5")
                               .arg(m_configs[c].Name(), after ? "after" : "before", call.kind)
                               .arg(point.n)
                               .arg(Shown(call.path));
            // The same state named by the neighbouring call.
            if (after && gap < last)
                name += QStringLiteral(" (= before %1 %2)").arg(calls[gap].kind).arg(ordinal[gap]);
            else if (!after && gap > 0)
                name += QStringLiteral(" (= after %1 %2)").arg(calls[gap - 1].kind).arg(ordinal[gap - 1]);
            point.name = name;
            return point;
        };
        // Every state; for the per-file engine, which waits for ExifTool at
        // each photo, a spread of them and the state right after the first
        // call of each kind.
        QSet<int> gaps;
        const int stride = m_configs[c].perFile ? static_cast<int>(last / 6 + 1) : 1;
        for (int gap = 0; gap <= last; gap += stride)
            gaps << gap;
        gaps << static_cast<int>(last);
        for (int i = 0; i < last; ++i)
            if (ordinal[i] == 1)
                gaps << i + 1;
        QList<int> sorted(gaps.cbegin(), gaps.cend());
        std::sort(sorted.begin(), sorted.end());
        QList<KillPoint> points;
        // Named alternately after the call before and before the call after.
        for (const int gap : std::as_const(sorted))
            points << at(gap, gap == last || (gap > 0 && gap % 2 == 1));
        return points;
    }

    Outcome Kill(int index) const
    {
        const KillPoint &point = m_points[index];
        const Config &config = m_configs[point.config];
        const QString at = m_base + QStringLiteral("/kill-%1").arg(index);
        const QString root = Fixture(at, config);
        const QStringList folders = config.inPlace ? QStringList{root + "/tree"}
                                                   : QStringList{root + "/tree", root + "/out"};
        const Tree before = Look(folders);
        Outcome outcome;

        QProcessEnvironment env = Shimmed(at, config);
        env.insert("FERROWYN_SHIM_KILL_CALLS", point.kind);
        env.insert("FERROWYN_SHIM_KILL_AT", QString::number(point.n));
        env.insert("FERROWYN_SHIM_KILL_WHEN", point.after ? "after" : "before");
        const Ran killed = RunCli(Args(config, root, config.perFile), env);
        // Stopped at the call the counting run made at that place.
        const Call &expected = m_calls[point.config][point.after ? point.gap - 1 : point.gap];
        const QList<Call> made = ReadCalls(at);
        if (!killed.crashed || made.size() != point.n || made.last().function != expected.function
            || Masked(made.last().path) != Masked(expected.path)) {
            const QString problem =
                QStringLiteral("the run was not killed at %1 %2 %3 %4 as counted (%5 such calls, last %6 %7): %8")
                    .arg(point.after ? "after" : "before", point.kind)
                    .arg(point.n)
                    .arg(expected.path)
                    .arg(made.size())
                    .arg(made.isEmpty() ? QString() : made.last().function,
                         made.isEmpty() ? QString() : made.last().path, killed.output);
            outcome.undo = outcome.nextRun = {problem};
            return outcome;
        }
        const Tree left = Look(folders);
        const Journal journal = ReadJournals(root + "/data");
        outcome.undoKnown = KnownFaults(config, before, left, journal);
        // The only fault a second run does not mend.
        if (outcome.undoKnown.contains(EmptyClaim))
            outcome.nextRunKnown.insert(EmptyClaim, outcome.undoKnown.value(EmptyClaim));
        TestSupport::CopyTree(root, at + "/killed");

        const Ran undo = RunCli({"--undo"}, Environment(at));
        outcome.undo = UndoProblems(before, Look(folders), journal, undo);

        // The second run starts from the state the kill left.
        for (const QString &folder : folders) {
            RemoveTree(folder);
            TestSupport::CopyTree(at + "/killed/" + QFileInfo(folder).fileName(), folder);
        }
        const Ran next = RunCli(Args(config, root, false), Environment(at));
        outcome.nextRun = NextRunProblems(config, root, before, left, Look(folders), next);
        RemoveTree(at);
        return outcome;
    }

    // After --undo: nothing lost, nothing left unnamed, "Run undone" only when all is back.
    static QStringList UndoProblems(const Tree &before, const Tree &after, const Journal &journal, const Ran &undo)
    {
        QStringList problems;
        if (undo.crashed)
            problems << QStringLiteral("--undo crashed");
        QStringList unnamed; // what is not as before: undo must name it
        for (auto it = before.files.cbegin(); it != before.files.cend(); ++it) {
            if (!it->photo) {
                if (after.files.value(it.key()) != *it)
                    problems << QStringLiteral("%1 is gone or changed").arg(it.key());
                continue;
            }
            const QStringList places = PlacesOf(after, it->hash);
            if (places.isEmpty())
                problems << QStringLiteral("the photo %1 is lost").arg(it.key());
            else if (places.size() > 1)
                problems << QStringLiteral("the photo %1 is kept %2 times: %3")
                                .arg(it.key())
                                .arg(places.size())
                                .arg(places.join(QStringLiteral(", ")));
            else if (places[0] != it.key() && !journal.actions.contains(it.key(), places[0]))
                problems << QStringLiteral("the photo %1 is at %2, which the journal does not know")
                                .arg(it.key(), places[0]);
            else if (places[0] != it.key())
                unnamed << places[0];
        }
        for (auto it = after.files.cbegin(); it != after.files.cend(); ++it)
            if (!before.files.contains(it.key()) && !unnamed.contains(it.key()))
                unnamed << it.key();
        for (const QString &folder : after.folders)
            if (!before.folders.contains(folder))
                unnamed << folder;
        for (const QString &folder : before.folders)
            if (!after.folders.contains(folder))
                problems << QStringLiteral("the folder %1 is gone").arg(folder);

        const bool same = before == after;
        if (undo.exitCode == 0 && !same)
            problems << QStringLiteral("--undo says \"Run undone\", but the tree is not as it was");
        if (undo.exitCode == 2 && !same)
            problems << QStringLiteral("--undo did nothing (exit status 2), but the tree is not as it was");
        // A killed run's journal ends early: undo takes back what it records
        // and still ends with 1, as the run may have done more.
        const bool endsEarly = undo.output.contains("The journal ends early");
        if (undo.exitCode == 1 && same && !endsEarly)
            problems << QStringLiteral("--undo says actions are left, but the tree is as it was");
        if (undo.exitCode == 0 && !undo.output.contains("Run undone: "))
            problems << QStringLiteral("--undo ended with 0 without \"Run undone\"");
        if (undo.exitCode == 1 && !endsEarly && !undo.output.contains("Run not fully undone"))
            problems << QStringLiteral("--undo ended with 1 without \"Run not fully undone\"");
        if (undo.exitCode == 1 && endsEarly && !same && !undo.output.contains("Run not fully undone"))
            problems << QStringLiteral("--undo leaves the tree changed but says only that the journal ends early");
        if (undo.exitCode < 0 || undo.exitCode > 2)
            problems << QStringLiteral("--undo ended with %1").arg(undo.exitCode);
        for (const QString &path : std::as_const(unnamed))
            if (!Names(undo.output, path))
                problems << QStringLiteral("%1 is left, and --undo does not name it").arg(path);
        return problems;
    }

    // After a second run: every photo once (a copy once more), under its
    // date name when it has a date, and nothing of the killed run left.
    static QStringList NextRunProblems(const Config &config, const QString &root, const Tree &before,
                                       const Tree &killed, const Tree &after, const Ran &next)
    {
        QStringList problems;
        if (next.crashed || next.exitCode != 1) // 1: the undated photo
            problems << QStringLiteral("the second run ended with %1: %2").arg(next.exitCode).arg(next.output);
        const QString tree = root + "/tree";
        const QString out = root + "/out";
        QSet<QByteArray> known;
        for (const FileState &file : before.files)
            known.insert(file.hash);
        for (auto it = after.files.cbegin(); it != after.files.cend(); ++it)
            if (!before.files.contains(it.key()) && (!it->photo || !known.contains(it->hash)))
                problems << QStringLiteral("%1 is left").arg(it.key());
        for (auto it = before.files.cbegin(); it != before.files.cend(); ++it) {
            const bool original = it->photo && it.key().startsWith(tree + "/");
            if (!original || !config.inPlace) {
                if (after.files.value(it.key()) != *it)
                    problems << QStringLiteral("%1 is gone or changed").arg(it.key());
                if (!original)
                    continue;
            }
            // The date stamp of each photo; the undated one has none.
            const QString stamp = QMap<QString, QString>{{"a.jpg", "2019-06-15-14_03_22"},
                                                         {"b.jpg", "2019-06-15-14_03_22"},
                                                         {"c.jpg", "2020-01-02-03_04_05"}}
                                      .value(QFileInfo(it.key()).fileName());
            QString dated = stamp;
            if (config.folders && !stamp.isEmpty())
                dated.replace(4, 1, '/').replace(7, 1, '/'); // 2019/06/15-14_03_22
            // In place the folder steps start from the photo's own folder: a
            // second run files a photo the killed run filed once more.
            const QRegularExpression dateName(QRegularExpression::anchoredPattern(
                QRegularExpression::escape((config.inPlace ? tree : out) + "/") + (config.inPlace ? "(.+/)?" : "")
                + QRegularExpression::escape(dated) + "(_[0-9]+)?\\.jpg"));
            const QStringList places = PlacesOf(after, it->hash);
            if (config.inPlace) {
                if (places.size() != 1)
                    problems << QStringLiteral("the photo %1 is %2")
                                    .arg(it.key(), places.isEmpty() ? QStringLiteral("lost")
                                                                    : "at " + places.join(QStringLiteral(", ")));
                else if (stamp.isEmpty() ? places[0] != it.key() : !dateName.match(places[0]).hasMatch())
                    problems << QStringLiteral("the photo %1 is at %2").arg(it.key(), places[0]);
                continue;
            }
            // Copied once more, under its date name; the copies the killed
            // run finished stay.
            const qsizetype copies = places.size() - 1;
            const qsizetype earlier = PlacesOf(killed, it->hash).size() - 1;
            if (copies != (stamp.isEmpty() ? 0 : earlier + 1))
                problems << QStringLiteral("the photo %1 has %2 copies after %3 before the second run: %4")
                                .arg(it.key())
                                .arg(copies)
                                .arg(earlier)
                                .arg(places.join(QStringLiteral(", ")));
            for (const QString &place : places)
                if (place != it.key() && !dateName.match(place).hasMatch())
                    problems << QStringLiteral("the copy %1 of %2 is not under its date name").arg(place, it.key());
        }
        return problems;
    }

    // Reports one row's problems. A state that shows a known fault is
    // expected to fail for it, as long as every problem is about a path the
    // fault leaves (or is undo's word on the whole run).
    void Check(int point, const QStringList &problems, const Known &known, const QString &then)
    {
        QSet<QString> paths;
        for (const QSet<QString> &left : known)
            paths += left;
        QStringList unexplained;
        for (const QString &problem : problems)
            if (!problem.startsWith("--undo says \"Run undone\"") && !problem.startsWith("--undo did nothing")
                && std::none_of(paths.cbegin(), paths.cend(),
                                [&](const QString &path) { return Names(problem, path); }))
                unexplained << problem;
        if (!known.isEmpty() && unexplained.isEmpty())
            QEXPECT_FAIL("", qPrintable(known.keys().join(QStringLiteral("; "))), Abort);
        QVERIFY2(problems.isEmpty(),
                 qPrintable(QStringLiteral("killed %1, then %2:\n  %3")
                                .arg(m_points[point].name, then, problems.join(QStringLiteral("\n  ")))));
    }

    void Rows()
    {
        QTest::addColumn<int>("point");
        for (int i = 0; i < m_points.size(); ++i)
            QTest::newRow(qPrintable(m_points[i].name)) << i;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!TestSupport::RealExifTool().isEmpty(), "exiftool must be installed");
        QVERIFY(m_work.isValid());
        m_base = QFileInfo(m_work.path()).canonicalFilePath();
        // Four photos: two of one second, one of another day, one without a
        // date; a file of the user's beside them; and in the output folder a
        // photo of the user's under the name the first copy would take.
        m_template = m_base + "/template";
        const QString tree = m_template + "/tree";
        QVERIFY(QDir().mkpath(tree) && QDir().mkpath(m_template + "/out"));
        auto photo = [](const QString &path, const QString &date, const QString &description) {
            QMap<QString, QString> tags{{"ImageDescription", description}};
            if (!date.isEmpty())
                tags.insert("DateTimeOriginal", date);
            return TestSupport::MakePhoto(path, tags);
        };
        QVERIFY(photo(tree + "/a.jpg", "2019:06:15 14:03:22", "a"));
        QVERIFY(photo(tree + "/b.jpg", "2019:06:15 14:03:22", "b"));
        QVERIFY(photo(tree + "/c.jpg", "2020:01:02 03:04:05", "c"));
        QVERIFY(photo(tree + "/d.jpg", {}, "d"));
        QVERIFY(photo(m_template + "/out/2019-06-15-14_03_22.jpg", {}, "the user's"));
        QFile notes(tree + "/notes.txt");
        QVERIFY(notes.open(QIODevice::WriteOnly) && notes.write("mine\n") == 5);
        notes.close();

        QElapsedTimer clock;
        clock.start();
        for (const bool inPlace : {false, true})
            for (const bool perFile : {false, true})
                for (const bool folders : {false, true})
                    for (const bool refused : {false, true})
                        m_configs << Config{inPlace, perFile, folders, refused};
        m_calls.resize(static_cast<size_t>(m_configs.size()));
        m_countErrors.resize(static_cast<size_t>(m_configs.size()));
        OnThreads(static_cast<int>(m_configs.size()), [this](int c) { m_countErrors[c] = Count(c); });
        for (int c = 0; c < m_configs.size(); ++c) {
            QVERIFY2(m_countErrors[c].isEmpty(), qPrintable(m_configs[c].Name() + ": " + m_countErrors[c]));
            // A run that makes the same calls whether or not the file system
            // refuses safe renames (a copy moves its own temporary file over
            // its own claim) is killed once.
            if (m_configs[c].refused) {
                const QList<Call> &safe = m_calls[c - 1], &refused = m_calls[c];
                auto same = [](const Call &a, const Call &b) {
                    return a.function == b.function && Masked(a.path) == Masked(b.path);
                };
                if (std::equal(safe.cbegin(), safe.cend(), refused.cbegin(), refused.cend(), same)) {
                    qInfo("%s: the same calls as with safe renames", qPrintable(m_configs[c].Name()));
                    continue;
                }
            }
            m_points << PointsOf(c);
        }
        m_outcomes.resize(static_cast<size_t>(m_points.size()));
        OnThreads(static_cast<int>(m_points.size()), [this](int i) { m_outcomes[i] = Kill(i); });
        qInfo("%lld runs killed in %.1f s", static_cast<long long>(m_points.size()), clock.elapsed() / 1000.0);
    }

    void killedThenUndone_data() { Rows(); }
    void killedThenUndone()
    {
        QFETCH(int, point);
        const Outcome &outcome = m_outcomes[static_cast<size_t>(point)];
        Check(point, outcome.undo, outcome.undoKnown, QStringLiteral("--undo"));
    }

    void killedThenRunAgain_data() { Rows(); }
    void killedThenRunAgain()
    {
        QFETCH(int, point);
        const Outcome &outcome = m_outcomes[static_cast<size_t>(point)];
        Check(point, outcome.nextRun, outcome.nextRunKnown, QStringLiteral("a second run"));
    }
};

QTEST_GUILESS_MAIN(TestCrash)
#include "tst_crash.moc"
