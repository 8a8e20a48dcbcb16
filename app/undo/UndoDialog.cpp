// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/undo/UndoDialog.h"

#include "naming/ShownName.h"
#include "platform/PathHelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace UndoDialog {

namespace {

// Lines in every message are separated by CR LF.
const QString CrLf = QStringLiteral("\r\n");

QString FolderOf(const QByteArray &path)
{
    // Journal paths are raw bytes, turned into text with the local file-name encoding before the
    // folder part is taken.
    return Main::GetFolderFromPath(QFile::decodeName(path), Platform::HostSeparator());
}

// The folder that holds every copy (the output folder, or above the
// folders a format made in it).
QString CommonFolder(const QStringList &folders)
{
    if (folders.isEmpty())
        return {};
    QStringList common = folders.first().split(Platform::HostSeparator());
    for (const QString &folder : folders) {
        const QStringList steps = folder.split(Platform::HostSeparator());
        qsizetype same = 0;
        // Keeps only the leading steps every folder shares. "/out/2020/01" and "/out/2021" split
        // at '/' into "", "out", "2020", "01" and "", "out", "2021", leaving "", "out", which
        // joins back to "/out".
        while (same < common.size() && same < steps.size() && common[same] == steps[same])
            ++same;
        common = common.mid(0, same);
    }
    const QString joined = common.join(Platform::HostSeparator());
    // When only the empty first step is shared, the join is empty and the root separator is
    // returned instead.
    return joined.isEmpty() ? QString(Platform::HostSeparator()) : joined;
}

QString Section(const QString &heading, const QStringList &lines)
{
    // Nothing for no lines; otherwise a blank line, the heading, then one line per entry.
    return lines.isEmpty() ? QString() : CrLf + CrLf + heading + CrLf + lines.join(CrLf);
}

} // namespace

bool CanUndo(const QString &journalFolder)
{
    // An empty folder name means no journal, without looking on disk.
    return !journalFolder.isEmpty() && !Rename::LatestJournal(journalFolder).isEmpty();
}

QString QuestionText(const Rename::JournalContents &journal)
{
    int renames = 0, copies = 0;
    QStringList copyFolders;
    for (const Rename::JournalEntry &entry : journal.entries) {
        // Entries not marked made are left out of every count.
        if (!entry.made)
            continue;
        // Any action other than Rename counts as a copy, and its folder goes into the common
        // folder.
        if (entry.kind == Rename::JournalAction::Rename) {
            ++renames;
        } else {
            ++copies;
            copyFolders << FolderOf(entry.newPath);
        }
    }
    const QString started = journal.started.isValid()
                                ? journal.started.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                : QStringLiteral("(time unknown)");
    QString output;
    if (copies > 0)
        output = ShownName(CommonFolder(copyFolders));
    // When both kinds happened, the folder comes first, then "renamed in their own folders".
    if (renames > 0)
        output += (output.isEmpty() ? QString() : QStringLiteral("; "))
                  + QStringLiteral("renamed in their own folders");
    if (output.isEmpty())
        output = QStringLiteral("(none)");
    QString text = QStringLiteral("Take back the last run?") + CrLf + CrLf + QStringLiteral("Started: ") + started
                   + CrLf + QStringLiteral("Renamed: %1, copied: %2").arg(renames).arg(copies) + CrLf
                   + QStringLiteral("Output folder: ") + output;
    // Only one of these notes is shown, checked in this order: a stop, then an early end, then an
    // interruption.
    if (journal.ending == Rename::JournalEnding::Stopped)
        text += CrLf + QStringLiteral("The run was stopped before its end.");
    else if (journal.endsEarly)
        text += CrLf + QStringLiteral("The journal ends early: the run was interrupted, or the journal was cut.");
    else if (journal.ending == Rename::JournalEnding::Interrupted)
        text += CrLf + QStringLiteral("The run was interrupted before its end.");
    // For example, 2 undone lines with 3 renames and 2 copies give "Already taken back: 2 of 5."
    if (!journal.undoneLines.isEmpty())
        text += CrLf
                + QStringLiteral("Already taken back: %1 of %2.").arg(journal.undoneLines.size()).arg(renames + copies);
    return text + CrLf + CrLf
           + QStringLiteral("Each photo goes back only while it is unchanged since the run; nothing is replaced.");
}

QString ReportText(const Rename::UndoResult &result)
{
    QStringList renamed, removed, folders, left;
    // Undone renames read "new -> old"; every other undone kind is listed as a removed copy.
    for (const Rename::UndoItem &item : result.undone) {
        if (item.kind == Rename::JournalAction::Rename)
            renamed << QStringLiteral("%1 -> %2").arg(ShownName(item.NewPath()), ShownName(item.OldPath()));
        else
            removed << ShownName(item.NewPath());
    }
    for (const QByteArray &folder : result.foldersRemoved)
        folders << ShownName(QFile::decodeName(folder));
    for (const Rename::UndoItem &item : result.notUndone)
        left << QStringLiteral("%1: %2").arg(ShownName(item.NewPath()), item.reason);

    const QString leftCount = result.notUndone.size() == 1
                             ? QStringLiteral("1 file is")
                             : QStringLiteral("%1 files are").arg(result.notUndone.size());
    // The headline is picked in this order: stopped, all undone, early end with nothing left,
    // otherwise partial. Stopped with 3 not reached and 1 left gives "Stopped. The run is taken
    // back in part: 3 actions are not tried yet, and 1 file is left as it is."
    QString text = result.stopped
                       ? QStringLiteral("Stopped. The run is taken back in part: %1 not tried yet%2.")
                             .arg(result.notReached == 1 ? QStringLiteral("1 action is")
                                                         : QStringLiteral("%1 actions are").arg(result.notReached),
                                  result.notUndone.isEmpty() ? QString()
                                                             : QStringLiteral(", and %1 left as it is").arg(leftCount))
                   : result.allUndone ? QStringLiteral("The run is taken back.")
                   : result.endsEarly && result.notUndone.isEmpty()
                       ? QStringLiteral("The run is taken back as far as its journal goes, but the journal ends early: "
                                        "the run may have done more than it records, and that is not taken back.")
                       : QStringLiteral("The run is taken back in part: %1 left as it is.").arg(leftCount);
    // When something is left, the early end is added below, since the partial headline does not
    // mention it.
    if (result.endsEarly && !result.notUndone.isEmpty())
        text += CrLf + QStringLiteral("The journal ends early: the run may have done more than it records.");
    text += Section(QStringLiteral("Renamed back:"), renamed);
    text += Section(QStringLiteral("Copies removed:"), removed);
    text += Section(QStringLiteral("Folders removed:"), folders);
    text += Section(QStringLiteral("Not taken back:"), left);
    QStringList notes;
    for (const QString &note : result.notes)
        notes << ShownName(note);
    text += Section(QStringLiteral("Notes:"), notes);
    // After a stop with nothing refused, undo simply continues; otherwise the reasons must be
    // dealt with first.
    if (!result.allUndone)
        text += CrLf + CrLf
                + (result.stopped && result.notUndone.isEmpty()
                       ? QStringLiteral("Undo Last Run (Ctrl+Z) takes back what is left.")
                       : QStringLiteral("Once the reasons are dealt with, Undo Last Run (Ctrl+Z) takes back what is "
                                        "left."));
    return text;
}

bool UndoLastRun(Platform::Dialogs &dialogs, const QString &journalFolder, FileListing::FileList &list,
                 const Rename::UndoProgress &progress)
{
    using Platform::Answer;
    using Platform::Buttons;
    using Platform::Icon;
    const QString title = QString::fromLatin1(Title);
    // An empty journal folder is treated as having no run.
    const QString file = journalFolder.isEmpty() ? QString() : Rename::LatestJournal(journalFolder);
    if (file.isEmpty()) {
        dialogs.MessageBox(QStringLiteral("There is no run to take back."), Buttons::Ok, Icon::Information, title);
        return false;
    }
    const Rename::JournalContents journal = Rename::ReadJournal(file, journalFolder);
    // A journal that was read but fails its check stops here. The message tells a missing key
    // apart from any other check failure and adds checkError in brackets.
    if (journal.valid && !journal.Usable()) {
        dialogs.MessageBox(
            QStringLiteral("The journal of the last run %1 (%2). Nothing is taken back.")
                .arg(journal.check == Rename::JournalCheck::NoKey
                         ? QStringLiteral("cannot be checked")
                         : QStringLiteral("fails the check: it was changed, or it was not written by your Ferrowyn"),
                     journal.checkError),
            Buttons::Ok, Icon::Warning, title);
        return false;
    }
    // A journal that could not be read still leads to the question, with its error in place of the
    // summary.
    const QString question = journal.valid ? QuestionText(journal)
                                           : QStringLiteral("Take back the last run?") + CrLf + CrLf + journal.error;
    if (dialogs.MessageBox(question, Buttons::YesNo, Icon::Question, title) != Answer::Yes)
        return false;
    const Rename::UndoResult result = Rename::UndoRun(file, journalFolder, progress);
    // An undo that reports an error shows it and returns false, leaving the list untouched.
    if (!result.error.isEmpty()) {
        dialogs.MessageBox(result.error, Buttons::Ok, Icon::Warning, title);
        return false;
    }
    // The list names the photos as they are again.
    QHash<QString, QString> oldPaths;
    // Maps each renamed-back path from new to old. Removed copies are not mapped, so list items
    // naming them stay as they are.
    for (const Rename::UndoItem &item : result.undone)
        if (item.kind == Rename::JournalAction::Rename)
            oldPaths.insert(item.NewPath(), item.OldPath());
    // List items are numbered from 1, and only exact matches are replaced.
    for (int i = 1; i <= list.Count(); ++i)
        if (const auto old = oldPaths.constFind(list.ItemText(i)); old != oldPaths.cend())
            list.SetItemText(i, *old);
    // The information icon shows when all is undone or a stop left nothing refused; otherwise a
    // warning.
    dialogs.MessageBox(ReportText(result), Buttons::Ok,
                       result.allUndone || (result.stopped && result.notUndone.isEmpty()) ? Icon::Information
                                                                                          : Icon::Warning,
                       title);
    // True once an undo was carried out, whatever its outcome.
    return true;
}

} // namespace UndoDialog

// m_seen is filled from Journals(), which reads m_journalFolder, so the folder must already be set
// when it runs.
ClosingLineDialogs::ClosingLineDialogs(Platform::Dialogs &dialogs, QString journalFolder)
    : m_dialogs(dialogs), m_journalFolder(std::move(journalFolder)), m_seen(Journals())
{
}

QSet<QString> ClosingLineDialogs::Journals() const
{
    if (m_journalFolder.isEmpty())
        return {};
    // Only the names of "*.journal" files, not their paths, so the set is compared by name.
    const QStringList names = QDir(m_journalFolder).entryList({QStringLiteral("*.journal")}, QDir::Files);
    return QSet<QString>(names.cbegin(), names.cend());
}

Platform::Answer ClosingLineDialogs::MessageBox(const QString &text, Platform::Buttons buttons, Platform::Icon icon,
                                                const QString &title)
{
    // Only closing messages, those starting "Done." or "Stopped.", are changed; the rest go
    // through as given.
    if (!text.startsWith(QLatin1String("Done.")) && !text.startsWith(QLatin1String("Stopped.")))
        return m_dialogs.MessageBox(text, buttons, icon, title);
    // A run that changed nothing leaves no journal; the latest journal with
    // something to take back is this run's when it is new.
    const QString latest = Rename::LatestJournal(m_journalFolder);
    // For example, with seen {a.journal}, a run writes b.journal; latest is the unseen b, so the
    // closing line is added.
    const bool changed = !m_journalFolder.isEmpty() && !latest.isEmpty()
                         && !m_seen.contains(QFileInfo(latest).fileName());
    // Refreshed on every closing message, so the next run is compared with the journals present
    // now.
    m_seen = Journals();
    const QString paragraph = QStringLiteral("\r\n\r\n");
    QString shown = text;
    // The footnote, when set, goes before the closing line, each as its own paragraph.
    if (!m_footnote.isEmpty())
        shown += paragraph + m_footnote;
    if (changed)
        shown += paragraph + QString::fromLatin1(UndoDialog::ClosingLine);
    return m_dialogs.MessageBox(shown, buttons, icon, title);
}
