// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "filelist/FileList.h"
#include "platform/Dialogs.h"
#include "platform/ErrorTrap.h"
#include "platform/ProgressBar.h"
#include "rename/dates/CompactDate.h"

#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace Rename {

class DateSource;
class RunFiles;

// What the rename run reads and shows. The main window implements it with
// its controls, the command line with its arguments.
class RunView {
public:
    virtual ~RunView() = default;

    virtual FileListing::FileList &List() = 0;
    virtual bool Option1() const = 0; // "Save results to this folder:" (Text1)
    virtual bool Option2() const = 0; // "Save results in folder of original file"
    virtual bool Option3() const = 0; // standard format
    virtual bool Option4() const = 0; // custom format (Text2)
    virtual QString Text1() const = 0;
    virtual QString Text2() const = 0;
    virtual Platform::ProgressBar &ProgressBar1() = 0;
    virtual Platform::Dialogs &Dialogs() = 0;
    // The hourglass on the window.
    virtual void SetBusyPointer(bool busy) = 0;
};

// A view whose options and texts are plain fields.
class SimpleRunView : public RunView {
public:
    SimpleRunView(Platform::ProgressBar &bar, Platform::Dialogs &dialogs) : m_bar(bar), m_dialogs(dialogs) {}

    FileListing::MemoryFileList list;
    bool option1 = true, option2 = false, option3 = true, option4 = false;
    QString text1, text2;
    bool busyPointer = false;

    FileListing::FileList &List() override { return list; }
    bool Option1() const override { return option1; }
    bool Option2() const override { return option2; }
    bool Option3() const override { return option3; }
    bool Option4() const override { return option4; }
    QString Text1() const override { return text1; }
    QString Text2() const override { return text2; }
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

// How a run reads the dates.
enum class Engine {
    PerFile, // one ExifTool run per photo, right before it is renamed or copied
    Fast,    // every date read first, in-process where that gives ExifTool's answer
};

// What became of one listed file.
struct ItemOutcome {
    enum Kind {
        Renamed,
        Copied,
        Unchanged,
        Undated,
        Failed
    };
    QString source;
    Kind kind = Undated;
    QString target; // the new path of a renamed or copied file

    bool operator==(const ItemOutcome &) const = default;
};

// How a run that moved files came to its end.
enum class RunEnding {
    Finished, // every listed file had its turn
    Stopped,  // the user stopped it (closed the window, Ctrl+C)
};

// Told of every rename and copy the run makes, e.g. to keep a journal that
// can take the run back.
class RunRecorder {
public:
    virtual ~RunRecorder() = default;
    // Right before a rename or copy is tried.
    virtual void BeforeAction() {}
    // True once recording failed: the run then moves no more files, so that
    // nothing moves unrecorded.
    virtual bool Failed() const { return false; }
    // The renames the run is about to make, in order, before the first of
    // them, so that they can be recorded ahead in one go; a long list comes
    // in several calls, in order. `first` is the place in the plan of the
    // first pair (counted from 0 over all calls).
    virtual void PlannedRenames(const QList<QPair<QString, QString>> &renames, qsizetype first)
    {
        Q_UNUSED(renames);
        Q_UNUSED(first);
    }
    // After it was made. A recorder that cannot record it takes it back and
    // raises a RuntimeError: the run then counts it as not renamed or copied.
    virtual void Renamed(const QString &from, const QString &to) = 0;
    // A rename made exactly as the pair at place `planned` in the plan
    // handed to PlannedRenames says.
    virtual void RenamedAsPlanned(qsizetype planned, const QString &from, const QString &to)
    {
        Q_UNUSED(planned);
        Renamed(from, to);
    }
    virtual void Copied(const QString &from, const QString &to) = 0;
    // A folder the run made for a name format's folder steps, right after
    // it was made and before anything moves into it.
    virtual void FolderMade(const QString &path) { Q_UNUSED(path); }
    // Once, when the run ends; nothing is recorded after it.
    virtual void Ended(RunEnding how) { Q_UNUSED(how); }
};

enum class RunEnd {
    AlreadyRunning, // a run was in progress: nothing done
    NoFiles,        // "No files added."
    NoFolder,       // "Folder does not exist. ..."
    NoName,         // the name format gives no file name
    CannotStart,    // ExifTool or the private temporary folder missing
    Done,           // the list was processed
};

struct RunResult {
    RunEnd end = RunEnd::AlreadyRunning;
    QStringList undated;      // files without a usable date
    QStringList failed;       // dated files that could not be renamed or copied
    QList<ItemOutcome> items; // one per processed item, in list order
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

// "Start Renaming": renames each listed photo in place, or copies it into the
// output folder, under the date stamp of the moment it was taken.
class RenameRun {
public:
    explicit RenameRun(RunTiming timing = {}, Engine engine = Engine::PerFile) : m_timing(timing), m_engine(engine) {}

    RunResult Start(RunView &view);
    bool Busy() const { return m_busy; }
    // How the next run reads the dates.
    void SetEngine(Engine engine) { m_engine = engine; }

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
    bool StopRequested() const { return m_stopRequested; }
    // From any thread: while held, the run waits before its next photo and
    // before its closing message (a question about stopping is open).
    void Hold(bool held);

    // The closing message of a run that processed the list: "Done." with the
    // lists of what was left, then the counts line.
    static QString DoneMessage(const QStringList &undated, const QStringList &failed, const QStringList &notProcessed,
                               const QString &countsLine);
    // The window's: after the counts line, "Why:" and a "path: reason" line
    // for each listed file with a known reason.
    static QString DoneMessage(const RunResult &result);
    // One line that sums the run up; `outputFolder` as it is to be shown.
    static QString CountsLine(const RunResult &result, const QString &outputFolder);

private:
    // What a plan of the run made of one list item: for a rename, the date
    // it was planned on and the new path; empty otherwise.
    struct PlannedStep {
        CompactDate date;
        QString target;
    };
    // The steps for list items 1 to n.
    // A stoppable loop waits while held and ends at a requested stop.
    // With `record`, each item's step is appended to it (a plan); with
    // `follow`, a rename whose date is still the planned one goes straight
    // to the planned name, and any other step goes the ordinary way.
    void Loop(RunView &view, Platform::ErrorTrap &trap, Platform::ProgressBar &bar, RunFiles &files, DateSource &dates,
              RunRecorder *recorder, int n, const QString &format, RunResult &result, bool stoppable,
              QList<PlannedStep> *record = nullptr, const QList<PlannedStep> *follow = nullptr);
    // Waits while held; whether a stop was requested.
    bool StopBeforeNext();

    RunTiming m_timing;
    Engine m_engine;
    bool m_preview = false;
    RunRecorder *m_recorder = nullptr;
    std::atomic<bool> m_busy = false;
    std::atomic<bool> m_stopped = false;
    std::atomic<bool> m_stopRequested = false;
    std::atomic<bool> m_closingMessage = true;
    std::mutex m_holdMutex;
    std::condition_variable m_holdChanged;
    bool m_held = false;
};

} // namespace Rename
