#include "app/cli/UndoCommand.h"

#include "rename/Undo.h"

namespace Cli {

namespace {

// A path on one line of the terminal: control characters (a newline or an
// escape sequence in a file name) are shown as \xNN.
QByteArray Shown(const QString &text)
{
    QString shown;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            shown += QStringLiteral("\\x%1").arg(static_cast<int>(u), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown.toLocal8Bit();
}

QString Started(const QDateTime &utc)
{
    return utc.isValid() ? utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                         : QStringLiteral("(unknown time)");
}

void PrintItem(std::FILE *out, const char *label, const Rename::UndoItem &item)
{
    if (item.kind == Rename::JournalAction::Rename)
        std::fprintf(out, "%s %s -> %s", label, Shown(item.newPath).constData(), Shown(item.oldPath).constData());
    else
        std::fprintf(out, "%s copy %s (of %s)", label, Shown(item.newPath).constData(),
                     Shown(item.oldPath).constData());
    if (!item.reason.isEmpty())
        std::fprintf(out, ": %s", Shown(item.reason).constData());
    std::fputs("\n", out);
}

} // namespace

int UndoCommand(const QString &journalFile, std::FILE *out, std::FILE *err)
{
    QString file = journalFile;
    if (file.isEmpty()) {
        const QString folder = Rename::DefaultJournalFolder();
        file = Rename::LatestJournal(folder);
        if (file.isEmpty()) {
            std::fprintf(err, "ferrowyn-cli: there is no run to undo (no journal in %s)\n", Shown(folder).constData());
            return 2;
        }
    }
    const Rename::UndoResult result = Rename::UndoRun(file);
    if (!result.error.isEmpty()) {
        std::fprintf(err, "ferrowyn-cli: %s\n", Shown(result.error).constData());
        return 2;
    }
    for (const Rename::UndoItem &item : result.undone)
        PrintItem(out, item.kind == Rename::JournalAction::Rename ? "Renamed back:" : "Removed", item);
    for (const Rename::UndoItem &item : result.notUndone)
        PrintItem(out, "Not undone:", item);
    for (const QString &note : result.notes)
        std::fprintf(out, "Note: %s\n", Shown(note).constData());
    if (result.allUndone) {
        std::fprintf(out, "Run undone: %s\n", Shown(file).constData());
        return 0;
    }
    std::fprintf(out, "Run not fully undone: %lld action(s) left as they are; run --undo %s again once the reasons "
                      "above are dealt with.\n",
                 static_cast<long long>(result.notUndone.size()), Shown(file).constData());
    return 1;
}

int ListRunsCommand(std::FILE *out)
{
    const QString folder = Rename::DefaultJournalFolder();
    const QList<Rename::RunSummary> runs = Rename::ListRuns(folder);
    if (runs.isEmpty()) {
        std::fprintf(out, "No runs recorded in %s\n", Shown(folder).constData());
        return 0;
    }
    for (const Rename::RunSummary &run : runs) {
        QString state;
        if (!run.error.isEmpty())
            state = QStringLiteral("unreadable: ") + run.error;
        else if (run.undone)
            state = QStringLiteral("undone");
        else if (run.undoneActions > 0)
            state = QStringLiteral("partly undone (%1 of %2)").arg(run.undoneActions).arg(run.renames + run.copies);
        else
            state = QStringLiteral("done");
        std::fprintf(out, "%s  %d renamed  %d copied  %s  %s\n", Shown(Started(run.started)).constData(), run.renames,
                     run.copies, Shown(state).constData(), Shown(run.file).constData());
    }
    return 0;
}

} // namespace Cli
