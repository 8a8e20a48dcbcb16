/*
 * Runs ExifTool through a one-line shell script and reads the date a photo was taken from the text
 * it dumps. ReadDateTaken writes the script with DumpScriptLine, runs it with ShellAndWait,
 * pauses, then parses the dump with ParseDateTaken. While the shell runs, ShellAndWait polls it,
 * keeps the event loop turning and advances an optional progress bar. Each running child's process
 * group sits in a shared set for the whole wait, so StopWaitingProcesses can kill every waiting
 * shell along with the ExifTool it started.
 */
#include "rename/DateReader.h"

#include "naming/PathHelpers.h"
#include "platform/Events.h"
#include "platform/RuntimeError.h"
#include "rename/FileRoutines.h"

#include <QFileInfo>
#include <QProcess>

#include <cmath>
#include <csignal>
#include <set>
#include <unistd.h>

namespace Rename {

namespace {

// Halves round to even, as the value conversion of the bar does.
int RoundEven(double v)
{
    return static_cast<int>(std::nearbyint(v));
}

void AnimateBar(Platform::ProgressBar &bar, const QString &caption, int polls, int startValue, int count)
{
    // The bar only starts to move after 50 polls, so `waited` counts the polls since then and is
    // what the caption shows.
    const int waited = polls - 50;
    bar.SetText(caption + (caption.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("Please wait.. ")
                + QString::number(waited));
    if (waited % 150 != 0 || count <= 0)
        return;
    // Worked example: count 4 and startValue 10 give step RoundEven(2.5) = 2 and limit
    // RoundEven(25 + 10 - 2) = 33. At waited 150 the value is 12, at 300 it is 14, and it never
    // passes 33 or the bar's maximum.
    const double step = RoundEven(100.0 / count / 10.0);
    const double limit = RoundEven(100.0 / count + startValue - step);
    const double value = static_cast<double>(waited) / 150.0 * step + startValue;
    bar.SetValue(std::min(value >= limit ? limit : value, bar.Maximum()));
    Platform::DoEvents();
}

// The value after the line's first colon, trimmed of spaces, inner spaces as ":".
std::optional<QString> DateFromLine(const QString &line)
{
    // Everything after the first colon is joined again, with a ":" after each part. "Create Date :
    // 2019:06:15 14:03:22" becomes "2019:06:15:14:03:22:" after trimming and swapping spaces for
    // colons. A line with no colon gives nothing.
    const QStringList parts = line.split(QLatin1Char(':'));
    QString d;
    for (qsizetype k = 1; k < parts.size(); ++k)
        d += parts[k] + QLatin1Char(':');
    if (d.isEmpty())
        return std::nullopt;
    return Main::TrimSpaces(d).replace(QLatin1Char(' '), QLatin1Char(':'));
}

std::optional<QString> SearchDateLine(const QStringList &lines, const QString &label)
{
    // The first line holding the label, with letter case exactly as given, decides the result,
    // even if that line yields no value.
    for (const QString &line : lines)
        if (!line.isEmpty() && line.contains(label, Qt::CaseSensitive))
            return DateFromLine(line);
    return std::nullopt;
}

// Process groups of the running waits; each child leads its own group so
// that stopping it also stops what it started (ExifTool under the shell).
std::set<qint64> &WaitingGroups()
{
    static std::set<qint64> groups;
    return groups;
}

} // namespace

void StopWaitingProcesses()
{
    // A negative pid signals the whole process group, so the shell and anything it started are
    // killed together.
    for (qint64 group : WaitingGroups())
        ::kill(static_cast<pid_t>(-group), SIGKILL);
}

int ShellAndWait(const QString &program, const QStringList &arguments, Platform::ProgressBar *bar,
                 const QString &caption, int startValue, int count, int pollMs)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // The child makes itself a group leader, so its process id, stored below, is also its group
    // id.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start(program, arguments);
    if (!process.waitForStarted(-1)) {
        // The code is ShellStartFailed plus "file not found" when the program path is missing,
        // otherwise plus "permission denied".
        const bool missing = !QFileInfo::exists(program);
        return ShellStartFailed + (missing ? Platform::ErrFileNotFound : Platform::ErrPermissionDenied);
    }
    const qint64 group = process.processId();
    WaitingGroups().insert(group);
    // This guard takes the group out of the shared set on every way out of the function, so
    // StopWaitingProcesses never signals a finished child.
    struct Forget {
        qint64 group;
        ~Forget() { WaitingGroups().erase(group); }
    } forget{group};

    int polls = 0;
    bool running = true;
    while (running) {
        // The state is read before the wait, so the bar gets one more update in the turn that sees
        // the process gone.
        running = process.state() != QProcess::NotRunning;
        Platform::DoEvents();
        // Waiting for the end doubles as the poll's sleep and returns early
        // when the process ends.
        if (running)
            process.waitForFinished(pollMs);
        if (bar) {
            Platform::DoEvents();
            ++polls;
            if (polls >= 50) {
                Platform::DoEvents();
                AnimateBar(*bar, caption, polls, startValue, count);
            }
            Platform::DoEvents();
        }
        Platform::DoEvents();
    }
    if (bar)
        bar->SetText(caption.isEmpty() ? QStringLiteral("Progress Bar") : caption);
    // A crashed or killed process returns -1 rather than an exit code.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

std::optional<QString> ParseDateTaken(const QString &listing)
{
    if (listing.isEmpty())
        return std::nullopt;
    // "Exiftool" at the very start does not count: search from character 8.
    if (listing.indexOf(QLatin1String("EXIF"), 7, Qt::CaseInsensitive) < 0)
        return std::nullopt;
    QStringList lines = listing.split(QLatin1Char('\n'));
    for (QString &line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    // "Date/Time Original" wins over "Create Date" whenever both appear.
    if (auto d = SearchDateLine(lines, QStringLiteral("Date/Time Original")))
        return d;
    return SearchDateLine(lines, QStringLiteral("Create Date"));
}

QString ShellQuote(const QString &word)
{
    // Single quotes stop the shell from expanding anything; each inner quote is closed, escaped
    // and reopened, so O'Brien becomes 'O'\''Brien'.
    return QLatin1Char('\'') + QString(word).replace(QLatin1String("'"), QLatin1String("'\\''")) + QLatin1Char('\'');
}

QString DumpScriptLine(const QString &exifTool, const QString &photo, const QString &dumpTxt)
{
    return ShellQuote(exifTool) + QLatin1Char(' ') + ShellQuote(photo) + QStringLiteral(" > ") + ShellQuote(dumpTxt);
}

std::optional<QString> ReadDateTaken(const QString &photo, const DateReaderSetup &setup, Platform::ProgressBar *bar,
                                     int count)
{
    // A name starting with "-" would read as an ExifTool option.
    const QString photoArg = photo.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + photo : photo;
    Main::WriteTextFile(DumpScriptLine(setup.exifTool, photoArg, setup.DumpTxt()), setup.DumpBat(), setup.codePage);
    // The shell's exit code is ignored: the result depends only on whether the dump file exists
    // and holds a date.
    ShellAndWait(QStringLiteral("/bin/sh"), {setup.DumpBat()}, bar, bar ? bar->Text() : QString(),
                 bar ? RoundEven(bar->Value()) : 0, count, setup.pollMs);
    Main::Pause(setup.pauseSeconds);
    if (!Main::FileExists(setup.DumpTxt()))
        return std::nullopt;
    return ParseDateTaken(Main::ReadTextFile(setup.DumpTxt(), setup.codePage));
}

} // namespace Rename
