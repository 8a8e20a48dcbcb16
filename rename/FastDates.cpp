#include "rename/FastDates.h"

#include "platform/Events.h"
#include "platform/RuntimeError.h"

namespace Rename {

class ExifToolSession {}; // kept running for the photos read by ExifTool (to come)

namespace {

enum class Verdict { Date, NoDate, AskExifTool };
struct QuickDate {
    Verdict verdict = Verdict::AskExifTool;
    QString date;
};

// The in-process reader's answer for one photo.
QuickDate QuickRead(const QString &)
{
    return {};
}

} // namespace

FastDates::FastDates(const RunFiles &files, const QStringList &paths, const DateReaderSetup &setup,
                     Platform::ProgressBar &bar)
    : m_files(files), m_setup(setup)
{
    // The script path pauses for nothing: the wait ends when ExifTool does.
    m_setup.pauseSeconds = 0;
    const qsizetype total = paths.size();
    qsizetype done = 0;
    int shown = -1;
    for (const QString &path : paths) {
        ++done;
        const QString origin = m_files.Origin(path);
        if (m_dates.contains(origin))
            continue;
        const FileIdentity identity = m_files.Identity(path);
        if (!identity.exists)
            continue; // nothing to read; looked at again when its turn comes
        try {
            m_dates.insert(origin, {identity, ReadNow(origin)});
        } catch (const Platform::RuntimeError &) {
            // Left unread: read again at its turn, where the run reports the error.
        }
        const int percent = static_cast<int>(done * 100 / std::max<qsizetype>(total, 1));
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
    const FileIdentity identity = m_files.Identity(path);
    if (!identity.exists)
        return std::nullopt; // ExifTool finds no file there either
    const QString origin = m_files.Origin(path);
    const auto known = m_dates.constFind(origin);
    if (known != m_dates.cend() && known->identity == identity)
        return known->date;
    std::optional<QString> date = ReadNow(origin);
    m_dates.insert(origin, {identity, date});
    return date;
}

std::optional<QString> FastDates::ReadNow(const QString &path)
{
    const QuickDate quick = QuickRead(path);
    switch (quick.verdict) {
    case Verdict::Date:
        ++m_counts.inProcess;
        return quick.date;
    case Verdict::NoDate:
        ++m_counts.inProcess;
        return std::nullopt;
    case Verdict::AskExifTool:
        break;
    }
    return AskExifTool(path);
}

std::optional<QString> FastDates::AskExifTool(const QString &path)
{
    ++m_counts.perFile;
    return ReadDateTaken(path, m_setup, nullptr, 1);
}

} // namespace Rename
