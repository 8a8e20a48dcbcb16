// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/CodePage.h"

#include <QProcess>
#include <QString>

#include <optional>

namespace Rename {

// One ExifTool kept running (`exiftool -stay_open True -@ -`) that lists
// photo after photo with the same default options as `exiftool PHOTO`, so
// each listing reads exactly like the per-photo one and goes through the
// same ParseDateTaken. Started on the first Listing call, stopped on
// destruction. Use it from one thread, and keep that thread alive while it
// runs: the child is told to die with the thread that started it.
class ExifToolSession {
public:
    explicit ExifToolSession(QString exifTool, Platform::CodePage codePage = Platform::HostCodePage(),
                             int timeoutMs = 30000);
    ~ExifToolSession();
    ExifToolSession(const ExifToolSession &) = delete;
    ExifToolSession &operator=(const ExifToolSession &) = delete;

    // ExifTool's listing of `photo` (the path as the per-photo run passes it),
    // decoded in the code page; "" when ExifTool wrote nothing (a missing
    // file, say). nullopt when the session cannot give it: then read this
    // photo the per-photo way. That is the answer for a name that cannot be
    // passed one-per-line (one holding a line break) or is empty, for the
    // photo on which ExifTool hung (no answer within the timeout) or crashed,
    // and for every photo once a restarted ExifTool has failed too.
    std::optional<QString> Listing(const QString &photo);

    // The date D that ParseDateTaken takes from the photo's whole listing,
    // from one query of that listing (never a second one). The outer
    // nullopt is Listing's: read this photo the per-photo way. With
    // `subSecond`, a date's sub-second from the same listing goes there
    // (BurstSubSecond: microseconds, -1 for none).
    std::optional<std::optional<QString>> DateTaken(const QString &photo, int *subSecond = nullptr);

    // True once the session has given up (see Listing).
    bool Failed() const { return m_failed; }

    // The running ExifTool's process id, 0 when none runs.
    qint64 ProcessId() const;

    // Ends ExifTool (asks it to end, kills it when it does not).
    void Stop();

private:
    bool Start();
    void Kill();
    std::optional<QByteArray> Execute(const QByteArray &arguments);
    std::optional<QString> Run(const QString &photo, const QByteArray &options);

    QString m_exifTool;
    Platform::CodePage m_codePage;
    int m_timeoutMs;
    QProcess m_process;
    bool m_started = false; // has ever been started
    bool m_restarted = false;
    bool m_failed = false;
    quint64 m_command = 0;
    int m_slot = -1; // place in the table that StopExifToolSessions reads
};

// Kills every running session's ExifTool at once. Only async-signal-safe
// calls: usable from a signal handler, on Ctrl+C and when the window closes.
void StopExifToolSessions();

} // namespace Rename
