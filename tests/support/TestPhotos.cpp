// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestPhotos.h"

#include "rename/journal/Journal.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace TestSupport {

// findExecutable searches PATH and returns an empty string when no exiftool is found, so callers
// can test isEmpty() before relying on it.
QString RealExifTool() { return QStandardPaths::findExecutable(QStringLiteral("exiftool")); }

bool MakePhoto(const QString &path, const QMap<QString, QString> &tags)
{
    // A 16 by 16 image of one colour is enough for a real JPEG that exiftool can edit; the save
    // must succeed before any tag is written into it.
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    if (!image.save(path, "JPEG")) {
        QWARN(qPrintable(QStringLiteral("cannot write JPEG %1").arg(path)));
        return false;
    }
    if (tags.isEmpty())
        return true;
    // -overwrite_original makes exiftool edit the file in place without leaving a backup copy
    // beside it, and -q silences its messages; each tag becomes one "-TAG=VALUE" argument, for
    // example "-DateTimeOriginal=2019:06:15 14:03:22", and an empty value gives "-TAG=", which
    // deletes that tag.
    QStringList args{QStringLiteral("-q"), QStringLiteral("-overwrite_original")};
    for (auto it = tags.cbegin(); it != tags.cend(); ++it)
        args << QStringLiteral("-%1=%2").arg(it.key(), it.value());
    // "--" would not do: exiftool reads a leading "-" as an option, so pass
    // the name behind "./" when needed.
    args << (path.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + path : path);
    QProcess exiftool;
    // When exiftool is missing, the program path is empty and start fails; waitForFinished then
    // returns false, so the failure is reported below instead of passing silently.
    exiftool.start(RealExifTool(), args);
    // A timeout of 30 seconds and a non-zero exit code both count as failure, and exiftool's
    // standard error goes into the warning.
    if (!exiftool.waitForFinished(30000) || exiftool.exitCode() != 0) {
        QWARN(qPrintable(QStringLiteral("exiftool failed on %1: %2")
                             .arg(path, QString::fromLocal8Bit(exiftool.readAllStandardError()))));
        return false;
    }
    return true;
}

bool MakeDatedPhoto(const QString &path, const QString &dateTimeOriginal)
{
    return MakePhoto(path, {{QStringLiteral("DateTimeOriginal"), dateTimeOriginal}});
}

bool MakeScript(const QString &path, const QString &text)
{
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    script.write(text.toUtf8());
    script.close();
    // Owner-only read, write and execute: the script runs for the user who made it, but not for
    // other users.
    return script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool MakeSlowExifTool(const QString &path, int seconds)
{
    // The sleep comes before exec, so the whole delay lands ahead of the real exiftool, which then
    // takes over the shell with the same arguments; the single quotes keep spaces in its path
    // intact.
    return MakeScript(path, QStringLiteral("#!/bin/sh\nsleep %1\nexec '%2' \"$@\"\n").arg(seconds).arg(RealExifTool()));
}

QString WhyNotAsNobody()
{
    if (::geteuid() != 0)
        return QStringLiteral("needs root to hand files to an unprivileged user (runuser -u nobody)");
    if (QStandardPaths::findExecutable(QStringLiteral("runuser")).isEmpty())
        return QStringLiteral("runuser is not installed");
    return {};
}

bool RunAsNobody(QProcess &process, const QString &program, const QStringList &arguments, int timeoutMs)
{
    process.start(QStandardPaths::findExecutable(QStringLiteral("runuser")),
                  QStringList{QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"), program}
                      + arguments);
    // Only whether the process ended within the timeout; the exit status and code are left to the
    // caller, as NobodyCanRun and PassesAsNobody check them.
    return process.waitForFinished(timeoutMs);
}

namespace {

bool NobodyCanRun(const QString &program)
{
    QProcess test;
    // Running "test -x" as nobody tells whether nobody can execute the file and also pass through
    // every folder on its path; exit code 0 means yes.
    return RunAsNobody(test, QStringLiteral("/usr/bin/test"), {QStringLiteral("-x"), program})
           && test.exitStatus() == QProcess::NormalExit && test.exitCode() == 0;
}

} // namespace

QString ProgramNobodyCanRun(const QString &program, QTemporaryDir &holder)
{
    if (NobodyCanRun(program))
        return program;
    // A checkout under a folder nobody may enter (a clone in /root or in a
    // private temporary folder): run a copy from a folder nobody can reach.
    // The programs here link only system libraries, so the copy runs alike.
    if (!holder.isValid())
        return {};
    // The same as mode 0755: QTemporaryDir makes its folder private to its owner, so both the
    // folder and the copy must be opened for others to read and enter.
    const QFileDevice::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                          | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    const QString copy = holder.filePath(QFileInfo(program).fileName());
    if (!QFile::setPermissions(holder.path(), open) || !QFile::copy(program, copy)
        || !QFile::setPermissions(copy, open))
        return {};
    // Checked again because the parents of the temporary folder may still be closed to nobody; in
    // that case the result is empty.
    return NobodyCanRun(copy) ? copy : QString();
}

bool PassesAsNobody(const QString &function, QByteArray *output)
{
    // The holder, and any copy in it, is removed when this function returns, which happens after
    // the child has finished or timed out.
    QTemporaryDir holder(QDir::tempPath() + QStringLiteral("/ferrowyn-as-nobody-XXXXXX"));
    const QString program = ProgramNobodyCanRun(QCoreApplication::applicationFilePath(), holder);
    if (program.isEmpty()) {
        *output = "nobody cannot run this test program, nor a copy of it in " + QFile::encodeName(QDir::tempPath());
        return false;
    }
    QProcess self;
    self.setProcessChannelMode(QProcess::MergedChannels);
    // env gives the child QT_QPA_PLATFORM=offscreen so it needs no display, and passing only the
    // function name makes QTest run just that function; the wait is up to 120 seconds.
    const bool finished = RunAsNobody(self, QStringLiteral("/usr/bin/env"),
                                      {QStringLiteral("QT_QPA_PLATFORM=offscreen"), program, function}, 120000);
    *output = self.readAll();
    // Passed, not skipped: its own PASS line.
    const QByteArray passed = "::" + function.toUtf8() + "()";
    // A skipped function also exits with 0, so a line is required that starts with "PASS   : " and
    // ends with "::NAME()", for example "PASS   : SomeTest::renames()" for "renames".
    bool passLine = false;
    for (const QByteArray &line : output->split('\n'))
        passLine = passLine || (line.startsWith("PASS   : ") && line.trimmed().endsWith(passed));
    return finished && self.exitStatus() == QProcess::NormalExit && self.exitCode() == 0 && passLine;
}

QString XdoTool(const QString &display, const QStringList &arguments)
{
    QProcess xdo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    xdo.setProcessEnvironment(env);
    xdo.start(QStringLiteral("xdotool"), arguments);
    // Up to 10 seconds; whatever xdotool printed by then is returned, which may be empty.
    xdo.waitForFinished(10000);
    return QString::fromLocal8Bit(xdo.readAllStandardOutput()).trimmed();
}

bool ChownToNobody(const QStringList &paths, bool recursive)
{
    QProcess chown;
    // The owner alone is changed, and the group is left as it is; "-R" goes before the user name,
    // and the paths follow it.
    chown.start(QStringLiteral("chown"), (recursive ? QStringList{QStringLiteral("-R")} : QStringList())
                                             + QStringList{QStringLiteral("nobody")} + paths);
    return chown.waitForFinished() && chown.exitStatus() == QProcess::NormalExit && chown.exitCode() == 0;
}

QStringList Entries(const QString &folder)
{
    // Dot-files and system entries are included, while "." and ".." are not; names are sorted.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray EarlierJournalLine(const char *kind, const QString &from, const QString &to)
{
    using Rename::JournalIo::EncodeName;
    struct stat st {};
    const QByteArray path = QFile::encodeName(to);
    // When `to` cannot be stat'ed, no line is made and the result is empty.
    if (::stat(path.constData(), &st) != 0)
        return {};
    // The second argument is true only for the kind "copy".
    const QByteArray hash = Rename::JournalIo::LegacyFileHash(path, QByteArray(kind) == "copy");
    // Fields separated by tabs: kind, encoded from, encoded to, size, modification time in
    // nanoseconds (5 s and 250 ns give 5000000250), device, inode and hash.
    return QByteArray(kind) + '\t' + EncodeName(QFile::encodeName(from)) + '\t' + EncodeName(path) + '\t'
           + QByteArray::number(static_cast<qint64>(st.st_size)) + '\t'
           + QByteArray::number(static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec) + '\t'
           + QByteArray::number(static_cast<quint64>(st.st_dev)) + '\t'
           + QByteArray::number(static_cast<quint64>(st.st_ino)) + '\t' + hash;
}

bool WriteEarlierJournal(const QString &file, const QList<QByteArray> &lines)
{
    QDir().mkpath(QFileInfo(file).path());
    QFile out(file);
    // A header line with the format version 2 and a fixed time stamp; every line ends with a
    // newline, the last one included.
    const QByteArray text = "ferrowyn-journal\t2\t2024-05-06T07:08:09.000Z\n" + lines.join('\n') + '\n';
    // NewOnly makes open fail when the file already exists, so an existing journal is never
    // overwritten; true only when all of the text was written.
    return out.open(QIODevice::WriteOnly | QIODevice::NewOnly) && out.write(text) == text.size();
}

bool KeepsMarks(const QString &folder)
{
    const QString probe = QDir(folder).filePath(QStringLiteral(".marks-probe"));
    QFile file(probe);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.close();
    // Setting a one-byte "user.probe" attribute is the test itself, and the probe is removed
    // whatever the outcome.
    const bool kept = ::setxattr(QFile::encodeName(probe).constData(), "user.probe", "1", 1, 0) == 0;
    QFile::remove(probe);
    return kept;
}

bool MakeMixedFolder(const QString &folder)
{
    const QDir dir(folder);
    auto F = [&](const char *name) { return dir.filePath(QLatin1String(name)); };
    // Four photos share this one second and so form the burst.
    const QString burst = QStringLiteral("2019:06:15 14:03:22");
    QFile notPhoto(F("notes.txt"));
    // The steps are chained with &&, so making the folder stops at the first failure, and the
    // files after it are not made.
    return dir.mkpath(QStringLiteral("exif")) && dir.mkpath(QStringLiteral("sub")) && MakeDatedPhoto(F("a.jpg"), burst)
           && MakeDatedPhoto(F("b.JPG"), burst) && MakeDatedPhoto(F("c.jpeg"), burst)
           && MakeDatedPhoto(F("2019-06-15-14_03_22.jpg"), burst) // already named
           && MakeDatedPhoto(F("d.jpg"), QStringLiteral("2020:01:02 03:04:05")) && MakePhoto(F("undated.jpg"))
           && MakePhoto(F("zero.jpg"), {{QStringLiteral("DateTimeOriginal#"), QStringLiteral("0000:00:00 00:00:00")}})
           && MakePhoto(F("created.jpg"), {{QStringLiteral("CreateDate"), QStringLiteral("2018:02:03 04:05:06")}})
           && MakePhoto(F("exif/xmp.jpg"),
                        {{QStringLiteral("XMP-exif:DateTimeOriginal"), QStringLiteral("2017:01:01 00:00:00")},
                         {QStringLiteral("XMP-x:XMPToolkit"), QString()}})
           && MakeDatedPhoto(F("exif/e.jpg"), QStringLiteral("2017:01:01 00:00:00"))
           && MakeDatedPhoto(F(".hidden.jpg"), QStringLiteral("2016:01:01 00:00:00"))
           && MakeDatedPhoto(F("sub/s.jpg"), QStringLiteral("2020:01:02 03:04:05"))
           && notPhoto.open(QIODevice::WriteOnly) && notPhoto.write("Create Date : 2001:01:01 01:01:01\n") > 0;
}

QStringList Snapshot(const QString &root)
{
    QStringList entries;
    // Hidden and System are included so that dot-files are part of the snapshot; Subdirectories
    // makes the walk recursive.
    QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Folders become "NAME/", and files become "NAME HASH", with the SHA-1 of their contents
        // in hex.
        QString entry = QDir(root).relativeFilePath(path);
        if (it.fileInfo().isDir()) {
            entries << entry + QLatin1Char('/');
            continue;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {QStringLiteral("unreadable: ") + path};
        entries << entry + QLatin1Char(' ')
                       + QString::fromLatin1(
                           QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex());
    }
    // Sorted because the order of the iterator depends on the file system.
    entries.sort();
    return entries;
}

void CopyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Each entry keeps its path relative to `from`; QFile::copy does not overwrite, so a file
        // already present at the target stays as it is.
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(path);
        if (it.fileInfo().isDir())
            QDir().mkpath(target);
        else
            QFile::copy(path, target);
    }
}

} // namespace TestSupport
