// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <unistd.h>

namespace TestSupport {

// Writes a small real JPEG at `path` and, when `tags` is not empty, lets the
// real exiftool write them (for example {"DateTimeOriginal", "2019:06:15 14:03:22"}).
// Returns false (with a QWARN) when anything fails.
bool MakePhoto(const QString &path, const QMap<QString, QString> &tags = {});

// Convenience: a photo with only DateTimeOriginal set.
bool MakeDatedPhoto(const QString &path, const QString &dateTimeOriginal);

// The mixed folder the engines are compared on, made in `folder`: a burst of
// one second, a photo already named, undated and all-zero dates, a "Create
// Date" only, an XMP date in a folder named "exif", a hidden photo, a
// sub-folder and a text file that reads like a listing.
bool MakeMixedFolder(const QString &folder);

// Every folder, and every file with a hash of its contents, by path relative
// to `root`, sorted.
QStringList Snapshot(const QString &root);
// Copies the tree under `from` to `to`, hidden files included.
void CopyTree(const QString &from, const QString &to);

// The real exiftool, or empty when it is not installed.
QString RealExifTool();

// Writes `text` to `path` as a program its owner may run (a script with its "#!" line).
bool MakeScript(const QString &path, const QString &text);

// Writes an executable script at `path` that sleeps `seconds` and then runs
// the real exiftool: an ExifTool that takes its time.
bool MakeSlowExifTool(const QString &path, int seconds);

// Root ignores file permissions, so a permission case runs its program as
// the unprivileged user "nobody". Empty when this test can do that (it runs
// as root and runuser is installed); otherwise why it cannot.
QString WhyNotAsNobody();

// Skips the running test when it cannot run programs as nobody.
#define FERROWYN_SKIP_UNLESS_NOBODY()                                                                                  \
    do {                                                                                                               \
        const QString whyNot = TestSupport::WhyNotAsNobody();                                                          \
        if (!whyNot.isEmpty())                                                                                         \
            QSKIP(qPrintable(whyNot));                                                                                 \
    } while (false)

// Starts `program` with `arguments` as nobody in `process` (whose
// environment is used) and waits for it; false when it did not finish.
bool RunAsNobody(QProcess &process, const QString &program, const QStringList &arguments, int timeoutMs = 30000);

// `program`, or a copy of it in `holder` (made reachable) when nobody
// cannot run it where it is; empty when neither can be run.
QString ProgramNobodyCanRun(const QString &program, QTemporaryDir &holder);

// Runs the test function `function` of this test program again as nobody,
// on the offscreen platform: whether it passed there. What it printed goes
// to `output`.
bool PassesAsNobody(const QString &function, QByteArray *output);

// Root ignores permissions: as root, runs the current test function again
// as nobody (or skips when that cannot be done) and passes or fails with it.
#define FERROWYN_AS_NOBODY_WHEN_ROOT()                                                                                 \
    do {                                                                                                               \
        if (::geteuid() == 0) {                                                                                        \
            FERROWYN_SKIP_UNLESS_NOBODY();                                                                             \
            QByteArray nobodyOutput;                                                                                   \
            QVERIFY2(TestSupport::PassesAsNobody(QString::fromLatin1(QTest::currentTestFunction()), &nobodyOutput),    \
                     nobodyOutput.constData());                                                                        \
            return;                                                                                                    \
        }                                                                                                              \
    } while (false)

// Runs xdotool with `arguments` on the X display `display`; what it printed,
// trimmed.
QString XdoTool(const QString &display, const QStringList &arguments);

// Hands `paths` (with everything below them when `recursive`) to nobody.
bool ChownToNobody(const QStringList &paths, bool recursive = false);

// Sorted names of the entries of a folder (hidden ones too).
QStringList Entries(const QString &folder);

// A journal line as an earlier version (2, without tags) wrote it once the
// rename or copy `kind` of `from` to `to` was made: the file at `to`, with
// its hash.
QByteArray EarlierJournalLine(const char *kind, const QString &from, const QString &to);
// Writes a journal of that version holding `lines` to `file`.
bool WriteEarlierJournal(const QString &file, const QList<QByteArray> &lines);

// Whether the file system of `folder` keeps the extended attributes of
// users (tmpfs before Linux 6.6, FAT and exFAT do not).
bool KeepsMarks(const QString &folder);

} // namespace TestSupport
