// SPDX-License-Identifier: GPL-3.0-or-later
#include "rename/Plan.h"

#include "naming/FileNaming.h"
#include "naming/NameFormat.h"
#include "platform/ErrorTrap.h"
#include "platform/FileRoutines.h"
#include "platform/PathHelpers.h"
#include "rename/Disk.h"

namespace Rename {

Step Planner::Plan(const QString &source, const std::optional<QString> &date, bool gone, const Disk &disk) const
{
    const QChar sep = Platform::HostSeparator();
    Step step{source, Step::Undated, QString(), CompactDate(date), {}, {}};
    // A listed companion of a listed photo moves with that photo, never on
    // its own date.
    if (m_companions && !m_companions->LeadOf(source).isEmpty()) {
        step.kind = Step::Unchanged;
        step.target = source;
        return step;
    }
    // A file that is not there (any more) has no date to read: it could not
    // be renamed or copied.
    if (gone) {
        step.kind = Step::Failed;
        return step;
    }
    QString outputFolder, extension;
    m_trap.Step(116, [&] {
        outputFolder = m_request.InPlace() ? Main::GetFolderFromPath(source, sep) + sep : m_request.outputFolder + sep;
    });
    m_trap.Step(120, [&] { extension = Main::GetFileExtension(source, sep); });
    // Undated too: a date whose fields would lead the new name out of its
    // folder, or leave it no name.
    if (m_trap.Test(124, [&] {
            if (!date || !IsUsableDate(*date))
                return true;
            const QString built = BuildDateStamp(m_format, *date);
            return !StampStaysInFolder(m_format, built, sep) || SplitStamp(built, sep).name.isEmpty();
        }))
        return step;

    // The stamp's name in the output folder, each "/" of the format a folder
    // step under it; numbered while the name is taken.
    QString stem, ending;
    m_trap.Step(126, [&] {
        const StampParts parts = SplitStamp(BuildDateStamp(m_format, *date), sep);
        step.folders = parts.folders;
        const QString folders = parts.folders.isEmpty() ? QString() : parts.folders.join(sep) + sep;
        stem = Main::FixBackslashes(outputFolder + folders + parts.name, sep);
        ending = Main::FixBackslashes(QLatin1Char('.') + extension, sep);
        step.target = Main::Joined(stem, ending);
    });
    // The photo's companions take its new base name: a name taken for any
    // of them numbers the whole group on.
    const QStringList companions = m_companions ? m_companions->Of(source, disk) : QStringList();
    auto findFreeName = [&] {
        // A photo renamed by an earlier run may hold a numbered name
        // already: reaching its own name, it keeps it (and so do its companions).
        const bool inPlace = m_request.InPlace();
        auto taken = [&](const QString &path, const QString &own) { return disk.Taken(path) && !(inPlace && path == own); };
        const auto free = FileNaming::FindFreeName(stem, QStringLiteral("_"), ending, [&](const QString &path) {
            if (taken(path, source))
                return true;
            for (const QString &companion : companions)
                if (taken(CompanionTarget(source, path, companion), companion))
                    return true;
            return false;
        });
        if (free)
            step.target = free->path;
        for (const QString &companion : companions)
            step.companions.append({companion, CompanionTarget(source, step.target, companion)});
    };
    if (m_trap.Test(128, [&] { return m_request.InPlace(); })) {
        if (m_trap.Test(130, [&] { return source == step.target; })) {
            step.kind = Step::Unchanged;
            return step;
        }
        m_trap.Step(132, findFreeName);
        step.kind = step.target == source ? Step::Unchanged : Step::Renamed;
    } else {
        m_trap.Step(138, findFreeName);
        step.kind = Step::Copied;
    }
    return step;
}

QString Planner::StampPath(const Step &step) const
{
    const QChar sep = Platform::HostSeparator();
    const std::optional<QString> date = step.date.Value();
    if (!date)
        return {};
    const QString outputFolder = m_request.InPlace() ? Main::GetFolderFromPath(step.source, sep) + sep
                                                     : m_request.outputFolder + sep;
    const StampParts parts = SplitStamp(BuildDateStamp(m_format, *date), sep);
    const QString folders = parts.folders.isEmpty() ? QString() : parts.folders.join(sep) + sep;
    return Main::Joined(Main::FixBackslashes(outputFolder + folders + parts.name, sep),
                        Main::FixBackslashes(QLatin1Char('.') + Main::GetFileExtension(step.source, sep), sep));
}

} // namespace Rename
