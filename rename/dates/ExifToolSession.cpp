// SPDX-License-Identifier: GPL-3.0-or-later
#include "rename/dates/ExifToolSession.h"

#include "platform/ChildProcess.h"
#include "naming/NameFormat.h"
#include "rename/dates/DateReader.h"

#include <QElapsedTimer>

#include <array>
#include <atomic>

namespace Rename {

namespace {

// Running sessions' process ids, readable from a signal handler.
std::array<std::atomic<qint64>, 32> g_sessionPids{};
static_assert(std::atomic<qint64>::is_always_lock_free);

int RegisterPid(qint64 pid)
{
    for (std::size_t i = 0; i < g_sessionPids.size(); ++i) {
        qint64 expected = 0;
        if (g_sessionPids[i].compare_exchange_strong(expected, pid))
            return static_cast<int>(i);
    }
    return -1;
}

// The photo as one line of ExifTool's argument file, or nullopt when no line
// can carry it. ExifTool reads one argument per line, drops leading white
// space and trailing line breaks, skips blank lines and lines starting with
// "#", and takes a leading "-" for an option.
std::optional<QString> ArgumentLine(const QString &photo)
{
    if (photo.isEmpty() || photo.contains(QLatin1Char('\n')) || photo.contains(QLatin1Char('\r')))
        return std::nullopt;
    // The same argument as the per-photo run passes on its command line.
    QString arg = photo.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + photo : photo;
    const QChar first = arg.front();
    if (first == QLatin1Char('#') || first == QLatin1Char(' ') || first == QLatin1Char('\t')
        || first == QLatin1Char('\f') || first == QLatin1Char('\v'))
        arg.prepend(QStringLiteral("./"));
    return arg;
}

} // namespace

void StopExifToolSessions()
{
    for (auto &slot : g_sessionPids) {
        const qint64 pid = slot.load();
        if (pid > 0)
            Platform::KillProcess(pid);
    }
}

ExifToolSession::ExifToolSession(QString exifTool, Platform::CodePage codePage, int timeoutMs)
    : m_exifTool(std::move(exifTool)), m_codePage(codePage), m_timeoutMs(timeoutMs)
{
    m_process.setStandardErrorFile(QProcess::nullDevice());
    // The program stops the session itself on Ctrl+C.
    Platform::TieToThisProgram(m_process);
}

ExifToolSession::~ExifToolSession() { Stop(); }

qint64 ExifToolSession::ProcessId() const
{
    return m_process.state() == QProcess::NotRunning ? 0 : m_process.processId();
}

bool ExifToolSession::Start()
{
    if (m_started) {
        // A hung or crashed ExifTool is restarted once; after that the
        // per-photo run takes over.
        if (m_restarted) {
            m_failed = true;
            return false;
        }
        m_restarted = true;
    }
    m_started = true;
    m_process.start(m_exifTool,
                    {QStringLiteral("-stay_open"), QStringLiteral("True"), QStringLiteral("-@"), QStringLiteral("-")});
    if (!m_process.waitForStarted(m_timeoutMs)) {
        Kill();
        m_failed = true;
        return false;
    }
    m_slot = RegisterPid(m_process.processId());
    return true;
}

void ExifToolSession::Kill()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    if (m_slot >= 0)
        g_sessionPids[static_cast<std::size_t>(m_slot)].store(0);
    m_slot = -1;
}

void ExifToolSession::Stop()
{
    if (m_process.state() == QProcess::Running) {
        m_process.write("-stay_open\nFalse\n");
        m_process.closeWriteChannel();
        m_process.waitForFinished(3000);
    }
    Kill();
}

std::optional<QByteArray> ExifToolSession::Execute(const QByteArray &arguments)
{
    // A numbered -execute makes ExifTool end its answer with "{readyN}" on a
    // line of its own: a value in the listing cannot end the answer early.
    const QByteArray number = QByteArray::number(++m_command);
    const QByteArray marker = "{ready" + number + "}\n";
    m_process.write(arguments + "\n-execute" + number + "\n");
    QElapsedTimer clock;
    clock.start();
    QByteArray out;
    for (;;) {
        out += m_process.readAllStandardOutput();
        if (out.endsWith(marker)) {
            const qsizetype at = out.size() - marker.size();
            if (at == 0 || out[at - 1] == '\n')
                return out.left(at);
        }
        if (m_process.state() != QProcess::Running)
            return std::nullopt;
        const qint64 left = m_timeoutMs - clock.elapsed();
        if (left <= 0)
            return std::nullopt;
        m_process.waitForReadyRead(static_cast<int>(std::min<qint64>(left, 1000)));
    }
}

std::optional<QString> ExifToolSession::Listing(const QString &photo) { return Run(photo, {}); }

std::optional<std::optional<QString>> ExifToolSession::DateTaken(const QString &photo, int *subSecond)
{
    // One query, the whole listing: whether a date line counts depends on
    // whether any line of the listing mentions EXIF, and any tag's label or
    // value may (an XMP toolkit's name, a comment, a warning), so no list
    // of tags can stand in for it. Asked for a few tags only, ExifTool still
    // reads the whole file; the whole listing costs it little more, and is
    // faster than a short query followed by a whole one.
    const std::optional<QString> listing = Run(photo, {});
    if (!listing)
        return std::nullopt;
    std::optional<QString> date = ParseDateTaken(*listing);
    if (subSecond)
        *subSecond = date ? BurstSubSecond(ParseSubSecTimeOriginal(*listing).value_or(QString()), *date) : -1;
    return date;
}

std::optional<QString> ExifToolSession::Run(const QString &photo, const QByteArray &options)
{
    if (m_failed)
        return std::nullopt;
    const std::optional<QString> line = ArgumentLine(photo);
    if (!line)
        return std::nullopt;
    if (m_process.state() != QProcess::Running) {
        Kill();
        if (!Start())
            return std::nullopt;
    }
    if (const std::optional<QByteArray> out = Execute(options + Platform::Encode(*line, m_codePage)))
        return Platform::Decode(*out, m_codePage);
    // Hung or crashed on this photo: it goes the per-photo way, and a fresh
    // ExifTool serves the next ones, unless this was the restarted one.
    Kill();
    if (m_restarted)
        m_failed = true;
    return std::nullopt;
}

} // namespace Rename
