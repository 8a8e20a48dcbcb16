// SPDX-License-Identifier: GPL-3.0-or-later
#include "filelist/AddFiles.h"

#include "platform/BusyPointer.h"
#include "platform/Dialogs.h"
#include "platform/ErrorTrap.h"
#include "platform/Events.h"
#include "platform/FileRoutines.h"
#include "platform/FileSystem.h"
#include "platform/RuntimeError.h"
#include "platform/Settings.h"
#include "scan/AddFolder.h"

#include <QFile>
#include <QMimeData>
#include <QUrl>

#include <exception>
#include <optional>

namespace FileListing {

namespace {

// Runs a step of the scan: through the caller's trap when there is one, else
// a failing step is skipped without a report (the drop has none of its own).
template <class F>
bool RunStep(Platform::ErrorTrap *trap, int line, F &&step)
{
    if (trap)
        return trap->Step(line, std::forward<F>(step));
    try {
        std::forward<F>(step)();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// Clears the busy pointer however the scan ends.
class BusyWhileAlive {
public:
    explicit BusyWhileAlive(Platform::BusyPointer &busy) : m_busy(busy) {}
    ~BusyWhileAlive() { m_busy.SetBusy(false); }
    BusyWhileAlive(const BusyWhileAlive &) = delete;
    BusyWhileAlive &operator=(const BusyWhileAlive &) = delete;

private:
    Platform::BusyPointer &m_busy;
};

// A symbolic link, not followed.
bool IsLink(const QString &path)
{
    const int attributes = Platform::FileAttributes(path);
    return attributes >= 0 && (attributes & Platform::AttrReparsePoint);
}

} // namespace

QString AddFilesTitle() { return QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"); }

QString JpegFilter()
{
    // The picker's filters are case-sensitive on some desktops; the bracket
    // classes take .jpg, .JPG, .Jpeg and every other mix.
    return QStringLiteral("JPG/JPEG (*.[jJ][pP][gG] *.[jJ][pP][eE][gG])");
}

QString SkippedNamesMessage(int count, const QStringList &names)
{
    QString text = QStringLiteral("%1 file or folder name(s) were skipped: their names are not valid text, hold "
                                  "control characters, or make a path too long for this system.")
                       .arg(count);
    if (!names.isEmpty())
        text += QStringLiteral("\r\n\r\n") + names.join(QStringLiteral("\r\n"));
    return text;
}

QString UnreadableFoldersMessage(const QStringList &folders)
{
    return QStringLiteral("These folders could not be read, so the files in them were not added:\r\n\r\n")
           + folders.join(QStringLiteral("\r\n"));
}

QString NormalizeExtension(const QString &extension)
{
    QString ext = extension;
    if (ext.startsWith(QLatin1String("*.")))
        ext.remove(0, 2);
    else if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    return ext.isEmpty() ? extension : ext;
}

QString SpecialFilesMessage(const QStringList &shown, const QString &lineEnd)
{
    return QStringLiteral("These paths:") + lineEnd + lineEnd + shown.join(lineEnd) + lineEnd + lineEnd
           + QStringLiteral("were not handled because they are not files (a FIFO, socket or device); they were not "
                            "read.");
}

QString AlreadyListedMessage(int count)
{
    return QStringLiteral("%1 file(s) already in the list were not added again.").arg(count);
}

QString AddNotice(const ScanResult &result)
{
    QStringList parts;
    if (!result.unreadable.isEmpty())
        parts << UnreadableFoldersMessage(result.unreadable);
    if (result.skippedNames > 0)
        parts << SkippedNamesMessage(result.skippedNames, result.skipped);
    if (!result.special.isEmpty())
        parts << SpecialFilesMessage(result.special);
    if (result.alreadyListed > 0)
        parts << AlreadyListedMessage(result.alreadyListed);
    return parts.join(QStringLiteral("\r\n\r\n"));
}

bool AddIfNotListed(FileList &list, const QString &path, ScanResult &result)
{
    // Never listed: reading a FIFO or a device can block for ever.
    bool special = false;
    const Platform::FileIdentity identity = Platform::IdentityOf(path, &special);
    if (special) {
        result.special << path;
        return false;
    }
    if (list.Contains(path)) {
        ++result.alreadyListed;
        return false;
    }
    // One photo, one entry, whatever names lead to it. Of a link and the
    // file it leads to, the link is kept: the run renames the link itself,
    // and renaming the file would leave the link dangling.
    if (const int same = list.ItemOfFile(identity); same > 0) {
        if (IsLink(path) && !IsLink(list.ItemText(same)))
            list.SetItemText(same, path);
        ++result.alreadyListed;
        return false;
    }
    list.Add(path);
    list.KnowLastFile(identity);
    ++result.added;
    return true;
}

void AddJpgFiles(FileList &list, Platform::Dialogs &dialogs)
{
    Platform::ErrorTrap trap(dialogs, QStringLiteral("Form1"), QStringLiteral("PushButton1_Click"));
    // [112] The picker gives full paths, any number of them.
    QStringList chosen;
    trap.Step(112, [&] { chosen = dialogs.PickFiles(AddFilesTitle(), QString(), JpegFilter()); });
    // [114]
    if (chosen.isEmpty())
        return;
    // [118]
    ScanResult result;
    if (chosen.size() == 1) {
        // [120], [122] One file: its path unchanged.
        trap.Step(122, [&] { AddIfNotListed(list, chosen.first(), result); });
    } else {
        // [134] Several, in the picker's order.
        for (const QString &path : std::as_const(chosen)) {
            // [138], [140]
            trap.Step(140, [&] { AddIfNotListed(list, Main::FixBackslashes(path), result); });
        }
    }
    if (const QString notice = AddNotice(result); !notice.isEmpty())
        dialogs.MessageBox(notice);
}

ScanResult AddAllFilesInFolder(FileList &list, Platform::Dialogs &dialogs, Platform::SettingsStore &settings,
                               Platform::BusyPointer &busy, const QStringList &excluded)
{
    Platform::ErrorTrap trap(dialogs, QStringLiteral("Form1"), QStringLiteral("PushButton4_Click"));
    // [100]
    std::optional<QString> extension;
    trap.Step(100, [&] {
        extension = dialogs.InputBox(QStringLiteral("Enter file extension to load:\r\r(* for all files, txt for all "
                                                    "txt files, doc for all doc files, etc.)"),
                                     Platform::ApplicationTitle(), QStringLiteral("jpg"));
    });
    // [102]
    if (!extension || extension->isEmpty())
        return {};
    // [104]
    QString folder;
    trap.Step(104, [&] {
        const QString lastFolder = settings.Read(Platform::SettingKey::LastFolder, QString());
        folder = AddFolder::BrowseForFolder(dialogs, QStringLiteral("Please select folder:"), lastFolder);
    });
    // [106]
    if (folder.isEmpty())
        return {};
    // [108], [110] Remembered before the scan.
    trap.Step(110, [&] { settings.Write(Platform::SettingKey::LastFolder, folder); });

    ScanResult result;
    {
        // [116] ... [140]
        BusyWhileAlive clearAtEnd(busy);
        trap.Step(116, [&] { busy.SetBusy(true); });
        result = AddFolderTree(list, folder, *extension, dialogs, &trap, Platform::HostCodePage(), excluded);
    }
    if (const QString notice = AddNotice(result); !notice.isEmpty())
        dialogs.MessageBox(notice);
    return result;
}

ScanResult AddFolderTree(FileList &list, const QString &folder, const QString &extension, Platform::Dialogs &dialogs,
                         Platform::ErrorTrap *trap, Platform::CodePage cp, const QStringList &excluded)
{
    AddFolder::ScanReport report;
    ScanResult result;
    const QChar sep = Platform::HostSeparator();
    // [118] The folder list starts with the folder and its separator (the
    // root "/" already ends in one).
    QStringList folders{folder.endsWith(sep) ? folder : folder + sep};
    // [120]
    RunStep(trap, 120, [&] {
        AddFolder::GetSubDirectories2016(folders, true, dialogs, cp, &result.skippedNames, &report, excluded);
    });

    const QString pattern = QStringLiteral("*.") + extension;
    // [122] Each folder in level order. Entries end in the separator, so the
    // entry without its last character, a separator and the name is entry + name.
    for (const QString &entry : std::as_const(folders)) {
        // Long listings keep the window responsive too.
        Platform::DoEvents();
        // [126] The listing holds only existing files, with their attribute values.
        QList<AddFolder::FileEntry> files;
        if (!RunStep(trap, 126,
                     [&] { files = AddFolder::ListFilesInFolder(entry, pattern, &result.skippedNames, &report); }))
            continue;
        // [128]
        for (const AddFolder::FileEntry &file : std::as_const(files)) {
            // [130] Temporary files of office programs and the like.
            if (file.name.startsWith(QLatin1Char('~')))
                continue;
            // [132], [136] Not a dot-file its owner may write (hidden + archive, nothing else).
            if (file.attributes == (Platform::AttrHidden | Platform::AttrArchive))
                continue;
            RunStep(trap, 136, [&] { AddIfNotListed(list, Main::FixBackslashes(entry + file.name), result); });
        }
    }
    result.skipped = report.skipped;
    result.unreadable = report.unreadable;
    return result;
}

bool CarriesFileList(const QMimeData &data)
{
    if (!data.hasUrls())
        return false;
    const QList<QUrl> urls = data.urls();
    for (const QUrl &url : urls)
        if (url.isLocalFile())
            return true;
    return false;
}

std::optional<QStringList> DroppedPaths(const QMimeData &data, int *unusable)
{
    if (!data.hasUrls())
        return std::nullopt;
    bool anyLocal = false;
    int bad = 0;
    QStringList paths;
    const QList<QUrl> urls = data.urls();
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        anyLocal = true;
        // A name whose bytes are not valid in the file-name encoding would be
        // decoded into a different name, possibly that of another file.
        const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        const QString path = url.toLocalFile();
        if (bytes.isEmpty() || bytes.contains('\0') || QFile::encodeName(QFile::decodeName(bytes)) != bytes
            || path.isEmpty()) {
            ++bad;
            continue;
        }
        paths << path;
    }
    if (unusable)
        *unusable = bad;
    if (!anyLocal)
        return std::nullopt;
    return paths;
}

ScanResult DropPaths(const QStringList &paths, FileList &list, Platform::Dialogs &dialogs, const QStringList &excluded)
{
    ScanResult total;
    for (const QString &path : paths) {
        if (path.isEmpty())
            continue;
        // A folder: an entry is there and it has the directory bit (a link to a
        // folder that the user dropped counts; links inside are never followed).
        const int attributes = Platform::FileAttributes(path);
        if (attributes >= 0 && (attributes & Platform::AttrDirectory)) {
            const ScanResult scan = AddFolderTree(list, path, QStringLiteral("*"), dialogs, nullptr,
                                                  Platform::HostCodePage(), excluded);
            total.added += scan.added;
            total.skippedNames += scan.skippedNames;
            total.alreadyListed += scan.alreadyListed;
            total.skipped << scan.skipped;
            total.unreadable << scan.unreadable;
        } else {
            AddIfNotListed(list, path, total);
        }
    }
    return total;
}

} // namespace FileListing
