// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ProgressBar.h"
#include "rename/dates/CompactDate.h"
#include "rename/dates/DateReader.h"
#include "rename/dates/DateSource.h"
#include "rename/dates/JpegDate.h"

#include <QHash>
#include <QStringList>

#include <atomic>
#include <memory>

namespace Rename {

class ExifToolSession;

// Every listed photo's date read before anything moves: in-process where
// that gives exactly ExifTool's answer, else through ExifTool kept
// running (one per core, at most four, fed in parallel), else through one
// ExifTool run per photo. A photo that is
// replaced, changed, or appears at its path during the run is read again
// when its turn comes, so each item gets the date of the file its path
// holds at that moment, as when every photo is read right before it moves.
class FastDates : public DateSource {
public:
    // The bar's value is the share of the photos read; once `stop` turns
    // true, reading ends early (the run stops before its first photo).
    FastDates(const FileLookup &files, const QStringList &paths, const DateReaderSetup &setup,
              Platform::ProgressBar &bar, const std::atomic<bool> *stop = nullptr);
    ~FastDates() override;

    std::optional<QString> DateOf(const QString &path) override;
    std::optional<QString> DateOfFile(const QString &path, FileIdentity &identity) override;
    QString LastReason() const override { return m_reason; }
    // What the in-process reader could not tell, and what the per-photo
    // way read, is asked of ExifTool kept running now.
    int SubSecondOf(const QString &origin) override;
    Platform::KnownFile ReadOf(const QString &path) const override;
    // True when some photo needs ExifTool and it is missing or does not
    // run: nothing was kept, and the run must not start. ExifTool is looked
    // at only once a photo is handed to it.
    bool ExifToolMissing() const { return m_exifToolMissing; }
    // Where later questions look: the disk, or a plan on top of it.
    void SetFiles(const FileLookup &files) { m_files = &files; }

    // How the dates were read, for the curious and for benchmarks.
    struct Counts {
        int inProcess = 0;
        int session = 0;
        int perFile = 0;
    };
    const Counts &Read() const { return m_counts; }

private:
    // Kept for every photo read: small, for runs of hundreds of thousands.
    struct Entry {
        FileIdentity identity;
        CompactDate date;
        Platform::ContentHash content; // of the bytes the in-process reader read of this very file
        int subSecond = UnknownSubSecond; // BurstSubSecond's, of a dated photo
    };
    static constexpr int UnknownSubSecond = -2; // not read yet: ExifTool can tell

    // Each reads the photo now and sets `identity` to that of the file read.
    // `subSecond` gets the date's sub-second, or UnknownSubSecond.
    std::optional<QString> ReadNow(const QString &path, FileIdentity &identity, Platform::ContentHash &content,
                                   int &subSecond);
    std::optional<QString> Decide(const QString &path, const JpegDate &quick, FileIdentity &identity, int &subSecond);
    std::optional<QString> AskExifTool(const QString &path, FileIdentity &identity, int &subSecond);
    QList<bool> ReadWithSessions(const QStringList &origins, const QList<qsizetype> &hard, QList<CompactDate> &dates,
                                 QList<FileIdentity> &identities, QList<Platform::ContentHash> &contents,
                                 QList<int> &subSeconds, Platform::ProgressBar &bar);
    // Keeps what was read of `origin`.
    void Keep(const QString &origin, const FileIdentity &identity, CompactDate date, const QString &reason,
              const Platform::ContentHash &content = {}, int subSecond = UnknownSubSecond);
    ExifToolSession &Session();
    // Whether ExifTool runs; asked once, when a photo first needs it.
    bool ExifToolReady();

    bool Stopped() const { return m_stop && *m_stop; }

    const FileLookup *m_files;
    DateReaderSetup m_setup;
    const std::atomic<bool> *m_stop = nullptr;
    QHash<QString, Entry> m_dates;     // by the real path read
    QHash<QString, QString> m_reasons; // by the real path read: why it has no date, when known
    std::unique_ptr<ExifToolSession> m_session;
    Counts m_counts;
    QString m_reason; // of the last answer
    std::optional<bool> m_exifToolRuns;
    bool m_exifToolMissing = false;
};

} // namespace Rename
