// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/UndoCommand.h"

#include "app/cli/Console.h"
#include "app/cli/ProcessSetup.h"
#include "platform/Events.h"
#include "rename/journal/Undo.h"

namespace Cli {

namespace {

// Runs the --undo and --list-runs commands over the journals in the default journal folder and
// turns their results into console text. UndoCommand picks the journal, hooks stop signals and
// drives Rename::UndoRun under a progress bar. It then prints what was taken back, removed, left
// and noted, and chooses an exit status. ListRunsCommand prints one line per run summary, with a
// state chosen in a fixed order of precedence. Paths go through ShowName and journal texts through
// ConsoleText, so a name cannot steer the terminal.
QString Started(const QDateTime &utc)
{
    // The time is kept in UTC and shown in local time; an invalid one prints a placeholder instead
    // of an empty column.
    return utc.isValid() ? utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                         : QStringLiteral("(time unknown)");
}

QString ItemLine(const QString &label, const Rename::UndoItem &item)
{
    // A rename is shown new -> old, the direction the undo moves the file; a copy names the copy
    // first and its source in brackets.
    QString line =
        item.kind == Rename::JournalAction::Rename
            ? QStringLiteral("%1 %2 -> %3").arg(label, ShowName(item.newPath), ShowName(item.oldPath))
            : QStringLiteral("%1 copy %2 (of %3)").arg(label, ShowName(item.newPath), ShowName(item.oldPath));
    if (!item.reason.isEmpty())
        line += QStringLiteral(": ") + item.reason;
    return line + QLatin1Char('\n');
}

} // namespace

int UndoCommand(const QString &journalFile)
{
    ConsoleStream &out = ConsoleStream::Out();
    QString file = journalFile;
    // The folder is read even when a file is given, because UndoRun takes it too.
    const QString folder = Rename::DefaultJournalFolder();
    if (file.isEmpty()) {
        file = Rename::LatestJournal(folder);
        if (file.isEmpty()) {
            ConsoleStream::Err().Write(
                QStringLiteral("ferrowyn-cli: there is no run to undo (none left to take back in %1)\n")
                    .arg(ShowName(folder)));
            return 2;
        }
    }
    // A signal stops the undo between two actions, and its report is
    // printed; a second one ends the program at once.
    int signals = 0;
    // Only the first signal returns true, so the program goes on and the progress callback sees
    // signals > 0; from the second on it returns false and the program ends with 130.
    EndOnSignals([&signals] { return ++signals == 1; });
    Rename::UndoResult result;
    {
        // The block ends the bar's life before any report line is written.
        ConsoleProgressBar bar(ConsoleStream::Err());
        result = Rename::UndoRun(file, folder, [&](int tried, int total) {
            // With 3 of 12 tried, the bar shows 25% and the caption "4 of 12", the action about to
            // be tried; a total of 0 keeps the bar at 0 instead of dividing by zero.
            bar.SetValue(total > 0 ? 100.0 * tried / total : 0);
            bar.SetText(QStringLiteral("Taking back: %1 of %2").arg(tried + 1).arg(total));
            // A pending signal only reaches its handler while events run; returning false then
            // asks UndoRun to stop before the next action.
            Platform::DoEvents();
            return signals == 0;
        });
    }
    // With an error nothing was done, so no list is printed and the status is 2.
    if (!result.error.isEmpty()) {
        ConsoleStream::Err().Write(QStringLiteral("ferrowyn-cli: %1\n").arg(ConsoleText(result.error)));
        return 2;
    }
    for (const Rename::UndoItem &item : result.undone)
        out.Write(ItemLine(item.kind == Rename::JournalAction::Rename ? QStringLiteral("Renamed back:")
                                                                      : QStringLiteral("Removed"),
                           item));
    for (const QByteArray &folder : result.foldersRemoved)
        out.Write(QStringLiteral("Removed folder %1\n").arg(ShowName(folder)));
    for (const Rename::UndoItem &item : result.notUndone)
        out.Write(ItemLine(QStringLiteral("Not undone:"), item));
    for (const QString &note : result.notes)
        out.Write(QStringLiteral("Note: %1\n").arg(ConsoleText(note)));
    // allUndone is checked before stopped, so a run whose last action was taken back before the
    // stop took effect still ends with 0.
    if (result.allUndone) {
        out.Write(QStringLiteral("Run undone: %1\n").arg(ShowName(file)));
        return 0;
    }
    if (result.stopped) {
        out.Write(QStringLiteral("Stopped: %1 action(s) not tried yet, %2 left as they are. Run --undo %3 again to "
                                 "take back the rest.\n")
                      .arg(result.notReached)
                      .arg(result.notUndone.size())
                      .arg(ShowName(file)));
        // 130 is the same status EndOnSignals uses when a signal ends the program.
        return 130;
    }
    if (result.endsEarly)
        out.Write(QStringLiteral("The journal ends early: its last lines are missing (the run was killed, or the "
                                 "journal was cut), so the run may have done more than it records, and that is not "
                                 "undone: %1\n")
                      .arg(ShowName(file)));
    // When the journal ends early and every recorded action was undone, only the early-end note is
    // printed; either way the status is 1.
    if (!result.notUndone.isEmpty() || !result.endsEarly)
        out.Write(QStringLiteral("Run not fully undone: %1 action(s) left as they are. Run --undo %2 again once "
                                 "the reasons above are dealt with.\n")
                      .arg(result.notUndone.size())
                      .arg(ShowName(file)));
    return 1;
}

int ListRunsCommand()
{
    ConsoleStream &out = ConsoleStream::Out();
    const QString folder = Rename::DefaultJournalFolder();
    const QList<Rename::RunSummary> runs = Rename::ListRuns(folder);
    if (runs.isEmpty()) {
        out.Write(QStringLiteral("No runs recorded in %1\n").arg(ShowName(folder)));
        return 0;
    }
    for (const Rename::RunSummary &run : runs) {
        QString state;
        // The tests run in precedence order: a read error beats a failed or unchecked journal,
        // which beats the undo state, which beats how the run ended. For example, a run that was
        // stopped and then undone shows as undone, and 3 actions undone out of 5 renames and 2
        // copies show as "partly undone (3 of 7)".
        if (!run.error.isEmpty())
            state = QStringLiteral("unreadable: ") + run.error;
        else if (run.check == Rename::JournalCheck::Failed)
            state = QStringLiteral("fails the check: ") + run.checkError;
        else if (run.check == Rename::JournalCheck::NoKey)
            state = QStringLiteral("cannot be checked: ") + run.checkError;
        else if (run.undone && run.endsEarly)
            state = QStringLiteral("undone as far as its journal goes (the journal ends early)");
        else if (run.undone)
            state = QStringLiteral("undone");
        else if (run.undoneActions > 0)
            state = QStringLiteral("partly undone (%1 of %2)").arg(run.undoneActions).arg(run.renames + run.copies);
        else if (run.running)
            state = QStringLiteral("running");
        else if (run.ending == Rename::JournalEnding::Stopped)
            state = QStringLiteral("stopped after %1 action(s)").arg(run.actionsMade);
        else if (run.ending == Rename::JournalEnding::Interrupted)
            state = QStringLiteral("interrupted after %1 action(s)").arg(run.actionsMade);
        else
            state = QStringLiteral("done");
        // The state goes through ConsoleText because it can carry a journal's error text.
        out.Write(QStringLiteral("%1  %2 renamed  %3 copied  %4  %5\n")
                      .arg(Started(run.started))
                      .arg(run.renames)
                      .arg(run.copies)
                      .arg(ConsoleText(state), ShowName(run.file)));
        // The camera clock offsets the names were made with, as given.
        if (!run.shifts.isEmpty())
            out.Write(QStringLiteral("    shift %1\n").arg(ConsoleText(run.shifts.join(QStringLiteral(", ")))));
    }
    // Unreadable or failing journals still give status 0: they are reported in the listing.
    return 0;
}

} // namespace Cli
