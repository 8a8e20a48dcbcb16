// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ExifTool.h"

#include "platform/Events.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cctype>

namespace Platform {

QString ExifToolMissingMessage()
{
    return QStringLiteral("ExifTool was not found or cannot run, so no photo can be dated and no file was touched. "
                          "Install it (Debian: libimage-exiftool-perl) or set FERROWYN_EXIFTOOL.");
}

bool ExifToolRuns(const QString &program, int timeoutMs)
{
    // "-ver" prints the version number and nothing else.
    QProcess process;
    // Input comes from the null device, so a program that reads its input gets end of file and
    // does not wait. Errors are discarded, so only the version on standard output is read.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, {QStringLiteral("-ver")});
    // A program that cannot start at all, such as a missing interpreter, fails here.
    if (!process.waitForStarted(timeoutMs))
        return false;
    // The window stays alive while ExifTool starts.
    QElapsedTimer clock;
    clock.start();
    // It waits in 50 ms slices and lets events run between them, so the window keeps answering
    // while the program starts.
    while (!process.waitForFinished(50)) {
        DoEvents();
        if (process.state() == QProcess::NotRunning)
            break;
        if (clock.elapsed() > timeoutMs) {
            // An overdue program is killed, waited on for up to one second, and counted as not
            // running.
            process.kill();
            process.waitForFinished(1000);
            return false;
        }
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return false;
    const QByteArray version = process.readAllStandardOutput().trimmed();
    // For example "12.76" passes. An empty answer, or text that does not start with a digit,
    // counts as not ExifTool.
    return !version.isEmpty() && std::isdigit(static_cast<unsigned char>(version[0]));
}

std::optional<QString> FindExifTool()
{
    const QString chosen = qEnvironmentVariable("FERROWYN_EXIFTOOL");
    QString path;
    if (chosen.isEmpty())
        path = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    else if (chosen.contains(QLatin1Char('/')))
        path = chosen;
    else
        path = QStandardPaths::findExecutable(chosen);
    const QFileInfo info(path);
    // A folder, a missing path or a file without execute permission all give nullopt.
    if (path.isEmpty() || !info.isFile() || !info.isExecutable())
        return std::nullopt;
    return info.absoluteFilePath();
}

} // namespace Platform
