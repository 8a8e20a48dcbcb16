// SPDX-License-Identifier: GPL-3.0-or-later
#include "rename/dates/FastDates.h"

#include "naming/NameFormat.h"
#include "platform/Events.h"
#include "platform/ExifTool.h"
#include "platform/FileSystem.h"
#include "platform/HeldFile.h"
#include "platform/RuntimeError.h"
#include "rename/dates/ExifToolSession.h"

#include <QSet>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace Rename {

namespace {

// Reads the in-process dates of `paths` on every core into `dates` and
// `kinds` (as long as `paths`); each slot is written by one thread only,
// and only a kept date stays, in place. The calling thread shows the share
// read on `bar`; after a stop the slots left are not read.
void ReadInParallel(const QStringList &paths, QList<CompactDate> &dates, QList<JpegDate::Kind> &kinds,
                    QList<FileIdentity> &identities, QList<Platform::ContentHash> &contents,
                    QList<int> &subSeconds, int unknownSubSecond, Platform::ProgressBar &bar,
                    const std::atomic<bool> *stop)
{
    int *const subSecondAt = subSeconds.data();
    CompactDate *const dateAt = dates.data();
    JpegDate::Kind *const kindAt = kinds.data();
    FileIdentity *const identityAt = identities.data();
    Platform::ContentHash *const contentAt = contents.data();
    const qsizetype workers = std::clamp<qsizetype>(static_cast<qsizetype>(std::thread::hardware_concurrency()), 1, 8);
    std::atomic<qsizetype> next{0};
    auto work = [&](bool shows) {
        int shown = -1;
        for (qsizetype i = next++; i < paths.size() && !(stop && *stop); i = next++) {
            const JpegDate read = ReadJpegDate(paths[i]);
            kindAt[i] = read.kind;
            // The date is that of the file opened, which may not be the one
            // looked at a moment before.
            if (read.identity.exists) {
                identityAt[i] = read.identity;
                contentAt[i] = read.content;
            }
            if (read.kind == JpegDate::Kind::Date) {
                dateAt[i] = CompactDate(read.date);
                subSecondAt[i] = read.subSecondKnown ? BurstSubSecond(read.subSecond, read.date) : unknownSubSecond;
            }
            if (!shows)
                continue;
            if (const int percent = static_cast<int>(i * 100 / paths.size()); percent != shown) {
                shown = percent;
                bar.SetValue(percent);
                Platform::DoEvents();
            }
        }
    };
    if (paths.size() < 64 || workers == 1) {
        work(true);
        return;
    }
    std::vector<std::thread> threads;
    for (qsizetype t = 1; t < workers; ++t)
        threads.emplace_back(work, false);
    work(true);
    for (std::thread &thread : threads)
        thread.join();
}

} // namespace

FastDates::FastDates(const FileLookup &files, const QStringList &paths, const DateReaderSetup &setup,
                     Platform::ProgressBar &bar, const std::atomic<bool> *stop)
    : m_files(&files), m_setup(setup), m_stop(stop)
{
    // The script path pauses for nothing: the wait ends when ExifTool does.
    m_setup.pauseSeconds = 0;

    // Each file once, as the reader opens it: its identity is that of the
    // file read. A path with no regular file at it is looked at again when
    // its turn comes.
    QStringList origins;
    QSet<QString> seen;
    for (const QString &path : paths) {
        const QString origin = m_files->Origin(path);
        if (seen.contains(origin))
            continue;
        seen.insert(origin);
        origins << origin;
    }
    QList<FileIdentity> identities(origins.size());

    // Kept small: a run may list hundreds of thousands of photos.
    QList<CompactDate> dates(origins.size());
    QList<JpegDate::Kind> kinds(origins.size(), JpegDate::Kind::AskExifTool);
    QList<Platform::ContentHash> contents(origins.size());
    QList<int> subSeconds(origins.size(), UnknownSubSecond);
    QHash<qsizetype, QString> reasons; // why a photo has no date, when known
    ReadInParallel(origins, dates, kinds, identities, contents, subSeconds, UnknownSubSecond, bar, m_stop);
    QList<qsizetype> hard; // the photos ExifTool reads
    for (qsizetype i = 0; i < origins.size(); ++i) {
        switch (kinds[i]) {
        case JpegDate::Kind::Date:
            ++m_counts.inProcess;
            break;
        case JpegDate::Kind::NoDate:
            ++m_counts.inProcess;
            break;
        case JpegDate::Kind::AskExifTool:
            // Only a regular file that could be opened goes to ExifTool.
            if (identities[i].exists)
                hard << i;
            break;
        }
    }
    // Only a photo handed over needs ExifTool: without one that runs, the
    // run is refused before anything moves.
    if (!hard.isEmpty() && !Stopped() && !ExifToolReady()) {
        m_exifToolMissing = true;
        return;
    }
    const QList<bool> listed = ReadWithSessions(origins, hard, dates, identities, contents, subSeconds, bar);
    int shown = -1;
    for (qsizetype k = 0; k < hard.size() && !Stopped(); ++k) {
        const qsizetype i = hard[k];
        if (listed[k])
            continue;
        // What no session could list goes the per-photo way, one at a time.
        try {
            ++m_counts.perFile;
            m_reason.clear();
            FileIdentity read;
            dates[i] = CompactDate(ReadDateTaken(origins[i], m_setup, nullptr, 1, &m_reason, &read));
            if (read.exists && read != identities[i]) {
                identities[i] = read;
                contents[i] = {}; // another file than the one hashed
            }
            if (!m_reason.isEmpty())
                reasons.insert(i, m_reason);
        } catch (const Platform::RuntimeError &) {
            // Left unread: read again at its turn, where the run reports the error.
            identities[i] = FileIdentity();
        }
        const int percent = static_cast<int>((origins.size() - hard.size() + k + 1) * 100 / origins.size());
        if (percent != shown) {
            shown = percent;
            bar.SetValue(percent);
            Platform::DoEvents();
        }
    }
    // After a stop nothing is kept: a photo asked about later is read then.
    m_dates.reserve(origins.size());
    for (qsizetype i = 0; i < origins.size() && !Stopped(); ++i)
        if (identities[i].exists)
            Keep(origins[i], identities[i], std::move(dates[i]), reasons.value(i), contents[i], subSeconds[i]);
    bar.SetValue(100);
}

QList<bool> FastDates::ReadWithSessions(const QStringList &origins, const QList<qsizetype> &hard,
                                        QList<CompactDate> &dates, QList<FileIdentity> &identities,
                                        QList<Platform::ContentHash> &contents, QList<int> &subSeconds,
                                        Platform::ProgressBar &bar)
{
    QList<bool> listed(hard.size(), false);
    if (hard.isEmpty())
        return listed;
    // One ExifTool per core, at most four, each fed the next photo as it
    // finishes one. This thread runs one of them and keeps the window alive;
    // its session stays for photos read again later. Each slot of `dates`
    // and `listed` is written by one thread only.
    const qsizetype sessions = std::min<qsizetype>(
        {std::clamp<qsizetype>(static_cast<qsizetype>(std::thread::hardware_concurrency()), 1, 4), hard.size()});
    bool *const listedAt = listed.data();
    CompactDate *const dateAt = dates.data();
    FileIdentity *const identityAt = identities.data();
    Platform::ContentHash *const contentAt = contents.data();
    int *const subSecondAt = subSeconds.data();
    std::atomic<qsizetype> next{0};
    std::atomic<int> done{0};
    std::atomic<int> viaSession{0};
    auto work = [&](ExifToolSession &session, bool keepAlive) {
        int shown = -1;
        for (qsizetype k = next++; k < hard.size() && !Stopped(); k = next++) {
            if (!session.Failed()) {
                // Read through the file held open: the date is its own.
                const Platform::HeldFile held(origins[hard[k]], m_setup.folder);
                if (const auto date = session.DateTaken(held.ReadPath(), &subSecondAt[hard[k]])) {
                    dateAt[hard[k]] = CompactDate(*date);
                    if (held.Identity().exists && held.Identity() != identityAt[hard[k]]) {
                        identityAt[hard[k]] = held.Identity();
                        contentAt[hard[k]] = {}; // another file than the one hashed
                    }
                    listedAt[k] = true;
                    ++viaSession;
                }
            }
            const int finished = ++done;
            if (keepAlive) {
                const int percent = static_cast<int>((origins.size() - hard.size() + finished) * 100LL
                                                     / origins.size());
                if (percent != shown) {
                    shown = percent;
                    bar.SetValue(percent);
                    Platform::DoEvents();
                }
            }
        }
    };
    // A session's ExifTool is tied to the thread that starts it: each
    // helper thread ends its own before it ends.
    std::vector<std::thread> threads;
    for (qsizetype t = 1; t < sessions; ++t)
        threads.emplace_back([&] {
            ExifToolSession session(m_setup.exifTool, m_setup.codePage);
            work(session, false);
        });
    work(Session(), true);
    for (std::thread &thread : threads)
        thread.join();
    m_counts.session += viaSession.load();
    return listed;
}

ExifToolSession &FastDates::Session()
{
    if (!m_session)
        m_session = std::make_unique<ExifToolSession>(m_setup.exifTool, m_setup.codePage);
    return *m_session;
}

FastDates::~FastDates() = default;

bool FastDates::ExifToolReady()
{
    if (!m_exifToolRuns)
        m_exifToolRuns = !m_setup.exifTool.isEmpty() && Platform::ExifToolRuns(m_setup.exifTool);
    return *m_exifToolRuns;
}

std::optional<QString> FastDates::DateOf(const QString &path)
{
    FileIdentity identity = m_files->Identity(path);
    return DateOfFile(path, identity);
}

std::optional<QString> FastDates::DateOfFile(const QString &path, FileIdentity &identity)
{
    m_reason.clear();
    if (!identity.exists)
        return std::nullopt; // ExifTool finds no file there either
    const QString origin = m_files->Origin(path);
    const auto known = m_dates.constFind(origin);
    if (known != m_dates.cend() && known->identity == identity) {
        m_reason = m_reasons.value(origin);
        return known->date.Value();
    }
    Platform::ContentHash content;
    int subSecond = UnknownSubSecond;
    std::optional<QString> date = ReadNow(origin, identity, content, subSecond);
    Keep(origin, identity, CompactDate(date), m_reason, content, subSecond);
    return date;
}

int FastDates::SubSecondOf(const QString &origin)
{
    const auto known = m_dates.find(origin);
    if (known == m_dates.end())
        return -1;
    if (known->subSecond != UnknownSubSecond)
        return known->subSecond;
    const std::optional<QString> date = known->date.Value();
    int subSecond = -1;
    if (date && ExifToolReady() && !Platform::IsSpecialFile(origin) && !Session().Failed()) {
        // The file as it is now: its listing counts only while it gives the
        // date that was kept.
        const Platform::HeldFile held(origin, m_setup.folder);
        int listed = -1;
        if (const auto again = Session().DateTaken(held.ReadPath(), &listed); again && *again == date)
            subSecond = listed;
    }
    known->subSecond = subSecond;
    return subSecond;
}

Platform::KnownFile FastDates::ReadOf(const QString &path) const
{
    const auto known = m_dates.constFind(path);
    if (known == m_dates.cend())
        return {};
    return {known->identity, known->content};
}

void FastDates::Keep(const QString &origin, const FileIdentity &identity, CompactDate date, const QString &reason,
                     const Platform::ContentHash &content, int subSecond)
{
    m_dates.emplace(origin, Entry{identity, std::move(date), content, subSecond});
    if (reason.isEmpty())
        m_reasons.remove(origin);
    else
        m_reasons.insert(origin, reason);
}

std::optional<QString> FastDates::ReadNow(const QString &path, FileIdentity &identity, Platform::ContentHash &content,
                                         int &subSecond)
{
    const JpegDate quick = ReadJpegDate(path);
    if (quick.identity.exists)
        identity = quick.identity;
    std::optional<QString> date = Decide(path, quick, identity, subSecond);
    // Kept only while ExifTool read the very file the reader hashed.
    content = quick.identity.exists && identity == quick.identity ? quick.content : Platform::ContentHash();
    return date;
}

std::optional<QString> FastDates::Decide(const QString &path, const JpegDate &quick, FileIdentity &identity,
                                        int &subSecond)
{
    switch (quick.kind) {
    case JpegDate::Kind::Date:
        ++m_counts.inProcess;
        if (quick.subSecondKnown)
            subSecond = BurstSubSecond(quick.subSecond, quick.date);
        return quick.date;
    case JpegDate::Kind::NoDate:
        ++m_counts.inProcess;
        return std::nullopt;
    case JpegDate::Kind::AskExifTool:
        break;
    }
    return AskExifTool(path, identity, subSecond);
}

std::optional<QString> FastDates::AskExifTool(const QString &path, FileIdentity &identity, int &subSecond)
{
    // A FIFO, socket or device would block ExifTool: it dates nothing.
    if (Platform::IsSpecialFile(path)) {
        m_reason = NotAFileReason();
        return std::nullopt;
    }
    // A photo that changed during the run may need ExifTool, found missing
    // only now: it stays undated.
    if (!ExifToolReady()) {
        m_reason = ExifToolGoneReason();
        return std::nullopt;
    }
    // The kept-running ExifTool; what it cannot list goes the per-file way.
    ExifToolSession &session = Session();
    if (!session.Failed()) {
        // Read through the file held open: the date is its own.
        const Platform::HeldFile held(path, m_setup.folder);
        if (const auto date = session.DateTaken(held.ReadPath(), &subSecond)) {
            ++m_counts.session;
            if (held.Identity().exists)
                identity = held.Identity();
            return *date;
        }
    }
    ++m_counts.perFile;
    FileIdentity read;
    std::optional<QString> date = ReadDateTaken(path, m_setup, nullptr, 1, &m_reason, &read);
    if (read.exists)
        identity = read;
    return date;
}

} // namespace Rename
