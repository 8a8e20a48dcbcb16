// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/FileNaming.h"

#include "platform/Events.h"
#include "platform/FileRoutines.h"
#include "platform/PathHelpers.h"
#include "platform/RuntimeError.h"

#include <QFile>
#include <QList>

#include <cstdint>
#include <limits>

using Platform::CodePage;

namespace FileNaming {

namespace {

// 1-based position of `find` in `text` from position `start`, ignoring
// case; 0 when not found. An empty `find` is found at `start` unless `text`
// is empty.
int InStr(int start, const QString &text, const QString &find)
{
    if (text.isEmpty() || start > text.size())
        return 0;
    if (find.isEmpty())
        return start;
    return static_cast<int>(text.indexOf(find, start - 1, Qt::CaseInsensitive)) + 1;
}

bool IsFoundIn(const QString &find, const QString &text) { return InStr(1, text, find) > 0; }

QString Clean(const QString &x, CodePage cp) { return CleanFileName(x, QString(), cp); }

QString CleanW(const QString &x, CodePage cp) { return CleanFileName(x, QStringLiteral("*,?"), cp); }

bool IsWild(const QString &pattern) { return pattern.contains(QLatin1Char('?')) || pattern.contains(QLatin1Char('*')); }

// The text's bytes in the code page, two to a character (low byte first).
QString PackedBytes(const QString &text, CodePage cp)
{
    const QByteArray bytes = Platform::Encode(text, cp);
    QString packed;
    for (qsizetype i = 0; i < bytes.size(); i += 2) {
        char16_t unit = static_cast<unsigned char>(bytes[i]);
        if (i + 1 < bytes.size())
            unit |= static_cast<char16_t>(static_cast<unsigned char>(bytes[i + 1]) << 8);
        packed.append(QChar(unit));
    }
    return packed;
}

} // namespace

QString CleanFileName(const QString &name, const QString &removalList, CodePage cp)
{
    // 1. Reduce to the code page: characters it lacks become "?", code 255 goes.
    QString out;
    if (cp == CodePage::Utf8) {
        out = name;
    } else {
        const QByteArray bytes = Platform::Encode(name, cp);
        QByteArray kept;
        for (char b : bytes)
            if (static_cast<unsigned char>(b) < 255)
                kept.append(b);
        out = Platform::Decode(kept, cp);
    }
    // 2-3. Trim spaces; an empty result falls back to the name's packed bytes.
    out = Main::TrimSpaces(out);
    if (out.isEmpty())
        out = PackedBytes(name, cp);
    // 4-5. Drop control codes.
    QString cleaned;
    for (char32_t ch : out.toUcs4())
        if (!Platform::IsControlCode(ch, cp))
            cleaned.append(QString::fromUcs4(&ch, 1));
    // 6. Delete the listed substrings.
    for (const QString &item : removalList.split(QLatin1Char(',')))
        if (!item.trimmed().isEmpty())
            cleaned.remove(item, Qt::CaseSensitive);
    return cleaned;
}

bool SegmentSearch(const QString &pattern, const QString &subject)
{
    bool found = false;
    int start = 1;
    QString run;
    for (qsizetype j = 0; j < pattern.size(); ++j) {
        const QChar c = pattern[j];
        const bool wildcard = c == QLatin1Char('?') || c == QLatin1Char('*');
        const bool last = j == pattern.size() - 1;
        if (!wildcard && !last) {
            run.append(c);
            continue;
        }
        if (last && !wildcard)
            run.append(c);
        if (!run.isEmpty()) {
            const int pos = InStr(start, subject, run);
            found = pos != 0;
            if (found)
                start = pos + static_cast<int>(run.size());
        }
        if (c == QLatin1Char('?'))
            ++start;
        run.clear();
    }
    return found;
}

bool IsSameFilename(const QString &name, const QString &pattern, bool exactName, bool matchExtension, bool folder,
                    CodePage cp, QChar sep)
{
    using Main::GetFileExtension;
    using Main::GetFileNameFromPath;
    using Main::RemoveFileExtension;

    if (exactName) {
        if (folder && matchExtension)
            return Clean(name, cp) == Clean(pattern, cp);
        if (folder || matchExtension)
            return Clean(GetFileNameFromPath(pattern, sep), cp) == Clean(GetFileNameFromPath(name, sep), cp);
        return Clean(RemoveFileExtension(GetFileNameFromPath(pattern, sep), sep), cp)
               == Clean(RemoveFileExtension(GetFileNameFromPath(name, sep), sep), cp);
    }

    const QString patternBase = Clean(GetFileNameFromPath(RemoveFileExtension(pattern, sep), sep), cp);
    const QString nameBase = Clean(GetFileNameFromPath(RemoveFileExtension(name, sep), sep), cp);
    const QString patternExt = Clean(GetFileExtension(pattern, sep), cp);
    bool extensionPassed = !matchExtension;
    if (!IsWild(pattern)) {
        if (matchExtension)
            extensionPassed = IsFoundIn(patternExt, CleanW(GetFileExtension(name, sep), cp));
        return extensionPassed && IsFoundIn(patternBase, nameBase);
    }
    if (matchExtension)
        extensionPassed = SegmentSearch(patternExt, Clean(GetFileExtension(name, sep), cp));
    return extensionPassed && SegmentSearch(patternBase, nameBase);
}

std::optional<FreeName> FindFreeName(const QString &stem, const QString &separator, const QString &ending,
                                     const std::function<bool(const QString &)> &taken, int last, int from)
{
    for (int number = from; number <= last; ++number) {
        QString path = number == 0 ? Main::Joined(stem, ending)
                                   : Main::Joined(stem, separator + QString::number(number) + ending);
        if (!taken(path))
            return FreeName{std::move(path), number};
        if (number == std::numeric_limits<int>::max())
            break;
    }
    return std::nullopt;
}

bool IsRenamableName(const QString &name) { return !name.isEmpty() && !name.startsWith(QLatin1Char('.')); }

QString NameRefusal(const QString &name, const Platform::NameRules &rules)
{
    if (rules.windowsNames) {
        for (const QChar c : name) {
            if (c.unicode() < 0x20)
                return QStringLiteral("The drive does not allow control characters in a name");
            if (QStringView(u":*?\"<>|\\").contains(c))
                return QStringLiteral("The drive does not allow \"%1\" in a name").arg(c);
        }
        if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
            return QStringLiteral("The drive does not allow a name that ends in a dot or a space");
        if (rules.maxUnits >= 0 && name.size() > rules.maxUnits)
            return QStringLiteral("Name too long for the drive");
    }
    if (QFile::encodeName(name).size() > rules.maxBytes)
        return QStringLiteral("Name too long for the drive");
    return {};
}

int RenameFilesWild(const QString &source, const QString &target, bool exactName, bool matchExtension, bool folder,
                    bool /*numberOnCollision*/, CodePage cp, QChar sep, QStringList *newPaths, QString *failure)
{
    using Main::GetFileExtension;
    using Main::GetFileNameFromPath;
    using Main::GetFolderFromPath;
    using Main::RemoveFileExtension;

    Platform::DoEvents();
    if (folder)
        return 0;

    QString cleanTarget = target;
    cleanTarget.replace(QLatin1Char('?'), QLatin1Char('_')).replace(QLatin1Char('*'), QLatin1Char('_'));
    const QString targetBase = RemoveFileExtension(cleanTarget, sep);
    const QString targetEnding = QLatin1Char('.') + GetFileExtension(cleanTarget, sep);
    const QString sourceFolder = GetFolderFromPath(source, sep);
    const QString sourceName = GetFileNameFromPath(source, sep);

    int counter = 0; // carried from file to file, as a pattern may rename several
    int renamed = 0;
    // Renames one entry of the folder; a file that may not be renamed is skipped.
    auto renameOne = [&](const QString &file) {
        // The counter is a 16-bit number: past its largest value it overflows.
        const std::optional<FreeName> free = FindFreeName(targetBase, QString(), targetEnding, Main::FileExists,
                                                          std::numeric_limits<std::int16_t>::max(), counter);
        if (!free)
            throw Platform::RuntimeError(Platform::ErrOverflow, QStringLiteral("Overflow"));
        counter = free->number;
        const QString path = free->path;
        try {
            const QString renamedTo = sourceFolder + GetFileNameFromPath(path, sep);
            Platform::RenameNoReplace(sourceFolder + file, renamedTo);
            ++renamed;
            if (newPaths)
                newPaths->append(renamedTo);
        } catch (const Platform::RuntimeError &e) {
            if (failure)
                *failure = e.Description();
            if (e.Number() != Platform::ErrPermissionDenied)
                throw;
        }
    };
    try {
        if (exactName && !IsWild(sourceName)) {
            // The only candidate is the file itself: no walk of the folder, so
            // that a rename costs the same in a folder of any size. As with the
            // pattern listing, a hidden file or a folder is not a candidate.
            if (IsRenamableName(sourceName) && Main::FileExists(source) && !Main::FolderExists(source))
                renameOne(sourceName);
            return renamed;
        }
        // One full pass over the folder for every name the pattern listing yields.
        const int passes = static_cast<int>(Platform::ListMatchingFiles(source, sep).size());
        for (int pass = 0; pass < passes; ++pass) {
            const QStringList files = Platform::FilesOfFolder(sourceFolder);
            bool carried = false;
            for (const QString &file : files) {
                if (exactName && file != sourceName)
                    continue;
                carried = true;
                if (!IsSameFilename(file, source, exactName, matchExtension, false, cp, sep))
                    continue;
                renameOne(file);
            }
            // Once no file carries the source's name, further passes find nothing.
            if (exactName && !carried)
                break;
        }
    } catch (const Platform::RuntimeError &) {
        // Any other error ends the call quietly; renames already done stay done.
    }
    return renamed;
}

} // namespace FileNaming
