// SPDX-License-Identifier: GPL-3.0-or-later
#include "rename/RenameRun.h"

#include "naming/FileNaming.h"
#include "naming/NameFormat.h"
#include "platform/ErrorTrap.h"
#include "platform/Events.h"
#include "platform/ExifTool.h"
#include "platform/FileRoutines.h"
#include "platform/Memory.h"
#include "platform/PathHelpers.h"
#include "platform/TempFolder.h"
#include "platform/FileSystem.h"
#include "platform/HeldFile.h"
#include "rename/Bursts.h"
#include "rename/ClockShifts.h"
#include "rename/Disk.h"
#include "rename/dates/DateReader.h"
#include "rename/dates/ExifToolSession.h"
#include "rename/dates/FastDates.h"

#include <memory>
#include <optional>

namespace Rename {

namespace {

const QString CrLf = QStringLiteral("\r\n");

QString ListSection(const QStringList &paths, const QString &closing)
{
    QString text = CrLf + CrLf + QStringLiteral("These files:") + CrLf;
    for (const QString &path : paths)
        text += CrLf + path;
    return text + CrLf + CrLf + closing;
}

void ClearDumpFiles(const DateReaderSetup &setup)
{
    for (const QString &file : {setup.DumpBat(), setup.DumpTxt()})
        if (Main::FileExists(file))
            Main::RemoveFile(file);
}

// One ExifTool run per photo through the script, with the dump files
// cleared before and after each file.
class PerFileDates : public DateSource {
public:
    PerFileDates(const DateReaderSetup &setup, Platform::ProgressBar &bar, int count)
        : m_setup(setup), m_bar(bar), m_count(count)
    {
    }
    void BeforeFile() override { ClearDumpFiles(m_setup); }
    void AfterFile() override { ClearDumpFiles(m_setup); }
    std::optional<QString> DateOf(const QString &path) override
    {
        FileIdentity read;
        return DateOfFile(path, read);
    }
    std::optional<QString> DateOfFile(const QString &path, FileIdentity &identity) override
    {
        m_reason.clear();
        FileIdentity read;
        std::optional<QString> date = ReadDateTaken(path, m_setup, &m_bar, m_count, &m_reason, &read);
        if (read.exists)
            identity = read;
        return date;
    }
    QString LastReason() const override { return m_reason; }

private:
    QString m_reason;
    const DateReaderSetup &m_setup;
    Platform::ProgressBar &m_bar;
    int m_count; // files in the run
};

// The lists of the closing message, as each file's turn ends: an undated
// file with the reason its date source gives, a failed one.
void Conclude(RunResult &result, const Step &step, DateSource &dates)
{
    if (step.kind == Step::Undated) {
        result.undated << step.source;
        if (const QString why = dates.LastReason(); !why.isEmpty())
            result.reasons.insert(step.source, why);
    } else if (step.kind == Step::Failed) {
        result.failed << step.source;
    }
}

// A bar nobody sees: it keeps nothing.
class HiddenBar : public Platform::ProgressBar {
public:
    double Value() const override { return 0; }
    void SetValue(double) override {}
    QString Text() const override { return {}; }
    void SetText(const QString &) override {}
};

} // namespace

void FollowPhotos(const CompanionFinder &finder, QList<Step> &items)
{
    // A listed companion kept its name at its own turn; where its photo
    // took it along, its step says so.
    QHash<QString, QPair<Step::Kind, QString>> moved;
    for (const Step &item : items)
        for (const Member &member : item.companions)
            if (member.target != member.source)
                moved.insert(member.source, {item.kind, member.target});
    if (moved.isEmpty())
        return;
    for (Step &item : items) {
        const auto found = moved.constFind(item.source);
        if (found != moved.cend() && item.kind == Step::Unchanged && !finder.LeadOf(item.source).isEmpty()) {
            item.kind = found->first;
            item.target = found->second;
        }
    }
}

qsizetype CompanionsMoved(const QList<Step> &items)
{
    QSet<QString> moved;
    for (const Step &item : items)
        for (const Member &member : item.companions)
            if (member.target != member.source)
                moved.insert(member.source);
    if (moved.isEmpty())
        return 0;
    for (const Step &item : items)
        moved.remove(item.source);
    return moved.size();
}

QString CompanionReason(const QString &companion, const QString &why, bool copies)
{
    return QStringLiteral("its companion %1 could not be %2 with it (%3)")
        .arg(Main::GetFileNameFromPath(companion, Platform::HostSeparator()),
             copies ? QStringLiteral("copied") : QStringLiteral("renamed"), why);
}

QString NoTokenMessage(const QStringList &lookalikes)
{
    QString message = QStringLiteral(
        "The name format holds no date: YYYY, MM, DD, HH, NN and SS, in capitals, stand for the year, month, day, "
        "hour, minute and second.");
    if (!lookalikes.isEmpty()) {
        QStringList quoted;
        for (const QString &text : lookalikes)
            quoted << QLatin1Char('"') + text + QLatin1Char('"');
        message += QLatin1Char(' ') + quoted.join(QStringLiteral(", "))
                   + (lookalikes.size() == 1 ? QStringLiteral(" is text, not a token.")
                                             : QStringLiteral(" are text, not tokens."));
    }
    return message + QStringLiteral(" Please enter a format such as YYYY-MM-DD-HH_NN_SS.");
}

QString RenameRun::DoneMessage(const QStringList &undated, const QStringList &failed, const QStringList &notProcessed,
                               const QString &countsLine)
{
    // The result first: how the run ended and the counts, then the lists.
    QString text = notProcessed.isEmpty() ? QStringLiteral("Done.") : QStringLiteral("Stopped.");
    if (!countsLine.isEmpty())
        text += CrLf + CrLf + countsLine;
    if (!undated.isEmpty())
        text += ListSection(undated,
                            QStringLiteral("were not renamed because there is no date taken associated with them."));
    if (!failed.isEmpty())
        text += ListSection(failed, QStringLiteral("could not be renamed or copied."));
    if (!notProcessed.isEmpty())
        text += ListSection(notProcessed, QStringLiteral("were not processed because the run was stopped."));
    return text;
}

QString RenameRun::DoneMessage(const RunResult &result)
{
    QString text = DoneMessage(result.undated, result.failed, result.notProcessed,
                               CountsLine(result, result.outputFolder));
    // Why a photo was left undated or could not be renamed or copied, where
    // there is more to say than the lists do (a name taken, a file system
    // that cannot rename safely, ExifTool over its time limit).
    QStringList why;
    for (const Step &item : result.items)
        if (const QString reason = result.reasons.value(item.source); !reason.isEmpty())
            why << item.source + QStringLiteral(": ") + reason;
    if (!why.isEmpty())
        text += CrLf + CrLf + QStringLiteral("Why:") + CrLf + why.join(CrLf);
    return text;
}

QString RenameRun::CountsLine(const RunResult &result, const QString &outputFolder)
{
    int renamed = 0, copied = 0, unchanged = 0;
    for (const Step &item : result.items) {
        renamed += item.kind == Step::Renamed;
        copied += item.kind == Step::Copied;
        unchanged += item.kind == Step::Unchanged;
    }
    QString line = QStringLiteral("%1 renamed, %2 copied, %3 already named, %4 without a date, %5 failed, "
                                  "%6 not processed")
                       .arg(renamed)
                       .arg(copied)
                       .arg(unchanged)
                       .arg(result.undated.size())
                       .arg(result.failed.size())
                       .arg(result.notProcessed.size());
    // Companions that went with their photos without being listed.
    if (const qsizetype companions = CompanionsMoved(result.items); companions > 0)
        line += QStringLiteral("; %1 companion file(s) %2 with their photos")
                    .arg(companions)
                    .arg(result.copies ? QStringLiteral("copied") : QStringLiteral("renamed"));
    if (result.copies)
        line += QStringLiteral("; output folder: ") + outputFolder;
    return line + QLatin1Char('.');
}

// One pass over the listed files: a plan of the run, or the run itself.
struct RenameRun::Pass {
    const RunRequest &request;
    const Planner &planner;
    Platform::ErrorTrap &trap;
    Platform::ProgressBar &bar;
    Disk &disk;
    DateSource &dates;
    RunRecorder *recorder; // none for a plan
    RunResult &result;
    bool stoppable; // a stop asked for ends it between two files
};

// What the start of a file's turn found.
struct RenameRun::Turn {
    QString source;
    std::optional<QString> date;
    FileIdentity identity;
    bool gone = false; // nothing at the path
};

bool RenameRun::BeginTurn(Pass &pass, qsizetype i, Turn &turn)
{
    const QChar sep = Platform::HostSeparator();
    // A stop comes between two photos: the rest are listed as not processed.
    if (pass.stoppable && StopBeforeNext()) {
        NotProcessed(pass, i);
        return false;
    }
    Platform::DoEvents();
    pass.disk.NextItem();
    pass.trap.Step(112, [&] { turn.source = pass.request.paths.at(i); });
    pass.trap.Step(114, [&] {
        const qsizetype count = pass.request.paths.size();
        pass.bar.SetValue(static_cast<double>(i + 1) / count * 100.0);
        pass.bar.SetText(QStringLiteral("Processing: ") + Main::GetFileNameFromPath(turn.source, sep));
    });
    pass.trap.Step(118, [&] { pass.dates.BeforeFile(); });
    // A read that fails leaves the file undated, never with an earlier
    // file's date. A file that is not there (any more) has no date to read.
    pass.trap.Step(122, [&] {
        turn.identity = pass.disk.Identity(turn.source);
        turn.gone = !turn.identity.exists;
        if (!turn.gone)
            turn.date = pass.dates.DateOfFile(turn.source, turn.identity);
        if (!turn.date)
            turn.gone = !pass.disk.Identity(turn.source).exists;
    });
    // A stop that ends the program stops ExifTool too: a read it cut short
    // says nothing about the photo, which is left as it is.
    if (pass.stoppable && m_stopRequested && !m_closingMessage) {
        NotProcessed(pass, i);
        return false;
    }
    return true;
}

void RenameRun::NotProcessed(Pass &pass, qsizetype i)
{
    for (qsizetype k = i; k < pass.request.paths.size(); ++k)
        pass.trap.Step(112, [&] { pass.result.notProcessed << pass.request.paths.at(k); });
}

bool RenameRun::Carry(Pass &pass, Step &step, qsizetype plannedRename, const QString *plannedTarget, bool asPlanned,
                      const FileIdentity *read)
{
    if (step.kind != Step::Renamed && step.kind != Step::Copied)
        return true;
    const QChar sep = Platform::HostSeparator();
    RunRecorder *const recorder = pass.recorder;
    // Whether the recorder lets the next file move; it is told first.
    auto mayMove = [&] {
        if (m_stopped || (recorder && recorder->Failed()))
            return false;
        if (recorder)
            recorder->BeforeAction();
        return true;
    };
    // The folders of the new name, each recorded as soon as it is made.
    auto makeFolders = [&] {
        if (step.folders.isEmpty())
            return true;
        const QString base = pass.request.InPlace() ? Main::GetFolderFromPath(step.source, sep) + sep
                                                    : pass.request.outputFolder + sep;
        QStringList made;
        const bool ok = pass.disk.MakeFolders(base, step.folders, &made, [&](const QString &folder) {
            if (recorder)
                recorder->AboutToMakeFolder(folder);
        });
        if (recorder)
            for (const QString &folder : made)
                recorder->FolderMade(folder);
        return ok;
    };
    // A group moves whole or not at all: each companion must be able to go
    // beside the photo's new name before the photo moves.
    const bool copies = step.kind == Step::Copied;
    auto membersMovable = [&] {
        for (const Member &member : step.companions) {
            const QString target = CompanionTarget(step.source, step.target, member.source);
            if (const QString why = pass.disk.WhyNotMovable(member.source, target, copies); !why.isEmpty()) {
                pass.result.reasons.insert(step.source, CompanionReason(member.source, why, copies));
                return false;
            }
        }
        return true;
    };
    bool retry = false; // a companion's name was taken meanwhile: the group went back, the turn starts again
    bool done = false;
    if (step.kind == Step::Renamed) {
        std::optional<QString> renamedTo;
        pass.trap.Step(134, [&] {
            if (!mayMove() || !membersMovable() || !makeFolders())
                return;
            // A rename the plan did not write ahead (the per-file engine's,
            // or one planned again) is written ahead now, alone: its line is
            // on disk before the photo takes its new name.
            qsizetype ahead = plannedRename;
            const QString *aheadTarget = plannedTarget;
            if (recorder && !asPlanned && !(ahead >= 0 && aheadTarget && *aheadTarget == step.target)
                && FileNaming::IsRenamableName(Main::GetFileNameFromPath(step.source, sep))) {
                ahead = m_nextAhead++;
                aheadTarget = &step.target;
                recorder->PlannedRenames({{step.source, step.target}}, ahead);
            }
            const std::optional<QString> made = asPlanned ? pass.disk.RenameAsPlanned(step.source, step.target, read)
                                                          : pass.disk.Rename(step.source, step.target, read);
            // A rename the recorder could not record is taken back and raises.
            if (made && recorder) {
                if (ahead >= 0 && aheadTarget && *made == *aheadTarget)
                    recorder->RenamedAsPlanned(ahead, step.source, *made);
                else
                    recorder->Renamed(step.source, *made);
            }
            renamedTo = made;
            if (made && *made != step.source && !step.companions.isEmpty()
                && !MoveCompanions(pass, step, *made, &retry))
                renamedTo.reset();
        });
        if (renamedTo) {
            done = true;
            step.target = *renamedTo;
            if (*renamedTo == step.source)
                step.kind = Step::Unchanged;
        }
    } else {
        pass.trap.Step(140, [&] {
            if (!mayMove() || !membersMovable() || !makeFolders())
                return;
            if (recorder)
                recorder->AboutToCopy(step.source, step.target);
            const bool made = pass.disk.Copy(step.source, step.target, read);
            if (made && recorder)
                recorder->Copied(step.source, step.target);
            done = made;
            if (made)
                CopyCompanions(pass, step);
        });
    }
    if (!done && (pass.disk.TakeChanged() || retry))
        return false;
    if (!done) {
        step.kind = Step::Failed;
        step.target = step.source;
    }
    // A reason also where it was made: one that could not be taken back
    // after another file came to the name.
    if (const QString why = pass.disk.TakeFailure(); !why.isEmpty())
        pass.result.reasons.insert(step.source, why);
    return true;
}

bool RenameRun::MoveCompanions(Pass &pass, Step &step, const QString &photoTarget, bool *retry)
{
    RunRecorder *const recorder = pass.recorder;
    // Each companion's line is written ahead, alone, as a rename planned
    // again is: on disk before the companion takes its new name.
    auto rename = [&](const QString &from, const QString &to) -> std::optional<QString> {
        qsizetype ahead = -1;
        if (recorder) {
            recorder->BeforeAction();
            ahead = m_nextAhead++;
            recorder->PlannedRenames({{from, to}}, ahead);
        }
        std::optional<QString> made = pass.disk.RenameAsPlanned(from, to);
        if (made && *made != to) {
            // Only a plan can number a name on: there it goes back at once.
            pass.disk.RenameAsPlanned(*made, from);
            made.reset();
        }
        if (made && recorder)
            recorder->RenamedAsPlanned(ahead, from, *made);
        return made;
    };
    QList<Member> moved;
    for (Member &member : step.companions) {
        member.target = CompanionTarget(step.source, photoTarget, member.source);
        if (rename(member.source, member.target)) {
            moved.append(member);
            continue;
        }
        // The group goes back to its old names, newest first.
        const bool taken = pass.disk.TakeChanged();
        QString why = pass.disk.TakeFailure();
        if (why.isEmpty())
            why = taken ? QStringLiteral("File already exists") : QStringLiteral("Could not be renamed");
        bool back = true;
        for (qsizetype k = moved.size() - 1; k >= 0; --k)
            back = rename(moved[k].target, moved[k].source) && back;
        back = rename(photoTarget, step.source) && back;
        if (back) {
            *retry = taken;
            pass.result.reasons.insert(step.source, CompanionReason(member.source, why, false));
        } else {
            pass.result.reasons.insert(step.source,
                                       CompanionReason(member.source, why, false)
                                           + QStringLiteral("; the group could not all go back to its old names"));
        }
        for (Member &each : step.companions)
            each.target = each.source;
        return !back;
    }
    return true;
}

void RenameRun::CopyCompanions(Pass &pass, Step &step)
{
    RunRecorder *const recorder = pass.recorder;
    for (Member &member : step.companions) {
        member.target = CompanionTarget(step.source, step.target, member.source);
        if (recorder) {
            recorder->BeforeAction();
            recorder->AboutToCopy(member.source, member.target);
        }
        if (pass.disk.Copy(member.source, member.target)) {
            if (recorder)
                recorder->Copied(member.source, member.target);
            continue;
        }
        // The photo's copy stays, its original untouched: the reason names
        // the companion that did not follow.
        QString why = pass.disk.TakeFailure();
        pass.disk.TakeChanged();
        pass.result.reasons.insert(step.source, CompanionReason(member.source, why, true));
        member.target = member.source;
    }
}

void RenameRun::PlanAll(Pass &pass, QList<Step> &plan)
{
    plan.reserve(pass.request.paths.size());
    for (qsizetype i = 0; i < pass.request.paths.size() && !m_stopped; ++i) {
        Turn turn;
        if (!BeginTurn(pass, i, turn))
            break;
        // Planned on the plan of the disk, and recorded there: the next
        // file finds its name taken.
        Step step = pass.planner.Plan(turn.source, turn.date, turn.gone, pass.disk);
        Carry(pass, step);
        Conclude(pass.result, step, pass.dates);
        plan.append(std::move(step));
        pass.trap.Step(142, [&] { pass.dates.AfterFile(); });
        Platform::DoEvents();
    }
}

void RenameRun::Apply(Pass &pass, QList<Step> &items, bool planned)
{
    // How often a photo's turn is taken again when another file came to its
    // name while it was renamed or copied.
    constexpr int Attempts = 3;
    qsizetype done = 0;
    qsizetype plannedRenames = 0; // of the items before this one
    if (!planned)
        items.reserve(pass.request.paths.size());
    for (qsizetype i = 0; i < pass.request.paths.size() && !m_stopped; ++i) {
        // The step planned for this item, and where its rename is among
        // those the plan handed to the recorder.
        Step plannedStep;
        qsizetype plannedRename = -1;
        if (planned && i < items.size()) {
            plannedStep = std::move(items[i]);
            if (plannedStep.kind == Step::Renamed)
                plannedRename = plannedRenames++;
        }
        const QString plannedTarget = plannedStep.target;
        Step step;
        bool began = true;
        for (int attempt = 1; began; ++attempt) {
            Turn turn;
            began = BeginTurn(pass, i, turn);
            if (!began)
                break;
            // A rename within the folder planned on this very date goes
            // straight to the planned name: the rename itself finds it taken
            // (and the turn starts again), where a free name is otherwise
            // looked for anew. Anything else is planned now, on the disk as
            // it is.
            const bool asPlanned = attempt == 1 && plannedRename >= 0 && plannedStep.folders.isEmpty() && turn.date
                                   && plannedStep.date.Holds(turn.date) && !turn.identity.folder;
            // A copy planned on this date takes its planned name while that
            // is still free (photos of one second numbered in shooting order).
            const bool copyAsPlanned = attempt == 1 && plannedStep.kind == Step::Copied && turn.date
                                       && plannedStep.date.Holds(turn.date) && !turn.identity.folder
                                       && !pass.disk.Taken(plannedStep.target);
            step = asPlanned || copyAsPlanned ? std::move(plannedStep)
                                              : pass.planner.Plan(turn.source, turn.date, turn.gone, pass.disk);
            // Only the file whose date names it moves: when another came to
            // its name meanwhile, nothing moved, and the turn starts again.
            if (Carry(pass, step, plannedRename, &plannedTarget, asPlanned, turn.date ? &turn.identity : nullptr))
                break;
            if (attempt == Attempts) {
                step.kind = Step::Failed;
                step.target = step.source;
                pass.result.reasons.insert(step.source, Platform::FileChangedReason());
                break;
            }
        }
        if (!began)
            break;
        Conclude(pass.result, step, pass.dates);
        if (planned)
            items[i] = std::move(step);
        else
            items.append(std::move(step));
        done = i + 1;
        pass.trap.Step(142, [&] { pass.dates.AfterFile(); });
        Platform::DoEvents();
    }
    // The items a stop left out were not processed: they have no outcome.
    if (planned)
        items.resize(done);
}

bool RenameRun::StopBeforeNext()
{
    std::unique_lock lock(m_holdMutex);
    m_holdChanged.wait(lock, [this] { return !m_held || m_stopRequested; });
    return m_stopRequested;
}

void RenameRun::Hold(bool held)
{
    {
        const std::lock_guard lock(m_holdMutex);
        m_held = held;
    }
    m_holdChanged.notify_all();
}

void RenameRun::RequestStop(bool closingMessage)
{
    {
        const std::lock_guard lock(m_holdMutex);
        if (!m_busy)
            return; // no run, or one that has ended: nothing to stop
        if (!closingMessage)
            m_closingMessage = false;
        m_stopRequested = true;
    }
    m_holdChanged.notify_all();
}

void RenameRun::RecordStop()
{
    if (!m_busy || m_stopped)
        return;
    m_stopped = true;
    if (m_recorder && !m_preview)
        m_recorder->Ended(RunEnding::Stopped);
}

RunResult RenameRun::Start(const RunRequest &request, RunView &view)
{
    RunResult result;
    if (m_busy)
        return result;
    m_busy = true;
    m_stopped = false;
    m_nextAhead = 0;
    // A stop asked for is this run's only: the next run starts afresh.
    struct ClearBusy {
        RenameRun &run;
        ~ClearBusy()
        {
            const std::lock_guard lock(run.m_holdMutex);
            run.m_stopRequested = false;
            run.m_closingMessage = true;
            run.m_busy = false;
        }
    } clearBusy{*this};

    using Platform::Buttons;
    Platform::ErrorTrap trap(view.Dialogs(), QStringLiteral("Form1"), QStringLiteral("PushButton2_Click"));
    Platform::ProgressBar &bar = view.ProgressBar1();
    const QStringList &paths = request.paths;

    if (trap.Test(102, [&] { return paths.isEmpty(); })) {
        view.Dialogs().MessageBox(QString::fromLatin1(NoFilesMessage), Buttons::Ok);
        result.end = RunEnd::NoFiles;
        return result;
    }
    if (trap.Test(104, [&] { return !request.InPlace() && !Main::FolderExists(request.outputFolder); })) {
        view.Dialogs().MessageBox(QString::fromLatin1(NoFolderMessage), Buttons::Ok);
        result.end = RunEnd::NoFolder;
        return result;
    }
    // A format that gives no name would call every photo ".jpg", "_1.jpg", ...
    const QString &format = request.format;
    if (trap.Test(108, [&] { return !FormatGivesName(format); })) {
        view.Dialogs().MessageBox(QString::fromLatin1(NoNameMessage), Buttons::Ok);
        result.end = RunEnd::NoName;
        return result;
    }
    // Nor may a format without a date in it: every photo would get the same
    // name, numbered.
    if (trap.Test(110, [&] { return !FormatHasToken(format); })) {
        view.Dialogs().MessageBox(NoTokenMessage(TokenLookalikes(format)), Buttons::Ok);
        result.end = RunEnd::NoToken;
        return result;
    }

    // Nothing is touched unless ExifTool and a private folder for the
    // script and its output are there. The per-file engine needs ExifTool for
    // every photo; reading every date first needs it only for a photo the
    // in-process reader hands over, and looks at it then, still before
    // anything moves.
    view.SetBusyPointer(true);
    const bool datesFirst = request.engine == Engine::Fast || m_preview;
    std::optional<QString> exifTool = Platform::FindExifTool();
    if (!datesFirst && exifTool && !Platform::ExifToolRuns(*exifTool))
        exifTool.reset();
    if (!m_preview)
        Platform::RemoveStalePrivateTempFolders();
    auto tempFolder = std::make_unique<Platform::PrivateTempFolder>();
    const bool exifToolMissing = !datesFirst && !exifTool;
    if (exifToolMissing || !tempFolder->IsValid()) {
        view.SetBusyPointer(false);
        view.Dialogs().MessageBox(exifToolMissing
                                      ? Platform::ExifToolMissingMessage()
                                      : QStringLiteral("Could not create a private temporary folder in %1: %2")
                                            .arg(Platform::TempRoot(), tempFolder->ErrorString()),
                                  Buttons::Ok);
        result.end = RunEnd::CannotStart;
        return result;
    }
    const DateReaderSetup reader{exifTool.value_or(QString()), tempFolder->Path(), m_timing.pauseSeconds,
                                 m_timing.pollMs};
    // However the run ends once it has begun: the private folder goes, and
    // the pointer and the bar are as before the run.
    auto endRun = [&] {
        tempFolder.reset();
        view.SetBusyPointer(false);
        trap.Step(144, [&] {
            bar.SetValue(0);
            bar.SetText(QStringLiteral("Progress Bar"));
        });
    };

    result.copies = !request.InPlace();
    if (result.copies)
        result.outputFolder = request.outputFolder;

    // A preview plans on a plan of the disk and touches nothing; the run
    // acts on the disk.
    Disk disk(m_preview ? Disk::Mode::Plan : Disk::Mode::Act);
    std::unique_ptr<DateSource> dates;
    FastDates *fastDates = nullptr;
    if (datesFirst) {
        bar.SetText(QStringLiteral("Reading dates..."));
        auto fast = std::make_unique<FastDates>(disk, paths, reader, bar, &m_stopRequested);
        if (fast->ExifToolMissing()) {
            // Some photo needs ExifTool, which is not there: nothing moved.
            fast.reset();
            endRun();
            view.Dialogs().MessageBox(Platform::ExifToolMissingMessage(), Buttons::Ok);
            RunResult refused;
            refused.end = RunEnd::CannotStart;
            return refused;
        }
        fastDates = fast.get();
        dates = std::move(fast);
    } else {
        dates = std::make_unique<PerFileDates>(reader, bar, static_cast<int>(paths.size()));
    }

    // Camera clock offsets move each date before it names its photo; the
    // camera is asked of ExifTool only when an offset names one.
    std::unique_ptr<ExifToolSession> cameraSession;
    std::unique_ptr<ShiftedDates> shifted;
    if (!request.shifts.isEmpty()) {
        auto cameraOf = [&](const QString &origin) -> QString {
            if (reader.exifTool.isEmpty() || Platform::IsSpecialFile(origin))
                return UnknownCamera();
            if (!cameraSession)
                cameraSession = std::make_unique<ExifToolSession>(reader.exifTool, reader.codePage);
            const Platform::HeldFile held(origin, reader.folder);
            const std::optional<QString> listing = cameraSession->Listing(held.ReadPath());
            const QString name = listing ? ParseCamera(*listing) : QString();
            return name.isEmpty() ? UnknownCamera() : name;
        };
        shifted = std::make_unique<ShiftedDates>(*dates, disk, request.shifts, cameraOf);
    }
    DateSource &source = shifted ? static_cast<DateSource &>(*shifted) : *dates;
    auto setFiles = [&](const FileLookup &files) {
        if (fastDates)
            fastDates->SetFiles(files);
        if (shifted)
            shifted->SetFiles(files);
    };

    if (m_recorder && !m_preview && !request.shifts.isEmpty()) {
        QStringList given;
        for (const ClockShift &shift : request.shifts)
            given << (shift.camera.isEmpty() ? shift.given : shift.camera + QLatin1Char('=') + shift.given);
        m_recorder->ClockShifts(given);
    }

    std::optional<CompanionFinder> companions;
    if (request.companions)
        companions.emplace(paths);
    CompanionFinder *const finder = companions ? &*companions : nullptr;
    const Planner planner(request, format, trap, finder);
    Pass pass{request, planner, trap, bar, disk, source, m_preview ? nullptr : m_recorder, result, true};
    // Photos of one stamp numbered by the moment they were taken: the fast
    // run and its preview, which plan every photo before the first moves.
    const bool shotOrder = request.burstOrder == BurstOrder::Shot && request.engine == Engine::Fast;
    auto orderBursts = [&](QList<Step> &plan, const Planner &by) {
        if (shotOrder)
            OrderBursts(plan, by, [&](const QString &origin) { return dates->SubSecondOf(origin); });
    };
    if (m_preview) {
        PlanAll(pass, result.items);
        if (finder)
            FollowPhotos(*finder, result.items);
        orderBursts(result.items, planner);
    } else {
        // Renaming in place, the fast engine first plans the whole run on a
        // plan of the disk, and a journal writes the lines of the planned
        // renames ahead, flushed before the first rename: each line is on
        // disk before its rename, as if written one by one. The run then
        // follows the plan, looking at the disk again only where it is not
        // as planned. (Copies are recorded one by one: there is nothing to
        // write ahead.)
        QList<Step> items;
        const bool planAhead = fastDates && !m_stopRequested && (request.InPlace() || shotOrder);
        if (planAhead) {
            {
                Disk plan(Disk::Mode::Plan);
                setFiles(plan);
                Platform::ScriptedDialogs quiet;
                Platform::ErrorTrap quietTrap(quiet, QStringLiteral("Form1"), QStringLiteral("PushButton2_Click"));
                const Planner quietPlanner(request, format, quietTrap, finder);
                HiddenBar quietBar;
                RunResult plannedRun;
                Pass planPass{request, quietPlanner, quietTrap, quietBar, plan, source, nullptr, plannedRun, false};
                PlanAll(planPass, items);
                setFiles(disk);
                orderBursts(items, quietPlanner);
            }
            // The plan's own bookkeeping is gone; its pages go back before
            // the run grows its lists.
            Platform::ReturnFreeMemory();
            if (pass.recorder) {
                // Handed over in batches, which the journal writes one after
                // the other, so that a long list is not copied whole.
                constexpr qsizetype Batch = 16384;
                // Each with the photo as its date was read, so that the
                // journal need not read it again.
                QList<QPair<QString, QString>> renames;
                QList<Platform::KnownFile> known;
                qsizetype handed = 0; // the place in the plan of renames' first pair
                for (qsizetype k = 0; k < items.size(); ++k) {
                    if (items[k].kind == Step::Renamed) {
                        renames.append({items[k].source, items[k].target});
                        known.append(dates->ReadOf(items[k].source));
                    }
                    if (renames.size() == Batch || (k + 1 == items.size() && !renames.isEmpty())) {
                        trap.Step(134, [&] { pass.recorder->PlannedRenames(renames, handed, known); });
                        handed += renames.size();
                        m_nextAhead = handed;
                        renames.clear();
                        known.clear();
                    }
                }
            }
        }
        Apply(pass, items, planAhead);
        if (finder)
            FollowPhotos(*finder, items);
        result.items = std::move(items);
        if (pass.recorder && !m_stopped)
            pass.recorder->Ended(result.notProcessed.isEmpty() ? RunEnding::Finished : RunEnding::Stopped);
    }

    shifted.reset();
    cameraSession.reset();
    dates.reset();
    endRun();
    // The closing message waits for an open question about stopping; a run
    // stopped to end the program shows none.
    StopBeforeNext();
    if (m_closingMessage)
        trap.Step(146, [&] { view.Dialogs().MessageBox(DoneMessage(result), Buttons::Ok); });
    result.end = RunEnd::Done;
    return result;
}

} // namespace Rename
