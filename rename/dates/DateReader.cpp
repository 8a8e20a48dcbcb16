// SPDX-License-Identifier: GPL-3.0-or-later
#include "rename/dates/DateReader.h"

#include "platform/ChildProcess.h"
#include "platform/Events.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"
#include "platform/HeldFile.h"
#include "platform/PathHelpers.h"
#include "platform/RuntimeError.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <cmath>
#include <mutex>
#include <set>

namespace Rename {

namespace {

// Halves round to even, as the value conversion of the bar does.
int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

void AnimateBar(Platform::ProgressBar &bar, const QString &caption, int polls, int startValue, int count)
{
    const int waited = polls - 50;
    bar.SetText(caption + (caption.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("Please wait.. ")
                + QString::number(waited));
    if (waited % 150 != 0 || count <= 0)
        return;
    const double step = RoundEven(100.0 / count / 10.0);
    const double limit = RoundEven(100.0 / count + startValue - step);
    const double value = static_cast<double>(waited) / 150.0 * step + startValue;
    bar.SetValue(std::min(value >= limit ? limit : value, bar.Maximum()));
    Platform::DoEvents();
}

// The value after the line's first colon, trimmed of spaces, inner spaces as ":".
std::optional<QString> DateFromLine(const QString &line)
{
    const QStringList parts = line.split(QLatin1Char(':'));
    QString d;
    for (qsizetype k = 1; k < parts.size(); ++k)
        d += parts[k] + QLatin1Char(':');
    if (d.isEmpty())
        return std::nullopt;
    return Main::TrimSpaces(d).replace(QLatin1Char(' '), QLatin1Char(':'));
}

// The label of a listing line: the text before its first colon, without
// surrounding spaces. A line without a colon has no label.
std::optional<QString> LineLabel(const QString &line)
{
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    return Main::TrimSpaces(line.left(colon));
}

// The first line labelled exactly `label` decides, whether or not it yields a
// value; a description, a comment or a file name that merely contains the
// label text is not a date line.
std::optional<QString> SearchDateLine(const QStringList &lines, const QString &label)
{
    for (const QString &line : lines)
        if (LineLabel(line) == label)
            return DateFromLine(line);
    return std::nullopt;
}

// Whether the listing mentions EXIF past its first 7 characters (so that
// "Exiftool" at the very start does not count). The file's own name and
// folder are not the photo's data: "File Name" and "Directory" lines are
// ignored, so that a folder called "exif-photos" dates nothing.
bool MentionsExif(const QString &listing)
{
    static const QString exif = QStringLiteral("EXIF");
    for (qsizetype at = listing.indexOf(exif, 7, Qt::CaseInsensitive); at >= 0;
         at = listing.indexOf(exif, at + 1, Qt::CaseInsensitive)) {
        const qsizetype start = listing.lastIndexOf(QLatin1Char('\n'), at) + 1;
        qsizetype end = listing.indexOf(QLatin1Char('\n'), at);
        if (end < 0)
            end = listing.size();
        const std::optional<QString> label = LineLabel(listing.mid(start, end - start));
        if (label != QLatin1String("File Name") && label != QLatin1String("Directory"))
            return true;
        at = end; // the rest of this line does not count either
    }
    return false;
}

// Process groups of the running waits; each child leads its own group so
// that stopping it also stops what it started (ExifTool under the shell).
// A run may wait on a thread of its own while the window stops it.
std::set<qint64> &WaitingGroups()
{
    static std::set<qint64> groups;
    return groups;
}
std::mutex g_waitingMutex;

} // namespace

bool ListingIsComplete(int exitCode)
{
    // The shell reports 126 and 127 when it cannot start ExifTool and 128 + n
    // when ExifTool ended by signal n; a crash of its own reads as -1, a failed
    // start as ShellStartFailed + the error number.
    return exitCode >= 0 && exitCode < 126;
}

void StopWaitingProcesses()
{
    const std::lock_guard lock(g_waitingMutex);
    for (qint64 group : WaitingGroups())
        Platform::KillProcessGroup(group);
}

int ShellAndWait(const QString &program, const QStringList &arguments, Platform::ProgressBar *bar,
                 const QString &caption, int startValue, int count, int pollMs, int limitMs)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    Platform::TieToThisProgram(process);
    process.start(program, arguments);
    if (!process.waitForStarted(-1)) {
        const bool missing = !QFileInfo::exists(program);
        return ShellStartFailed + (missing ? Platform::ErrFileNotFound : Platform::ErrPermissionDenied);
    }
    const qint64 group = process.processId();
    {
        const std::lock_guard lock(g_waitingMutex);
        WaitingGroups().insert(group);
    }
    struct Forget {
        qint64 group;
        ~Forget()
        {
            const std::lock_guard lock(g_waitingMutex);
            WaitingGroups().erase(group);
        }
    } forget{group};

    QElapsedTimer clock;
    clock.start();
    int polls = 0;
    bool running = true;
    bool overTime = false;
    while (running) {
        running = process.state() != QProcess::NotRunning;
        if (running && limitMs > 0 && clock.elapsed() > limitMs) {
            // Hung: the program and whatever it started are stopped.
            Platform::KillProcessGroup(group);
            process.kill();
            process.waitForFinished(-1);
            overTime = true;
            running = false;
        }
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
    if (overTime)
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

std::optional<QString> ParseDateTaken(const QString &listing)
{
    if (listing.isEmpty())
        return std::nullopt;
    if (!MentionsExif(listing))
        return std::nullopt;
    QStringList lines = listing.split(QLatin1Char('\n'));
    for (QString &line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    if (auto d = SearchDateLine(lines, QStringLiteral("Date/Time Original")))
        return d;
    return SearchDateLine(lines, QStringLiteral("Create Date"));
}

std::optional<QString> ParseSubSecTimeOriginal(const QString &listing)
{
    static const QString label = QStringLiteral("Sub Sec Time Original");
    for (QStringView line : QStringView(listing).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (LineLabel(line.toString()) == label)
            return Main::TrimSpaces(line.mid(line.indexOf(QLatin1Char(':')) + 1).toString());
    }
    return std::nullopt;
}

QString ParseCamera(const QString &listing)
{
    QString make, model, serial;
    for (QStringView line : QStringView(listing).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const std::optional<QString> label = LineLabel(line.toString());
        QString *into = label == QLatin1String("Make")                ? &make
                        : label == QLatin1String("Camera Model Name") ? &model
                        : label == QLatin1String("Serial Number")     ? &serial
                                                                      : nullptr;
        if (into && into->isEmpty())
            *into = Main::TrimSpaces(line.mid(line.indexOf(QLatin1Char(':')) + 1).toString());
    }
    QString name = model.startsWith(make) ? model : Main::TrimSpaces(make + QLatin1Char(' ') + model);
    if (!name.isEmpty() && !serial.isEmpty())
        name += QStringLiteral(" #") + serial;
    for (QChar &c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    return name;
}

QString ShellQuote(const QString &word)
{
    return QLatin1Char('\'') + QString(word).replace(QLatin1String("'"), QLatin1String("'\\''")) + QLatin1Char('\'');
}

QString DumpScriptLine(const QString &exifTool, const QString &photo, const QString &dumpTxt)
{
    // "exec": ExifTool takes the shell's place, so it inherits the order to
    // die with the program and its end is the script's end.
    return QStringLiteral("exec ") + ShellQuote(exifTool) + QLatin1Char(' ') + ShellQuote(photo) + QStringLiteral(" > ")
           + ShellQuote(dumpTxt);
}

QString NotAFileReason() { return QStringLiteral("not a file but a FIFO, socket or device; it was not read"); }

QString ExifToolGoneReason() { return QStringLiteral("ExifTool was not found or cannot run"); }

QString ExifToolEndedReason(int exitCode)
{
    if (exitCode == 126 || exitCode == 127 || exitCode < -1)
        return QStringLiteral("ExifTool could not be started");
    if (exitCode > 128 && exitCode < 160)
        return QStringLiteral("ExifTool ended before it had read the photo (signal %1)").arg(exitCode - 128);
    return QStringLiteral("ExifTool ended before it had read the photo");
}

QString NoListingReason() { return QStringLiteral("ExifTool's answer was not a listing of the photo"); }

QString TimeLimitReason(int limitMs)
{
    return QStringLiteral("ExifTool gave no answer within %1 seconds").arg(limitMs / 1000.0);
}

std::optional<QString> ReadDateTaken(const QString &photo, const DateReaderSetup &setup, Platform::ProgressBar *bar,
                                     int count, QString *why, Platform::FileIdentity *read)
{
    if (read)
        *read = {};
    if (Platform::IsSpecialFile(photo)) {
        if (why)
            *why = NotAFileReason();
        return std::nullopt;
    }
    const Platform::HeldFile held(photo, setup.folder);
    if (read)
        *read = held.Identity();
    // A name starting with "-" would read as an ExifTool option.
    const QString path = held.ReadPath();
    const QString photoArg = path.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + path : path;
    Main::WriteTextFile(DumpScriptLine(setup.exifTool, photoArg, setup.DumpTxt()), setup.DumpBat(), setup.codePage);
    QElapsedTimer clock;
    clock.start();
    const int exitCode = ShellAndWait(QStringLiteral("/bin/sh"), {setup.DumpBat()}, bar, bar ? bar->Text() : QString(),
                                      bar ? RoundEven(bar->Value()) : 0, count, setup.pollMs, setup.timeLimitMs);
    Main::Pause(setup.pauseSeconds);
    // A listing cut short (ExifTool killed by a signal, or never started)
    // could end in the middle of the date: it dates nothing.
    if (!ListingIsComplete(exitCode)) {
        if (why)
            *why = setup.timeLimitMs > 0 && clock.elapsed() >= setup.timeLimitMs ? TimeLimitReason(setup.timeLimitMs)
                                                                                 : ExifToolEndedReason(exitCode);
        return std::nullopt;
    }
    if (!Main::FileExists(setup.DumpTxt()))
        return std::nullopt;
    const QString listing = Main::ReadTextFile(setup.DumpTxt(), setup.codePage);
    // A listing always opens with ExifTool's version; anything else that
    // came out is no answer about the photo.
    if (why && !listing.isEmpty() && listing != QLatin1String("empty file")
        && !listing.startsWith(QLatin1String("ExifTool Version Number")))
        *why = NoListingReason();
    return ParseDateTaken(listing);
}

} // namespace Rename
