#include "rename/FastDates.h"

#include "platform/Events.h"
#include "platform/FileSystem.h"
#include "platform/RuntimeError.h"
#include "rename/ExifToolSession.h"

#include <QSet>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace Rename {

namespace {

// Reads the in-process dates of `paths` on every core; each slot is written
// by one thread only.
QList<JpegDate> ReadInParallel(const QStringList &paths)
{
    QList<JpegDate> dates(paths.size());
    const qsizetype workers =
        std::clamp<qsizetype>(static_cast<qsizetype>(std::thread::hardware_concurrency()), 1, 8);
    if (paths.size() < 64 || workers == 1) {
        for (qsizetype i = 0; i < paths.size(); ++i)
            dates[i] = ReadJpegDate(paths[i]);
        return dates;
    }
    std::atomic<qsizetype> next{0};
    auto work = [&] {
        for (qsizetype i = next++; i < paths.size(); i = next++)
            dates[i] = ReadJpegDate(paths[i]);
    };
    std::vector<std::thread> threads;
    for (qsizetype t = 1; t < workers; ++t)
        threads.emplace_back(work);
    work();
    for (std::thread &thread : threads)
        thread.join();
    return dates;
}

} // namespace

FastDates::FastDates(const RunFiles &files, const QStringList &paths, const DateReaderSetup &setup,
                     Platform::ProgressBar &bar)
    : m_files(&files), m_setup(setup)
{
    // The script path pauses for nothing: the wait ends when ExifTool does.
    m_setup.pauseSeconds = 0;

    // Each file once, as it is now; a path with nothing at it is looked at
    // again when its turn comes.
    QStringList origins;
    QList<FileIdentity> identities;
    QSet<QString> seen;
    for (const QString &path : paths) {
        const QString origin = m_files->Origin(path);
        if (seen.contains(origin))
            continue;
        seen.insert(origin);
        const FileIdentity identity = m_files->Identity(path);
        if (!identity.exists)
            continue;
        origins << origin;
        identities << identity;
    }

    const QList<JpegDate> quick = ReadInParallel(origins);
    int shown = -1;
    for (qsizetype i = 0; i < origins.size(); ++i) {
        try {
            m_reason.clear();
            const std::optional<QString> date = Decide(origins[i], quick[i]);
            m_dates.insert(origins[i], {identities[i], date, m_reason});
        } catch (const Platform::RuntimeError &) {
            // Left unread: read again at its turn, where the run reports the error.
        }
        const int percent = static_cast<int>((i + 1) * 100 / origins.size());
        if (percent != shown) {
            shown = percent;
            bar.SetValue(percent);
            Platform::DoEvents();
        }
    }
}

FastDates::~FastDates() = default;

std::optional<QString> FastDates::DateOf(const QString &path)
{
    m_reason.clear();
    const FileIdentity identity = m_files->Identity(path);
    if (!identity.exists)
        return std::nullopt; // ExifTool finds no file there either
    const QString origin = m_files->Origin(path);
    const auto known = m_dates.constFind(origin);
    if (known != m_dates.cend() && known->identity == identity) {
        m_reason = known->reason;
        return known->date;
    }
    std::optional<QString> date = ReadNow(origin);
    m_dates.insert(origin, {identity, date, m_reason});
    return date;
}

std::optional<QString> FastDates::ReadNow(const QString &path)
{
    return Decide(path, ReadJpegDate(path));
}

std::optional<QString> FastDates::Decide(const QString &path, const JpegDate &quick)
{
    switch (quick.kind) {
    case JpegDate::Kind::Date:
        ++m_counts.inProcess;
        return quick.date;
    case JpegDate::Kind::NoDate:
        ++m_counts.inProcess;
        return std::nullopt;
    case JpegDate::Kind::AskExifTool:
        break;
    }
    return AskExifTool(path);
}

std::optional<QString> FastDates::AskExifTool(const QString &path)
{
    // A FIFO, socket or device would block ExifTool: it dates nothing.
    if (Platform::IsSpecialFile(path)) {
        m_reason = NotAFileReason();
        return std::nullopt;
    }
    // One ExifTool kept running; what it cannot list goes the per-file way.
    if (!m_session)
        m_session = std::make_unique<ExifToolSession>(m_setup.exifTool, m_setup.codePage);
    if (!m_session->Failed()) {
        if (const std::optional<QString> listing = m_session->Listing(path)) {
            ++m_counts.session;
            return ParseDateTaken(*listing);
        }
    }
    ++m_counts.perFile;
    return ReadDateTaken(path, m_setup, nullptr, 1, &m_reason);
}

} // namespace Rename
