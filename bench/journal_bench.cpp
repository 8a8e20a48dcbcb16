// SPDX-License-Identifier: GPL-3.0-or-later
// Times what the run journal adds to a run: N renames with and without a
// journal line flushed to disk after each, then the undo of the journaled
// run, and the same for N copies. Prints milliseconds per file.
// Usage: ferrowyn-journal-bench FOLDER [N]   (FOLDER on the disk to measure)

#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"
#include "rename/journal/Journal.h"
#include "rename/journal/Undo.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

namespace {

// Joins folder, prefix and the index padded to six digits, e.g. prefix "IMG_" and 42 give
// FOLDER/IMG_000042.jpg, so the rename and copy loops can rebuild any file's name from its index
// alone.
QString Name(const QString &folder, const char *prefix, int i)
{
    return QStringLiteral("%1/%2%3.jpg").arg(folder, QLatin1String(prefix)).arg(i, 6, 10, QLatin1Char('0'));
}

// Stops at the first file that cannot be opened or written in full, and the caller then gives up
// on the whole benchmark.
bool MakeFiles(const QString &folder, int n)
{
    QByteArray content(200 * 1024, 'x'); // about a small photo
    for (int i = 0; i < n; ++i) {
        QFile file(Name(folder, "IMG_", i));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return false;
    }
    return true;
}

// Nanoseconds to milliseconds, spread over the n files: 4e9 ns for 2000 files gives 2.000 ms per
// file.
double MsPerFile(const QElapsedTimer &clock, int n) { return static_cast<double>(clock.nsecsElapsed()) / 1e6 / n; }

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fputs("usage: ferrowyn-journal-bench FOLDER [N]\n", stderr);
        return 2;
    }
    const QString root = args[1];
    // Without a count, 2000 files are made in each of the plain and journaled folders.
    const int n = args.size() > 2 ? args[2].toInt() : 2000;
    const QString plain = root + QStringLiteral("/plain"), journaled = root + QStringLiteral("/journaled"),
                  out = root + QStringLiteral("/out"), journals = root + QStringLiteral("/journal");
    // The out folder is only created: the copies of both copy passes land in it.
    for (const QString &folder : {plain, journaled, out})
        if (!QDir().mkpath(folder) || (folder != out && !MakeFiles(folder, n))) {
            std::fprintf(stderr, "cannot prepare %s\n", qPrintable(folder));
            return 2;
        }

    QElapsedTimer clock;
    clock.start();
    // The baseline: return values are ignored, so only the bare rename time is measured.
    for (int i = 0; i < n; ++i)
        Platform::RenameNoReplace(Name(plain, "IMG_", i), Name(plain, "new_", i));
    const double renamePlain = MsPerFile(clock, n);

    QString renameJournal;
    clock.restart();
    {
        // The journal lives in its own block, so it is destroyed before the undo reads its file,
        // and its destruction is counted in the journaled time.
        Rename::RunJournal journal(journals);
        if (!journal.Prepare())
            return 2;
        for (int i = 0; i < n; ++i) {
            Platform::RenameNoReplace(Name(journaled, "IMG_", i), Name(journaled, "new_", i));
            if (!journal.RecordRename(Name(journaled, "IMG_", i), Name(journaled, "new_", i)))
                return 2;
        }
        // The path is taken while the journal still exists; the undo below needs it.
        renameJournal = journal.FilePath();
    }
    const double renameJournaled = MsPerFile(clock, n);
    clock.restart();
    // Undo time covers taking back all n journaled renames.
    const Rename::UndoResult renameUndo = Rename::UndoRun(renameJournal, journals);
    const double renameUndone = MsPerFile(clock, n);

    clock.restart();
    // Copies from the plain folder's renamed files, which the first loop produced.
    for (int i = 0; i < n; ++i)
        Main::CopyFileChecked(Name(plain, "new_", i), Name(out, "plain_", i));
    const double copyPlain = MsPerFile(clock, n);

    QString copyJournal;
    clock.restart();
    {
        Rename::RunJournal journal(journals);
        for (int i = 0; i < n; ++i) {
            // The copy is journaled before it is made; a line number of 0 means the entry could
            // not be written, and the number is then used to confirm the finished copy.
            const int line = journal.RecordCopyAhead(Name(plain, "new_", i), Name(out, "copy_", i));
            if (line == 0)
                return 2;
            Main::CopyFileChecked(Name(plain, "new_", i), Name(out, "copy_", i));
            if (!journal.RecordCopyMade(line, Name(out, "copy_", i)))
                return 2;
        }
        copyJournal = journal.FilePath();
    }
    const double copyJournaled = MsPerFile(clock, n);
    clock.restart();
    const Rename::UndoResult copyUndo = Rename::UndoRun(copyJournal, journals);
    const double copyUndone = MsPerFile(clock, n);

    std::printf("%d files of 200 KB in %s\n", n, qPrintable(root));
    std::printf("%-8s %14s %14s %14s\n", "action", "plain ms/file", "+journal ms/f", "undo ms/file");
    std::printf("%-8s %14.3f %14.3f %14.3f\n", "rename", renamePlain, renameJournaled, renameUndone);
    std::printf("%-8s %14.3f %14.3f %14.3f\n", "copy", copyPlain, copyJournaled, copyUndone);
    // Success needs both undos to report everything undone and exactly n entries each; setup
    // failures return 2 earlier, an incomplete undo returns 1.
    const bool ok = renameUndo.allUndone && copyUndo.allUndone && renameUndo.undone.size() == n
                    && copyUndo.undone.size() == n;
    std::printf("undo complete: %s\n", ok ? "yes" : "NO");
    return ok ? 0 : 1;
}
