// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/samples/SampleFiles.h"

#include "filelist/AddFiles.h"
#include "platform/Events.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"
#include "platform/RuntimeError.h"
#include "scan/AddFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace SampleFiles {

namespace {

using Step = int (*)(int c, int d);

// Shared by both directions. Each byte c is paired with the next key byte d, the key starting over
// when used up, and step(c, d) becomes one output character. An input over MaxScrambleLength bytes
// throws before any work is done.
QString Transform(const QByteArray &bytes, const QString &key, Platform::CodePage cp, Step step)
{
    if (bytes.size() > MaxScrambleLength)
        throw Platform::RuntimeError(Platform::ErrOverflow, QStringLiteral("Overflow"));
    const QByteArray keyBytes = Platform::Encode(key, cp);
    QString result;
    result.reserve(bytes.size());
    qsizetype k = 0;
    for (const char b : bytes) {
        Platform::DoEvents();
        const int c = static_cast<unsigned char>(b);
        const int d = keyBytes.isEmpty() ? 0 : static_cast<unsigned char>(keyBytes.at(k));
        if (++k >= keyBytes.size())
            k = 0;
        // The steps keep results within 0..255, so each result fits one character.
        result.append(QChar(static_cast<char16_t>(step(c, d))));
    }
    return result;
}

} // namespace

QString SampleFolder(const QString &programFolder, QChar sep)
{
    // For example, "/p" with '/' gives "/p/Samples".
    return programFolder + sep + QStringLiteral("Samples");
}

QString SampleListText(const QString &programFolder, const QStringList &names, QChar sep)
{
    QString text;
    for (const QString &name : names)
        text += SampleFolder(programFolder, sep) + sep + name + QLatin1Char('|');
    // Drops the "|" after the last path: names a.jpg and b.jpg under /p give
    // "/p/Samples/a.jpg|/p/Samples/b.jpg".
    if (!text.isEmpty())
        text.chop(1);
    return text;
}

QString ScrambleText(const QString &text, const QString &key, Platform::CodePage cp)
{
    // A sum past 255 loses 255: byte 200 with key byte 100 gives 300, which is stored as 45.
    return Transform(Platform::Encode(text, cp), key, cp, [](int c, int d) {
        const int s = c + d;
        return s > 255 ? s - 255 : s;
    });
}

QString UnscrambleText(const QString &text, const QString &key, Platform::CodePage cp)
{
    QByteArray codes;
    codes.reserve(text.size());
    for (const QChar ch : text)
        codes.append(static_cast<char>(ch.unicode() <= 255 ? ch.unicode() : '?'));
    const QString bytes = Transform(codes, key, cp, [](int c, int d) {
        const int s = c - d;
        // The inverse wrap: 45 with key byte 100 gives -55, which becomes 200 again.
        return s < 1 ? s + 255 : s;
    });
    QByteArray plain;
    plain.reserve(bytes.size());
    for (const QChar ch : bytes)
        plain.append(static_cast<char>(ch.unicode()));
    return Platform::Decode(plain, cp);
}

bool IsTextInList(const FileListing::FileList &list, const QString &text)
{
    bool found = false;
    // Items are numbered from 1 to Count(), and every item is checked, even after a match.
    for (int i = 1; i <= list.Count(); ++i)
        if (list.ItemText(i) == text)
            found = true;
    return found;
}

void SaveSampleList(Platform::SettingsStore &store, const QString &programFolder)
{
    const QString folder = SampleFolder(programFolder);
    // Records the names found now; the list is scrambled and written even when empty.
    const QStringList names = AddFolder::GetFilesInFolder(folder, QStringLiteral("*.*"));
    const QString scrambled = ScrambleText(SampleListText(programFolder, names), QString::fromLatin1(ScrambleKey));
    store.Write(Platform::SettingKey::Snapshot, scrambled);
}

QString UserSampleFolder()
{
    // Spelled out as the journal's folder is, so that both programs agree
    // whatever name each gives itself.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // No data location means no user folder, so LoadingFolder keeps the program's own.
    if (data.isEmpty())
        return {};
    return data + QStringLiteral("/Quenwick/Ferrowyn/Samples");
}

bool IsUsersOwnFolder(const QString &folder)
{
    // The resolved path is tested, so a link into an install prefix still counts as installed. A
    // path that cannot be resolved matches no prefix and falls to the owner and write checks.
    const QString real = QFileInfo(folder).canonicalFilePath();
    for (const char *installed : {"/usr/", "/opt/", "/bin/", "/sbin/", "/lib/", "/lib64/", "/snap/", "/app/", "/nix/"})
        if (real.startsWith(QLatin1String(installed)))
            return false;
    return Platform::OwnedByUser(folder) && Platform::MayWriteIn(folder);
}

QString LoadingFolder(const QString &programFolder, const QString &userFolder,
                      const std::function<bool(const QString &)> &isWritable)
{
    const QString own = SampleFolder(programFolder);
    // The program's folder is used as is when there is no user folder, when the program's folder
    // does not exist, or when `isWritable` accepts it.
    if (userFolder.isEmpty() || !Main::FolderExists(own) || isWritable(own))
        return own;
    // An existing copy is used as it is, so samples renamed there are not restored.
    if (Main::FolderExists(userFolder))
        return userFolder;
    // Copied beside the place it will have and moved there whole, so that a
    // copy cut short is never taken for the samples.
    const QFileInfo target(userFolder);
    if (!QDir().mkpath(target.absolutePath()))
        return own;
    // The temporary folder is made next to the target so the final rename stays within one parent.
    // Returning early removes it along with whatever was copied.
    QTemporaryDir partial(target.absolutePath() + QStringLiteral("/.Samples-XXXXXX"));
    if (!partial.isValid())
        return own;
    for (const QString &name : AddFolder::GetFilesInFolder(own, QStringLiteral("*.*"))) {
        const QString from = own + QLatin1Char('/') + name;
        if (Main::IsExistingFile(from) && !Main::CopyFileChecked(from, partial.filePath(name)))
            return own;
    }
    // If the rename fails but the folder now exists, that folder is taken.
    if (!QDir().rename(partial.path(), userFolder))
        return Main::FolderExists(userFolder) ? userFolder : own;
    // The folder has moved, so the temporary dir must not try to remove it.
    partial.setAutoRemove(false);
    return userFolder;
}

void LoadSampleFiles(FileListing::FileList &list, Platform::SettingsStore &store, Platform::Dialogs &dialogs,
                     const QString &programFolder, const std::function<void(const QUrl &)> &openFolder,
                     const QString &userFolder, const std::function<bool(const QString &)> &isWritable)
{
    const QString recorded = UnscrambleText(store.Read(Platform::SettingKey::Snapshot),
                                            QString::fromLatin1(ScrambleKey));
    // Both paths end in '/', so the prefix test matches only whole folder names.
    const QString own = SampleFolder(programFolder) + QLatin1Char('/');
    const QString folder = LoadingFolder(programFolder, userFolder, isWritable) + QLatin1Char('/');
    int alreadyListed = 0;
    if (!recorded.isEmpty()) {
        for (QString entry : recorded.split(QLatin1Char('|'))) {
            if (folder != own && entry.startsWith(own))
                entry = folder + entry.mid(own.size());
            // Paths that no longer exist are skipped silently; paths already listed are counted,
            // not added twice.
            if (!Main::FileExists(entry))
                continue;
            if (IsTextInList(list, entry))
                ++alreadyListed;
            else
                list.Add(entry);
        }
    }
    if (alreadyListed > 0)
        dialogs.MessageBox(FileListing::AlreadyListedMessage(alreadyListed), Platform::Buttons::Ok);
    // Asked every time, even when nothing was added.
    if (dialogs.MessageBox(QString::fromLatin1(OpenFolderQuestion), Platform::Buttons::YesNo) == Platform::Answer::Yes)
        openFolder(QUrl::fromLocalFile(folder));
}

} // namespace SampleFiles
