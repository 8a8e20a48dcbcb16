// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Dialogs.h"
#include "platform/ErrorTrap.h"
#include "platform/FileIdentity.h"
#include "platform/ProgressBar.h"
#include "rename/Plan.h"
#include "rename/RunRequest.h"
#include "rename/journal/RunRecorder.h"

#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace Rename {

class DateSource;
class Disk;

// What a run shows while it goes. The main window implements it with its
// bar, pointer and message boxes, the command line on its terminal.
class RunView {
public:
    virtual ~RunView() = default;

    virtual Platform::ProgressBar &ProgressBar1() = 0;
    virtual Platform::Dialogs &Dialogs() = 0;
    // The hourglass on the window.
    virtual void SetBusyPointer(bool busy) = 0;
};

// A view that keeps what it is shown.
class SimpleRunView : public RunView {
public:
    SimpleRunView(Platform::ProgressBar &bar, Platform::Dialogs &dialogs) : m_bar(bar), m_dialogs(dialogs) {}

    bool busyPointer = false;

    Platform::ProgressBar &ProgressBar1() override { return m_bar; }
    Platform::Dialogs &Dialogs() override { return m_dialogs; }
    void SetBusyPointer(bool busy) override { busyPointer = busy; }

private:
    Platform::ProgressBar &m_bar;
    Platform::Dialogs &m_dialogs;
};

struct RunTiming {
    double pauseSeconds = 0.5; // after every ExifTool run
    int pollMs = 100;          // while ExifTool runs
};

enum class RunEnd {
    AlreadyRunning, // a run was in progress: nothing done
    NoFiles,        // "No files added."
    NoFolder,       // "Folder does not exist. ..."
    NoName,         // the name format gives no file name
    NoToken,        // the name format holds no date token: every photo would get one name
    CannotStart,    // ExifTool or the private temporary folder missing
    Done,           // the list was processed
};

struct RunResult {
    RunEnd end = RunEnd::AlreadyRunning;
    QStringList undated;      // files without a usable date
    QStringList failed;       // dated files that could not be renamed or copied
    QList<Step> items;        // one per processed item, in list order
    QStringList notProcessed; // items the run did not get to: it was stopped
    bool copies = false;      // copy mode: the dated files went into outputFolder
    QString outputFolder;     // the output folder's text, in copy mode
    // By listed path: why an undated or failed file is so, when there is
    // more to say (not a file, ExifTool over its time limit, a name taken).
    QHash<QString, QString> reasons;
};

inline constexpr char NoFilesMessage[] = "No files added.";
inline constexpr char NoFolderMessage[] = "Folder does not exist. Please select another folder.";
inline constexpr char NoNameMessage[] =
    "The name format gives no file name: it is empty or ends in \"/\". Please enter a format such as "
    "YYYY-MM-DD-HH_NN_SS.";

// Gives each listed companion that went with its listed photo the step its
// photo took it: renamed or copied, to its new path.
void FollowPhotos(const CompanionFinder &finder, QList<Step> &items);

// How many files that were not listed went with their listed photos.
qsizetype CompanionsMoved(const QList<Step> &items);

// Why a photo's group stayed (or, copying, why a companion did not follow
// its photo): `companion` could not be renamed or copied, for `why`.
QString CompanionReason(const QString &companion, const QString &why, bool copies);

// Why a custom format without a date token is refused; `lookalikes` are the
// tokens it holds in another letter case ("yyyy", "dd"), if any.
QString NoTokenMessage(const QStringList &lookalikes);

// "Start Renaming": renames each listed photo in place, or copies it into the
// output folder, under the date stamp of the moment it was taken. The run is
// planned, then applied: the fast engine plans every photo before the first
// moves (a preview shows that plan and stops there); the per-file engine plans
// each photo right before it moves. Applying a step looks at the disk again.
class RenameRun {
public:
    explicit RenameRun(RunTiming timing = {}) : m_timing(timing) {}

    RunResult Start(const RunRequest &request, RunView &view);
    bool Busy() const { return m_busy; }

    // A preview reads the dates and plans every rename and copy exactly as
    // the run would make them, but touches no file.
    void SetPreview(bool preview) { m_preview = preview; }
    void SetRecorder(RunRecorder *recorder) { m_recorder = recorder; }
    // The user ends the program in the middle of a run: the recorder is
    // told that the run was stopped, and the run moves no more files.
    void RecordStop();

    // From any thread: the run stops before its next photo (or, while the
    // dates are read, before the first), lists the items it did not get to
    // as not processed and records a stopped run. Without `closingMessage`
    // it ends without its closing message (the program ends).
    void RequestStop(bool closingMessage = true);
    // From any thread: while held, the run waits before its next photo and
    // before its closing message (a question about stopping is open).
    void Hold(bool held);

    // The closing message of a run that processed the list: "Done." (or
    // "Stopped." when items were not processed) and the counts line, then
    // the lists of what was left.
    static QString DoneMessage(const QStringList &undated, const QStringList &failed, const QStringList &notProcessed,
                               const QString &countsLine);
    // The window's: after the counts line, "Why:" and a "path: reason" line
    // for each listed file with a known reason.
    static QString DoneMessage(const RunResult &result);
    // One line that sums the run up; `outputFolder` as it is to be shown.
    static QString CountsLine(const RunResult &result, const QString &outputFolder);

private:
    struct Pass;
    struct Turn;
    // The start of each listed file's turn, in a plan and in the run alike:
    // the bar shows it, and its date is read. False when the run stops
    // before it.
    bool BeginTurn(Pass &pass, qsizetype i, Turn &turn);
    // Plans every listed file on a plan of the disk, recording each step
    // there so that the next file sees it: the preview, and the fast run
    // before anything moves.
    void PlanAll(Pass &pass, QList<Step> &plan);
    // Takes each listed file through its turn on the disk: the planned step
    // where `plan` holds one that is still good, else a step planned now.
    void Apply(Pass &pass, QList<Step> &items, bool planned);
    // Carries out `step` on the pass's disk (made, or recorded on a plan); a
    // rename or copy that cannot be made becomes a failure, with its reason.
    // With `read` (the file whose date named the step), only that file is
    // moved: false when the name held another file by then, so that nothing
    // moved and the file's turn is to be taken again.
    bool Carry(Pass &pass, Step &step, qsizetype plannedRename = -1, const QString *plannedTarget = nullptr,
               bool asPlanned = false, const Platform::FileIdentity *read = nullptr);
    // Renames the companions of `step`, whose photo was just renamed to
    // `photoTarget`, each recorded. When one cannot follow, the group goes
    // back to its old names, with the reason; `retry` is set when that was
    // a name taken meanwhile. False when the photo is back at its old name.
    bool MoveCompanions(Pass &pass, Step &step, const QString &photoTarget, bool *retry);
    // Copies the companions of `step` beside the photo's copy, each recorded.
    void CopyCompanions(Pass &pass, Step &step);
    // The items from `i` on were not processed: the run stopped.
    void NotProcessed(Pass &pass, qsizetype i);
    // Waits while held; whether a stop was requested.
    bool StopBeforeNext();

    RunTiming m_timing;
    bool m_preview = false;
    RunRecorder *m_recorder = nullptr;
    std::atomic<bool> m_busy = false;
    std::atomic<bool> m_stopped = false;
    std::atomic<bool> m_stopRequested = false;
    std::atomic<bool> m_closingMessage = true;
    std::mutex m_holdMutex;
    std::condition_variable m_holdChanged;
    bool m_held = false;
    // The place the next rename written ahead on its own takes, after those
    // of the plan.
    qsizetype m_nextAhead = 0;
};

} // namespace Rename
