// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "filelist/FileList.h"
#include "platform/Dialogs.h"
#include "rename/journal/Journal.h"
#include "rename/journal/Undo.h"

#include <QSet>
#include <QString>

// "Undo Last Run": what the latest run did, the question whether to take it
// back, the undo itself (rename/Undo, as `ferrowyn-cli --undo` does it) and
// the report of what was and was not taken back. Questions and reports go
// through the dialogs.
namespace UndoDialog {

// Whether `journalFolder` holds a run with something left to take back.
bool CanUndo(const QString &journalFolder);

// The question shown before the undo: when the run started, what it
// renamed and copied, where the results went.
QString QuestionText(const Rename::JournalContents &journal);

// What was taken back and what was not, each with its reason.
QString ReportText(const Rename::UndoResult &result);

// Asks about the latest run of `journalFolder` and, on "Yes", takes it back
// and reports. Each item of `list` that names a photo renamed back shows its
// old path again. False when nothing was undone (no run, "No", or the undo
// could not start).
// `progress` is told how far the undo is, and may stop it between two
// actions.
bool UndoLastRun(Platform::Dialogs &dialogs, const QString &journalFolder, FileListing::FileList &list,
                 const Rename::UndoProgress &progress = {});

// Asked when the user stops an undo (Yes/No, No the default).
inline constexpr char StopUndoQuestion[] =
    "Stop taking back the run? What is back stays so; Undo Last Run (Ctrl+Z) takes back the rest later.";

inline constexpr char Title[] = "Undo Last Run";
// The last line of the closing message of a run that changed something.
inline constexpr char ClosingLine[] = "This run can be taken back with Ctrl+Z (Undo Last Run).";

} // namespace UndoDialog

// The run's dialogs in the window: everything is passed on, and the closing
// message ("Done." ...) of a run that renamed, copied or made something gets
// one last line saying that Ctrl+Z takes it back. A run changed something
// when it left a journal the folder did not hold at the previous closing
// message. A footnote, when set, comes after the run's own text.
class ClosingLineDialogs : public Platform::Dialogs {
public:
    ClosingLineDialogs(Platform::Dialogs &dialogs, QString journalFolder);

    // What the closing message adds about how the list was filled (folders
    // that could not be read); "" for nothing.
    void SetFootnote(const QString &text) { m_footnote = text; }

    Platform::Answer MessageBox(const QString &text, Platform::Buttons buttons, Platform::Icon icon,
                                const QString &title) override;
    std::optional<QString> InputBox(const QString &prompt, const QString &title, const QString &defaultText) override
    {
        return m_dialogs.InputBox(prompt, title, defaultText);
    }
    QStringList PickFiles(const QString &title, const QString &folder, const QString &filter) override
    {
        return m_dialogs.PickFiles(title, folder, filter);
    }
    QString PickFolder(const QString &title, const QString &startFolder) override
    {
        return m_dialogs.PickFolder(title, startFolder);
    }
    void ShowNotice(const QString &text, const QString &title) override { m_dialogs.ShowNotice(text, title); }
    Platform::Answer AskDefaultNo(const QString &text, const QString &title) override
    {
        return m_dialogs.AskDefaultNo(text, title);
    }

private:
    QSet<QString> Journals() const;

    Platform::Dialogs &m_dialogs;
    QString m_journalFolder;
    QSet<QString> m_seen;
    QString m_footnote;
};
