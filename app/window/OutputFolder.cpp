// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/OutputFolder.h"

#include "naming/ShownName.h"
#include "platform/FileRoutines.h"
#include "platform/PathHelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace OutputFolder {

namespace {

// The longest path a message shows whole.
constexpr int LongestShown = 200;

// One separator is appended unless the folder already ends with one.
QString WithSeparator(const QString &folder)
{
    const QChar sep = Platform::HostSeparator();
    return folder.endsWith(sep) ? folder : folder + sep;
}

} // namespace

QString ExpandHome(const QString &typed, const QString &home)
{
    const QChar sep = Platform::HostSeparator();
    // With no home known, or no leading tilde, the text comes back untouched.
    if (home.isEmpty() || !typed.startsWith(QLatin1Char('~')))
        return typed;
    if (typed.size() > 1 && typed[1] != sep)
        return typed;
    QString base = home;
    // "/" as home: "~/x" is "/x", not "//x".
    while (base.size() > 1 && base.endsWith(sep))
        base.chop(1);
    // Example: home "/home/u/" becomes "/home/u", and "~/x" gives rest "/x" and so "/home/u/x".
    // With home "/", the base keeps its one separator and the result is "/x".
    const QString rest = typed.mid(1);
    if (rest.isEmpty())
        return base;
    return base.endsWith(sep) ? base + rest.mid(1) : base + rest;
}

QString FirstExistingFolder(const QStringList &candidates)
{
    // Empty candidates are skipped, such as a standard location the system does not report.
    for (const QString &folder : candidates)
        if (!folder.isEmpty() && Main::FolderExists(folder))
            return WithSeparator(folder);
    // The last candidate is returned even when it is missing; an empty list or an empty last
    // candidate gives an empty string.
    return candidates.isEmpty() || candidates.last().isEmpty() ? QString() : WithSeparator(candidates.last());
}

QString DefaultFolder()
{
    return FirstExistingFolder({QStandardPaths::writableLocation(QStandardPaths::DesktopLocation),
                                QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                QDir::homePath()});
}

QString ShownFolder(const QString &path)
{
    QString shown = ShownName(path);
    // Example: a 250-character name keeps its first and last 100 characters around " ... ", 205
    // characters before the quotes.
    if (shown.size() > LongestShown) {
        const int keep = LongestShown / 2;
        shown = shown.left(keep) + QStringLiteral(" ... ") + shown.right(keep);
    }
    return QStringLiteral("\"") + shown + QStringLiteral("\"");
}

QString MissingQuestion(const QString &path)
{
    return QStringLiteral("The folder %1 does not exist.\r\n\r\nCreate it and go on?").arg(ShownFolder(path));
}

QString NotAFolderMessage(const QString &path)
{
    return QStringLiteral("%1 is not a folder. Please select another folder.").arg(ShownFolder(path));
}

QString NotCreatedMessage(const QString &path, const QString &reason)
{
    return QStringLiteral("The folder %1 could not be created: %2. Please select another folder.")
        .arg(ShownFolder(path), reason);
}

QString CreateFolder(const QString &path)
{
    const QChar sep = Platform::HostSeparator();
    if (path.isEmpty())
        return QStringLiteral("no folder is named");
    // Each step of the path in turn, as the system walks it.
    const QStringList steps = path.split(sep);
    QString prefix;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        prefix += (i > 0 ? QString(sep) : QString()) + steps[i];
        // Dot steps are never created, yet they stay in the prefix, so later steps are resolved
        // through them.
        if (steps[i].isEmpty() || steps[i] == QLatin1String(".") || steps[i] == QLatin1String(".."))
            continue;
        const QFileInfo info(prefix);
        if (info.isDir())
            continue;
        // isSymLink also catches a link whose target is gone, which exists() reports as absent.
        if (info.exists() || info.isSymLink())
            return QStringLiteral("%1 is not a folder").arg(ShownFolder(prefix));
        // The parent is the prefix less this step's name, so it keeps its trailing separator. A
        // relative path's first step has the current folder as its parent.
        const QString parent = i > 0 ? prefix.left(prefix.size() - steps[i].size()) : QStringLiteral(".");
        if (!QDir().mkdir(prefix)) {
            // A parent that cannot be written is named as the reason; any other failure gets a
            // general one.
            if (!QFileInfo(parent).isWritable())
                return QStringLiteral("no permission to write in %1").arg(ShownFolder(parent));
            return QStringLiteral("the system refused it");
        }
    }
    // A final check that the whole path is now a folder.
    return Main::FolderExists(path) ? QString() : QStringLiteral("the system refused it");
}

} // namespace OutputFolder
