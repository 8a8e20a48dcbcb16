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
#include "rename/RunFiles.h"
#include "rename/dates/DateReader.h"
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
    PerFileDates(const DateReaderSetup &setup, Platform::ProgressBar &bar, FileListing::FileList &list)
        : m_setup(setup), m_bar(bar), m_list(list)
    {
    }
    void BeforeFile() override { ClearDumpFiles(m_setup); }
    void AfterFile() override { ClearDumpFiles(m_setup); }
    std::optional<QString> DateOf(const QString &path) override
    {
        m_reason.clear();
        return ReadDateTaken(path, m_setup, &m_bar, m_list.Count(), &m_reason);
    }
    QString LastReason() const override { return m_reason; }

private:
    QString m_reason;
    const DateReaderSetup &m_setup;
    Platform::ProgressBar &m_bar;
    FileListing::FileList &m_list;
};

// A bar nobody sees: it keeps nothing.
class HiddenBar : public Platform::ProgressBar {
public:
    double Value() const override { return 0; }
    void SetValue(double) override {}
    QString Text() const override { return {}; }
    void SetText(const QString &) override {}
};

} // namespace

QString RenameRun::DoneMessage(const QStringList &undated, const QStringList &failed, const QStringList &notProcessed,
                               const QString &countsLine)
{
    QString text = QStringLiteral("Done.");
    if (!undated.isEmpty())
        text += ListSection(undated,
                            QStringLiteral("were not renamed because there is no date taken associated with them."));
    if (!failed.isEmpty())
        text += ListSection(failed, QStringLiteral("could not be renamed or copied."));
    if (!notProcessed.isEmpty())
        text += ListSection(notProcessed, QStringLiteral("were not processed because the run was stopped."));
    if (!countsLine.isEmpty())
        text += CrLf + CrLf + countsLine;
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
    for (const ItemOutcome &item : result.items)
        if (const QString reason = result.reasons.value(item.source); !reason.isEmpty())
            why << item.source + QStringLiteral(": ") + reason;
    if (!why.isEmpty())
        text += CrLf + CrLf + QStringLiteral("Why:") + CrLf + why.join(CrLf);
    return text;
}

QString RenameRun::CountsLine(const RunResult &result, const QString &outputFolder)
{
    int renamed = 0, copied = 0, unchanged = 0;
    for (const ItemOutcome &item : result.items) {
        renamed += item.kind == ItemOutcome::Renamed;
        copied += item.kind == ItemOutcome::Copied;
        unchanged += item.kind == ItemOutcome::Unchanged;
    }
    QString line = QStringLiteral("%1 renamed, %2 copied, %3 already named, %4 without a date, %5 failed, "
                                  "%6 not processed")
                       .arg(renamed)
                       .arg(copied)
                       .arg(unchanged)
                       .arg(result.undated.size())
                       .arg(result.failed.size())
                       .arg(result.notProcessed.size());
    if (result.copies)
        line += QStringLiteral("; output folder: ") + outputFolder;
    return line + QLatin1Char('.');
}

void RenameRun::Loop(RunView &view, Platform::ErrorTrap &trap, Platform::ProgressBar &bar, RunFiles &files,
                     DateSource &dates, RunRecorder *recorder, int n, const QString &format, RunResult &result,
                     bool stoppable, QList<PlannedStep> *record, const QList<PlannedStep> *follow)
{
    const QChar sep = Platform::HostSeparator();
    FileListing::FileList &list = view.List();
    QString source, outputFolder, extension, stamp, target;
    StampParts parts;
    qsizetype plannedRenames = 0; // of the items before this one
    for (int i = 1; i <= n && !m_stopped; ++i) {
        // Where this item's rename is among those the plan recorded ahead.
        qsizetype plannedIndex = -1;
        if (follow && i - 1 < follow->size() && !follow->at(i - 1).target.isEmpty())
            plannedIndex = plannedRenames++;
        // A stop comes between two photos: the rest are listed as not processed.
        if (stoppable && StopBeforeNext()) {
            for (int k = i; k <= n; ++k)
                trap.Step(112, [&] { result.notProcessed << list.ItemText(k); });
            break;
        }
        Platform::DoEvents();
        files.NextItem();
        trap.Step(112, [&] { source = list.ItemText(i); });
        trap.Step(114, [&] {
            const int count = list.Count();
            bar.SetValue(count > 0 ? static_cast<double>(i) / count * 100.0 : 0.0);
            bar.SetText(QStringLiteral("Processing: ") + Main::GetFileNameFromPath(source, sep));
        });
        trap.Step(116, [&] {
            if (view.Option2())
                outputFolder = Main::GetFolderFromPath(source, sep) + sep;
            else if (view.Option1())
                outputFolder = view.Text1() + sep;
        });
        trap.Step(118, [&] { dates.BeforeFile(); });
        trap.Step(120, [&] { extension = Main::GetFileExtension(source, sep); });

        // A read that fails leaves the file undated, never with an earlier
        // file's date. A file that is not there (any more) has no date to
        // read: it could not be renamed or copied.
        std::optional<QString> date;
        bool gone = false;
        FileIdentity identity;
        trap.Step(122, [&] {
            identity = files.Identity(source);
            gone = !identity.exists;
            if (!gone)
                date = dates.DateOfFile(source, identity);
            if (!date)
                gone = !files.Identity(source).exists;
        });

        // A stop that ends the program stops ExifTool too: a read it cut
        // short says nothing about the photo, which is left as it is.
        if (stoppable && m_stopRequested && !m_closingMessage) {
            for (int k = i; k <= n; ++k)
                trap.Step(112, [&] { result.notProcessed << list.ItemText(k); });
            break;
        }

        // Undated too: a date whose fields would lead the new name out of
        // its folder, or leave it no name.
        ItemOutcome outcome{source, ItemOutcome::Undated, QString()};
        if (gone) {
            result.failed << source;
            outcome.kind = ItemOutcome::Failed;
        } else if (trap.Test(124, [&] {
                       if (!date || !IsUsableDate(*date))
                           return true;
                       const QString built = BuildDateStamp(format, *date);
                       return !StampStaysInFolder(format, built, sep) || SplitStamp(built, sep).name.isEmpty();
                   })) {
            result.undated << source;
            if (const QString why = dates.LastReason(); !why.isEmpty())
                result.reasons.insert(source, why);
        } else {
            int counter = 0;
            // Each "/" of the format is a folder step under the output folder.
            auto numbered = [&] {
                const QString folders = parts.folders.isEmpty() ? QString() : parts.folders.join(sep) + sep;
                return Main::FixBackslashes(
                    outputFolder + folders + parts.name
                        + (counter > 0 ? QLatin1Char('_') + QString::number(counter) : QString()) + QLatin1Char('.')
                        + extension,
                    sep);
            };
            // A photo renamed by an earlier run may hold a numbered name
            // already: reaching its own name, it keeps it.
            auto findFreeName = [&] {
                while (files.Exists(target) && !(view.Option2() && target == source)) {
                    ++counter;
                    target = numbered();
                }
            };
            auto failed = [&] {
                result.failed << source;
                outcome.kind = ItemOutcome::Failed;
                if (const QString why = files.TakeFailure(); !why.isEmpty())
                    result.reasons.insert(source, why);
            };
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
                if (parts.folders.isEmpty())
                    return true;
                QStringList made;
                const bool ok = files.MakeFolders(outputFolder, parts.folders, &made);
                if (recorder)
                    for (const QString &folder : made)
                        recorder->FolderMade(folder);
                return ok;
            };
            trap.Step(126, [&] {
                stamp = BuildDateStamp(format, *date);
                parts = SplitStamp(stamp, sep);
                target = numbered();
            });
            outcome = {source, ItemOutcome::Unchanged, source};
            if (trap.Test(128, [&] { return view.Option2(); })) {
                if (!trap.Test(130, [&] { return source == target; })) {
                    std::optional<QString> renamedTo;
                    // A rename within the folder planned on this very date
                    // goes straight to the planned name while that is free:
                    // one look where a free name is otherwise looked for anew.
                    const PlannedStep *planned = follow && i - 1 < follow->size() ? &follow->at(i - 1) : nullptr;
                    bool asPlanned = planned && !planned->target.isEmpty() && parts.folders.isEmpty() && date
                                     && planned->date.Holds(date) && !identity.folder;
                    if (asPlanned)
                        trap.Step(132, [&] {
                            asPlanned = false;
                            asPlanned = !files.Exists(planned->target);
                        });
                    auto renameTo = [&](const QString &to) {
                        if (!mayMove() || !makeFolders())
                            return;
                        const std::optional<QString> made = asPlanned ? files.RenameAsPlanned(source, to)
                                                                      : files.RenameInFolder(source, to);
                        // A rename the recorder could not record is taken back and raises.
                        if (made && recorder) {
                            if (plannedIndex >= 0 && *made == planned->target)
                                recorder->RenamedAsPlanned(plannedIndex, source, *made);
                            else
                                recorder->Renamed(source, *made);
                        }
                        renamedTo = made;
                    };
                    if (asPlanned) {
                        trap.Step(134, [&] { renameTo(planned->target); });
                    } else {
                        trap.Step(132, findFreeName);
                        trap.Step(134, [&] {
                            if (target == source)
                                renamedTo = source;
                            else
                                renameTo(target);
                        });
                    }
                    if (renamedTo && *renamedTo == source)
                        outcome = {source, ItemOutcome::Unchanged, source};
                    else if (renamedTo)
                        outcome = {source, ItemOutcome::Renamed, *renamedTo};
                    else
                        failed();
                }
            } else if (trap.Test(136, [&] { return view.Option1(); })) {
                trap.Step(138, findFreeName);
                bool copied = false;
                trap.Step(140, [&] {
                    if (!mayMove() || !makeFolders())
                        return;
                    const bool made = files.Copy(source, target);
                    if (made && recorder)
                        recorder->Copied(source, target);
                    copied = made;
                });
                if (copied)
                    outcome = {source, ItemOutcome::Copied, target};
                else
                    failed();
            }
        }
        if (record)
            record->append(outcome.kind == ItemOutcome::Renamed && date ? PlannedStep{CompactDate(date), outcome.target}
                                                                        : PlannedStep{});
        // A plan keeps only its steps.
        if (!record)
            result.items << outcome;
        trap.Step(142, [&] { dates.AfterFile(); });
        Platform::DoEvents();
    }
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

RunResult RenameRun::Start(RunView &view)
{
    RunResult result;
    if (m_busy)
        return result;
    m_busy = true;
    m_stopped = false;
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
    FileListing::FileList &list = view.List();

    if (trap.Test(102, [&] { return list.Count() == 0; })) {
        view.Dialogs().MessageBox(QString::fromLatin1(NoFilesMessage), Buttons::Ok);
        result.end = RunEnd::NoFiles;
        return result;
    }
    if (trap.Test(104, [&] { return !view.Option2() && !Main::FolderExists(view.Text1()); })) {
        view.Dialogs().MessageBox(QString::fromLatin1(NoFolderMessage), Buttons::Ok);
        result.end = RunEnd::NoFolder;
        return result;
    }
    // A format that gives no name would call every photo ".jpg", "_1.jpg", ...
    QString format;
    trap.Step(106, [&] { format = FixNameFormat(view.Option3(), view.Option4(), view.Text2()); });
    if (trap.Test(108, [&] { return !FormatGivesName(format); })) {
        view.Dialogs().MessageBox(QString::fromLatin1(NoNameMessage), Buttons::Ok);
        result.end = RunEnd::NoName;
        return result;
    }

    // Nothing is touched unless ExifTool and a private folder for the
    // script and its output are there. The per-file engine needs ExifTool for
    // every photo; reading every date first needs it only for a photo the
    // in-process reader hands over, and looks at it then, still before
    // anything moves.
    view.SetBusyPointer(true);
    const bool datesFirst = m_engine == Engine::Fast || m_preview;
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

    int n = 0;
    trap.Step(110, [&] { n = list.Count(); });
    result.copies = !view.Option2() && view.Option1();
    if (result.copies)
        result.outputFolder = view.Text1();

    // A preview plans on top of the disk; the dates are then read first, as
    // the fast engine does.
    DiskFiles disk;
    PlannedFiles planned;
    RunFiles &files = m_preview ? static_cast<RunFiles &>(planned) : disk;
    RunRecorder *recorder = m_preview ? nullptr : m_recorder;
    std::unique_ptr<DateSource> dates;
    FastDates *fastDates = nullptr;
    if (m_engine == Engine::Fast || m_preview) {
        QStringList paths;
        trap.Step(110, [&] {
            for (int i = 1; i <= n; ++i)
                paths << list.ItemText(i);
        });
        bar.SetText(QStringLiteral("Reading dates..."));
        auto fast = std::make_unique<FastDates>(files, paths, reader, bar, &m_stopRequested);
        paths = QStringList();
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
        dates = std::make_unique<PerFileDates>(reader, bar, list);
    }

    // With a journal, renaming in place, the fast engine first plans the
    // whole run on top of the disk and writes the journal lines of the
    // renames ahead, flushed before the first rename: each line is on disk
    // before its rename, as if written one by one. The run then follows the
    // plan, looking at the disk again only where it is not as planned.
    // (Copies are recorded one by one: there is nothing to plan ahead.)
    QList<PlannedStep> steps;
    const bool planAhead = recorder && fastDates && !m_stopRequested && view.Option2();
    if (planAhead) {
        {
            PlannedFiles plan;
            fastDates->SetFiles(plan);
            Platform::ScriptedDialogs quiet;
            Platform::ErrorTrap quietTrap(quiet, QStringLiteral("Form1"), QStringLiteral("PushButton2_Click"));
            HiddenBar quietBar;
            RunResult plannedRun;
            steps.reserve(n);
            Loop(view, quietTrap, quietBar, plan, *dates, nullptr, n, format, plannedRun, false, &steps);
            fastDates->SetFiles(disk);
        }
        // The plan's own bookkeeping is gone; its pages go back before the
        // run grows its lists.
        Platform::ReturnFreeMemory();
        // Handed over in batches, which the journal writes one after the
        // other, so that a long list is not copied whole.
        constexpr qsizetype Batch = 16384;
        QList<QPair<QString, QString>> renames;
        qsizetype handed = 0; // the place in the plan of renames' first pair
        for (qsizetype k = 0; k < steps.size(); ++k) {
            if (!steps[k].target.isEmpty())
                renames.append({list.ItemText(static_cast<int>(k) + 1), steps[k].target});
            if (renames.size() == Batch || (k + 1 == steps.size() && !renames.isEmpty())) {
                trap.Step(134, [&] { recorder->PlannedRenames(renames, handed); });
                handed += renames.size();
                renames.clear();
            }
        }
    }
    result.items.reserve(n);
    Loop(view, trap, bar, files, *dates, recorder, n, format, result, true, nullptr, planAhead ? &steps : nullptr);
    steps = QList<PlannedStep>();
    if (recorder && !m_stopped)
        recorder->Ended(result.notProcessed.isEmpty() ? RunEnding::Finished : RunEnding::Stopped);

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
