// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/CodePage.h"
#include "platform/FileIdentity.h"
#include "platform/ProgressBar.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace Rename {

// What ShellAndWait returns when the program cannot be started: this plus
// the runtime error number.
inline constexpr int ShellStartFailed = -2147221504;

// Runs `program` with `arguments` (no window) and waits for it, polling every
// `pollMs` and letting pending events run. With a bar present, after 50
// polls its caption gains ", Please wait.. " and a counter, and every 150
// polls its value creeps towards the next file's share (clamped to the
// bar's maximum); at the end the caption returns to `caption` ("Progress
// Bar" when empty). Returns the exit code, or ShellStartFailed + the error
// number when the start fails (the bar is then left alone).
// With `limitMs` above 0 a program still running after that long is killed
// with everything it started, and the result is -1 (ended by a signal).
int ShellAndWait(const QString &program, const QStringList &arguments, Platform::ProgressBar *bar,
                 const QString &caption, int startValue, int count, int pollMs = 100, int limitMs = 0);

// Whether a script that ended with `exitCode` (as ShellAndWait returns it)
// let ExifTool write its whole listing: false when it could not start
// ExifTool, or ExifTool or the shell ended by a signal.
bool ListingIsComplete(int exitCode);

// Stops every process that ShellAndWait is waiting for, with whatever it
// started: for a program that is told to end in the middle of a run.
void StopWaitingProcesses();

// The date text D from an ExifTool listing: the value of the first line
// labelled "Date/Time Original" (the text before its first colon, without
// surrounding spaces, is exactly that), else of the first labelled "Create
// Date", with spaces trimmed and inner spaces turned into ":". nullopt (no
// date) when the listing is empty, mentions no EXIF after its first 7
// characters outside its "File Name" and "Directory" lines, or has no such
// line. Lines end in CR LF or LF.
std::optional<QString> ParseDateTaken(const QString &listing);

// The value of the listing's first line labelled "Sub Sec Time Original"
// (the EXIF SubSecTimeOriginal: "90" is .90 of the second of the date), with
// surrounding spaces trimmed; nullopt when there is none. Lines end in CR LF
// or LF. What it is worth as a time: SubSecondMicros.
std::optional<QString> ParseSubSecTimeOriginal(const QString &listing);

// The camera a listing names: "Make Model" (the model alone when it starts
// with the make), then " #" and the serial number where the listing has one
// ("Serial Number"); control characters shown as "?". "" when the listing
// names neither make nor model.
QString ParseCamera(const QString &listing);

// Quotes one word for /bin/sh: inside single quotes, with ' written as '\''.
QString ShellQuote(const QString &word);

// The one line of dump.bat: ExifTool on the photo (in the shell's place),
// output into dump.txt, every word quoted so that no character of a name can
// change the command.
QString DumpScriptLine(const QString &exifTool, const QString &photo, const QString &dumpTxt);

// Where and how the reader works.
struct DateReaderSetup {
    QString exifTool; // the program to run
    QString folder;   // the run's private folder, home of dump.bat and dump.txt
    double pauseSeconds = 0.5;
    int pollMs = 100;
    // How long one photo's ExifTool may take; a photo it hangs on past that
    // (a file on a stalled network share, say) stays undated.
    int timeLimitMs = 30000;
    Platform::CodePage codePage = Platform::HostCodePage();

    QString DumpBat() const { return folder + QStringLiteral("/dump.bat"); }
    QString DumpTxt() const { return folder + QStringLiteral("/dump.txt"); }
};

// Reads the date taken of one photo: writes dump.bat, runs it, waits while
// animating `bar` (may be null; `count` is the number of files in the run),
// pauses, and parses dump.txt; a listing cut short dates nothing. A FIFO,
// socket or device is never handed to ExifTool (reading it could block for
// ever): it dates nothing. Raises RuntimeError when the script cannot be
// written or the listing cannot be read.
// When the photo stays undated for a reason of its own (not a file that
// can be read, ExifTool hung past the time limit), `why` receives it.
// ExifTool reads the photo through a link to the file held open here
// (Platform::HeldFile), so the date is that of the file whose identity goes
// to `read` (exists false when the photo could not be opened), whatever
// happens to its name meanwhile.
std::optional<QString> ReadDateTaken(const QString &photo, const DateReaderSetup &setup, Platform::ProgressBar *bar,
                                     int count, QString *why = nullptr, Platform::FileIdentity *read = nullptr);

// The reasons ReadDateTaken gives.
QString NotAFileReason();
QString TimeLimitReason(int limitMs);
// ExifTool did not finish its listing (`exitCode` as ShellAndWait gives it).
QString ExifToolEndedReason(int exitCode);
// ExifTool finished, but what it printed is no listing.
QString NoListingReason();
// Why a photo that needed ExifTool only during the run (it changed) has no date.
QString ExifToolGoneReason();

} // namespace Rename
