// SPDX-License-Identifier: GPL-3.0-or-later
#include "rename/journal/Journal.h"

#include "platform/FileSystem.h"
#include "platform/OpenFile.h"
#include "platform/RuntimeError.h"
#include "platform/Secrets.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace Rename {

namespace {

const QByteArray Magic = QByteArrayLiteral("ferrowyn-journal");
const QByteArray Version = QByteArrayLiteral("3");
const QByteArray KindRename = QByteArrayLiteral("rename");
const QByteArray KindCopy = QByteArrayLiteral("copy"); // versions 1 and 2
const QByteArray KindRenameAhead = QByteArrayLiteral("rename-ahead");
const QByteArray KindCopyAhead = QByteArrayLiteral("copy-ahead");
const QByteArray MarkMade = QByteArrayLiteral("made");
const QByteArray CopyMarked = QByteArrayLiteral("marked");
const QByteArray CopyUnmarked = QByteArrayLiteral("unmarked");
const QByteArray MarkFolder = QByteArrayLiteral("folder");
const QByteArray MarkFolderAhead = QByteArrayLiteral("folder-ahead");
const QByteArray MarkShift = QByteArrayLiteral("shift");
const QByteArray MarkEnd = QByteArrayLiteral("end");
const QByteArray EndFinished = QByteArrayLiteral("finished");
const QByteArray EndStopped = QByteArrayLiteral("stopped");
const QByteArray MarkUndone = QByteArrayLiteral("undone");
const QByteArray MarkRunUndone = QByteArrayLiteral("run-undone");
const QByteArray UndoneEndsEarly = QByteArrayLiteral("ends-early");
const QByteArray MarkSkip = QByteArrayLiteral("skip");

QString ErrnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

std::optional<qint64> ParseInt(const QByteArray &field)
{
    bool ok = false;
    const qint64 value = field.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<quint64> ParseUInt(const QByteArray &field)
{
    bool ok = false;
    const quint64 value = field.toULongLong(&ok);
    return ok ? std::optional<quint64>(value) : std::nullopt;
}

QDateTime ParseTime(const QByteArray &field)
{
    QDateTime time = QDateTime::fromString(QString::fromLatin1(field), Qt::ISODateWithMs);
    return time.isValid() ? time.toUTC() : QDateTime();
}

// Only a full path without "." or ".." steps names a file by itself: the
// journal never holds another kind.
bool IsPlainFullPath(const QByteArray &path)
{
    if (!path.startsWith('/'))
        return false;
    for (const QByteArray &part : path.split('/'))
        if (part == "." || part == "..")
            return false;
    return true;
}

// An action line of a journal of `version`: rename and rename-ahead in
// every version, copy up to version 2, copy-ahead from version 3.
std::optional<JournalEntry> ParseAction(const QList<QByteArray> &fields, int line, int version)
{
    const QByteArray &kind = fields[0];
    const bool known = kind == KindRename || kind == KindRenameAhead || (kind == KindCopy && version < 3)
                       || (kind == KindCopyAhead && version >= 3);
    if (!known || (fields.size() != 7 && fields.size() != 8) || (version >= 3 && fields.size() != 8))
        return std::nullopt;
    // The hash: "x3:..." (Platform::ContentHash), in journals of earlier
    // versions 64 hexadecimal digits (BLAKE2b), or "-" when the file could
    // not be read.
    if (fields.size() == 8) {
        const QByteArray &hash = fields[7];
        const bool hex = hash.size() == 64 && std::all_of(hash.cbegin(), hash.cend(), [](char c) {
                             return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                         });
        const bool content = version >= 3 && Platform::ContentHash::FromText(hash).has_value();
        if (!hex && !content && hash != "-")
            return std::nullopt;
    }
    JournalEntry entry;
    entry.kind = kind == KindCopy || kind == KindCopyAhead ? JournalAction::Copy : JournalAction::Rename;
    entry.ahead = kind == KindRenameAhead || kind == KindCopyAhead;
    entry.made = !entry.ahead;
    entry.line = line;
    const auto oldPath = JournalIo::DecodeName(fields[1]);
    const auto newPath = JournalIo::DecodeName(fields[2]);
    const auto size = ParseInt(fields[3]);
    const auto mtime = ParseInt(fields[4]);
    const auto device = ParseUInt(fields[5]);
    const auto inode = ParseUInt(fields[6]);
    if (!oldPath || !newPath || !IsPlainFullPath(*oldPath) || !IsPlainFullPath(*newPath) || !size || !mtime || !device
        || !inode)
        return std::nullopt;
    entry.oldPath = *oldPath;
    entry.newPath = *newPath;
    entry.size = *size;
    entry.mtimeNs = *mtime;
    entry.device = *device;
    entry.inode = *inode;
    if (fields.size() == 8 && fields[7] != "-")
        entry.hash = fields[7];
    // A copy written ahead names its source: the mark its copy gets follows.
    // (A source that could not be examined gives a copy that undo never
    // removes: there is nothing to know it by.)
    if (kind == KindCopyAhead && entry.size >= 0 && !entry.hash.isEmpty()) {
        Platform::FileStatus source;
        source.size = entry.size;
        source.mtimeNs = entry.mtimeNs;
        source.device = entry.device;
        source.inode = entry.inode;
        entry.copyMark = Platform::CopyMarkFor(source);
    }
    return entry;
}

// The made line of a copy written ahead: "made LINE MTIME DEVICE INODE
// marked|unmarked" puts the copy's time, identity and mark into `entry`.
bool ApplyCopyMade(const QList<QByteArray> &fields, JournalEntry &entry)
{
    const auto mtime = ParseInt(fields[2]);
    const auto device = ParseUInt(fields[3]);
    const auto inode = ParseUInt(fields[4]);
    if (!mtime || !device || !inode || (fields[5] != CopyMarked && fields[5] != CopyUnmarked))
        return false;
    entry.made = true;
    entry.mtimeNs = *mtime;
    entry.device = *device;
    entry.inode = *inode;
    entry.marking = fields[5] == CopyMarked ? CopyMarking::Marked : CopyMarking::Unmarked;
    return true;
}

std::optional<JournalFolder> ParseFolder(const QList<QByteArray> &fields, int line)
{
    if (fields.size() != 4)
        return std::nullopt;
    const auto path = JournalIo::DecodeName(fields[1]);
    const auto device = ParseUInt(fields[2]);
    const auto inode = ParseUInt(fields[3]);
    if (!path || !IsPlainFullPath(*path) || !device || !inode)
        return std::nullopt;
    return JournalFolder{*path, *device, *inode, line};
}

} // namespace

namespace JournalIo {

QByteArray EncodeName(const QByteArray &raw)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(raw.size());
    for (const char c : raw) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > ' ' && byte < 0x7F && byte != '%') {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
    }
    return out;
}

std::optional<QByteArray> DecodeName(QByteArrayView field)
{
    auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const auto byte = static_cast<unsigned char>(field[i]);
        if (byte == '%') {
            if (i + 2 >= field.size())
                return std::nullopt;
            const int high = hexValue(field[i + 1]);
            const int low = hexValue(field[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else if (byte > ' ' && byte < 0x7F) {
            out += static_cast<char>(byte);
        } else {
            return std::nullopt;
        }
    }
    return out;
}

bool AppendLine(int fd, const QByteArray &line, bool sync, bool appendOnly)
{
    // A line that cannot be written whole is taken out again, so the next
    // line does not run into its remains.
    if (!Platform::AppendWhole(fd, line + '\n', appendOnly))
        return false;
    return !sync || Platform::SyncData(fd);
}

QByteArray FolderOf(const QByteArray &path)
{
    const qsizetype cut = path.lastIndexOf('/');
    return cut < 0 ? QByteArrayLiteral(".") : cut == 0 ? QByteArrayLiteral("/") : path.left(cut);
}

bool SyncFolderOf(const QByteArray &path) { return Platform::SyncFolder(FolderOf(path)); }

QByteArray Sealed(const QByteArray &key, QByteArray &tag, const QByteArray &body)
{
    if (key.isEmpty())
        return body;
    static const QByteArray first(TagBytes, '\0');
    tag = Platform::KeyedHash(key, tag.isEmpty() ? first : tag, body, TagBytes);
    return body + '\t' + tag.toHex();
}

namespace {

Platform::File OpenToHash(const QByteArray &path, bool follow)
{
    const Platform::OpenOptions options = Platform::NoWait | Platform::NoTerminal
                                          | (follow ? Platform::OpenOptions() : Platform::NoFollow);
    return Platform::File::Open(path, Platform::OpenMode::Read, options);
}

} // namespace

QByteArray FileHash(const QByteArray &path, bool whole, bool follow)
{
    const Platform::File file = OpenToHash(path, follow);
    if (!file.IsOpen())
        return {};
    const std::optional<Platform::FileStatus> status = Platform::StatusOf(file.Descriptor());
    if (!status || !status->IsRegular())
        return {};
    const qint64 head = whole ? status->size : std::min<qint64>(status->size, HashHeadBytes);
    const std::optional<Platform::ContentHash> hash = Platform::HashOfFile(file.Descriptor(), status->size, head);
    return hash ? hash->Text() : QByteArray();
}

bool HashMatches(const QByteArray &path, const QByteArray &recorded, bool whole, bool follow)
{
    const std::optional<Platform::ContentHash> expected = Platform::ContentHash::FromText(recorded);
    if (!expected)
        return !recorded.isEmpty() && LegacyFileHash(path, whole, follow) == recorded;
    const Platform::File file = OpenToHash(path, follow);
    if (!file.IsOpen())
        return false;
    const std::optional<Platform::FileStatus> status = Platform::StatusOf(file.Descriptor());
    // A copy's hash covers all of it.
    if (!status || !status->IsRegular() || expected->headLength > status->size
        || (whole && expected->headLength != status->size))
        return false;
    return Platform::HashOfFile(file.Descriptor(), status->size, expected->headLength) == expected;
}

QByteArray LegacyFileHash(const QByteArray &path, bool whole, bool follow)
{
    const Platform::File file = OpenToHash(path, follow);
    if (!file.IsOpen())
        return {};
    const std::optional<Platform::FileStatus> status = Platform::StatusOf(file.Descriptor());
    QCryptographicHash hash(QCryptographicHash::Blake2b_256);
    bool ok = status && status->IsRegular();
    constexpr qint64 Edge = 64 * 1024;
    QByteArray buffer(Edge, Qt::Uninitialized);
    // The whole file, or its first and last 64 KiB.
    auto readAt = [&](qint64 from, qint64 length) {
        while (ok && length > 0) {
            const qint64 n = std::min(length, Edge);
            if (!Platform::ReadAt(file.Descriptor(), buffer.data(), n, from)) {
                ok = false;
                break;
            }
            hash.addData(QByteArrayView(buffer.constData(), n));
            from += n;
            length -= n;
        }
    };
    if (ok) {
        const qint64 size = status->size;
        hash.addData(QByteArray::number(size) + '\n');
        if (whole || size <= 2 * Edge) {
            readAt(0, size);
        } else {
            readAt(0, Edge);
            readAt(size - Edge, Edge);
        }
    }
    return ok ? hash.result().toHex() : QByteArray();
}

QByteArray NowUtc() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toLatin1(); }

} // namespace JournalIo

namespace {

// A line of a version 3 journal: what it records, and its tag.
struct SealedLine {
    QByteArray body;
    QByteArray tag; // raw; empty when the line has no tag of the right form
};

SealedLine SplitTag(const QByteArray &line)
{
    const qsizetype cut = line.lastIndexOf('\t');
    if (cut < 0)
        return {line, {}};
    const QByteArrayView hex = QByteArrayView(line).sliced(cut + 1);
    const bool wellFormed = hex.size() == 2 * JournalIo::TagBytes && std::all_of(hex.begin(), hex.end(), [](char c) {
                                return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                            });
    return {line.left(cut), wellFormed ? QByteArray::fromHex(hex.toByteArray()) : QByteArray()};
}

// Checks the tags of a version 3 journal's `lines` and leaves them without
// their tags. Each line is hashed once against the tag written on the line
// before it (a second time only after a line that failed). Lines that fail
// are marked in `passedOver`: those an undo's skip line names, and those at
// the end. False (with why in `contents`) when lines fail and a later one
// holds: then lines were changed, put in another order, taken out or put
// in, or the journal was written with another key.
bool CheckTags(QList<QByteArray> &lines, const QByteArray &key, QList<bool> &passedOver, JournalContents &contents)
{
    const QByteArray start(JournalIo::TagBytes, '\0');
    QByteArray written = start; // the tag on the line before
    QByteArray held = start;    // the tag of the last line that holds
    qsizetype failedFrom = -1;  // the first of the lines that failed since then
    auto fail = [&](qsizetype line) {
        contents.check = JournalCheck::Failed;
        contents.checkError = line == 0 ? QStringLiteral("its first line fails the check")
                                        : QStringLiteral("its line %1 fails the check").arg(line + 1);
        return false;
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        SealedLine line = SplitTag(lines[i]);
        auto holdsAfter = [&](const QByteArray &previous) {
            return !line.tag.isEmpty()
                   && Platform::KeyedHash(key, previous, line.body, JournalIo::TagBytes) == line.tag;
        };
        if (failedFrom < 0) {
            if (holdsAfter(written)) {
                held = line.tag;
            } else if (i == 0) {
                return fail(0);
            } else {
                failedFrom = i;
            }
        } else {
            // After lines that fail, only an undo's skip line that names
            // them may hold, chained to the last line before them.
            if (holdsAfter(written))
                return fail(failedFrom);
            if (holdsAfter(held)) {
                if (line.body != MarkSkip + '\t' + QByteArray::number(failedFrom + 1) + '\t' + QByteArray::number(i))
                    return fail(failedFrom);
                for (qsizetype k = failedFrom; k < i; ++k)
                    passedOver[k] = true;
                failedFrom = -1;
                held = line.tag;
            }
        }
        written = line.tag;
        lines[i] = std::move(line.body);
    }
    if (failedFrom >= 0) {
        contents.failedTailLines = static_cast<int>(lines.size() - failedFrom);
        for (qsizetype k = failedFrom; k < lines.size(); ++k)
            passedOver[k] = true;
    }
    contents.lastTag = held;
    contents.check = JournalCheck::Passed;
    return true;
}

} // namespace

JournalContents ParseJournal(const QByteArray &bytes, const QByteArray &key)
{
    JournalContents contents;
    const qsizetype lastNewline = bytes.lastIndexOf('\n');
    contents.completeBytes = lastNewline + 1;
    contents.cutOff = contents.completeBytes < bytes.size();
    QList<QByteArray> lines = bytes.left(contents.completeBytes).split('\n');
    // split() leaves an empty piece after the last newline.
    lines.removeLast();
    const qsizetype count = lines.size();
    if (count < 1) {
        contents.error = QStringLiteral("The journal is empty.");
        return contents;
    }
    if (!lines[0].startsWith(Magic + '\t')) {
        contents.error = QStringLiteral("This is not a Ferrowyn journal.");
        return contents;
    }
    const QByteArray version = lines[0].split('\t').value(1);
    contents.version = version == Version ? 3 : version == "2" ? 2 : version == "1" ? 1 : 0;
    if (contents.version == 0) {
        contents.error = QStringLiteral("This journal was written by another version of Ferrowyn (format %1).")
                             .arg(QString::fromLatin1(version.left(20)));
        return contents;
    }
    contents.valid = true;
    contents.lines = static_cast<int>(count);

    QList<bool> passedOver(count, false);
    if (contents.version == 3) {
        if (key.isEmpty()) {
            contents.check = JournalCheck::NoKey;
            contents.checkError = QStringLiteral("the key to check it with cannot be read");
            return contents;
        }
        if (!CheckTags(lines, key, passedOver, contents))
            return contents;
    }
    const QList<QByteArray> header = lines[0].split('\t');
    if (header.size() != 3 && !(contents.version < 3 && header.size() > 3)) {
        contents.error = QStringLiteral("The journal's first line is damaged.");
        contents.valid = false;
        return contents;
    }
    contents.started = ParseTime(header[2]);
    if (contents.version > 1)
        contents.ending = JournalEnding::Interrupted; // until an end line says otherwise

    QHash<int, qsizetype> actionLines; // line -> index in entries
    std::optional<int> endCount;
    bool endCountsItsLines = false;
    for (qsizetype i = 1; i < count; ++i) {
        if (passedOver[i])
            continue;
        const int line = static_cast<int>(i + 1);
        const QList<QByteArray> fields = lines[i].split('\t');
        bool read = false;
        // The action a made or undone line names.
        auto named = [&](const QByteArray &field) -> JournalEntry * {
            const auto target = ParseInt(field);
            const auto at = target && *target > 0 && *target < line ? actionLines.constFind(static_cast<int>(*target))
                                                                    : actionLines.cend();
            return at == actionLines.cend() ? nullptr : &contents.entries[*at];
        };
        if (fields[0] == KindRename || fields[0] == KindCopy || fields[0] == KindRenameAhead
            || fields[0] == KindCopyAhead) {
            if (const auto entry = ParseAction(fields, line, contents.version)) {
                actionLines.insert(line, contents.entries.size());
                contents.entries << *entry;
                read = true;
            }
        } else if (fields[0] == MarkMade && (fields.size() == 2 || fields.size() == 6)) {
            JournalEntry *entry = named(fields[1]);
            if (entry && entry->ahead && !entry->made) {
                if (entry->kind == JournalAction::Rename && fields.size() == 2) {
                    entry->made = true;
                    read = true;
                } else if (entry->kind == JournalAction::Copy && fields.size() == 6) {
                    read = ApplyCopyMade(fields, *entry);
                }
            }
        } else if (fields[0] == MarkShift && contents.version >= 3 && fields.size() == 2) {
            if (const auto given = JournalIo::DecodeName(fields[1])) {
                contents.shifts << QString::fromUtf8(*given);
                read = true;
            }
        } else if (fields[0] == MarkFolderAhead && contents.version >= 3 && fields.size() == 2) {
            const auto path = JournalIo::DecodeName(fields[1]);
            if (path && IsPlainFullPath(*path)) {
                contents.folders << JournalFolder{*path, 0, 0, line, false};
                read = true;
            }
        } else if (fields[0] == MarkFolder) {
            if (const auto folder = ParseFolder(fields, line)) {
                // The folder written ahead is now known to be made.
                const auto ahead = std::find_if(contents.folders.begin(), contents.folders.end(),
                                                [&](const JournalFolder &f) { return !f.made && f.path == folder->path; });
                if (ahead != contents.folders.end()) {
                    ahead->device = folder->device;
                    ahead->inode = folder->inode;
                    ahead->made = true;
                } else {
                    contents.folders << *folder;
                }
                read = true;
            }
        } else if (fields[0] == MarkEnd && !endCount && (contents.version < 3 ? fields.size() >= 3 : fields.size() == 5)
                   && (fields[1] == EndFinished || fields[1] == EndStopped)) {
            const auto made = ParseInt(fields[2]);
            if (made && *made >= 0 && *made <= std::numeric_limits<int>::max()) {
                contents.ending = fields[1] == EndFinished ? JournalEnding::Finished : JournalEnding::Stopped;
                endCount = static_cast<int>(*made);
                // Every line before it is there (a journal cut there has no end line).
                endCountsItsLines = contents.version < 3 || ParseInt(fields[4]) == std::optional<qint64>(line);
                read = true;
            }
        } else if (fields[0] == MarkUndone && fields.size() >= 2) {
            if (const JournalEntry *entry = named(fields[1])) {
                contents.undoneLines << entry->line;
                read = true;
            }
        } else if (fields[0] == MarkRunUndone) {
            contents.runUndone = true;
            read = true;
        } else if (fields[0] == MarkSkip && contents.version == 3) {
            read = true; // its lines are passed over already
        }
        if (!read)
            contents.damagedLines << QStringLiteral("line %1").arg(line);
    }
    // A journal that ends early says nothing certain of how the run ended.
    contents.endsEarly = contents.version == 3 && (!endCount || !endCountsItsLines);
    if (contents.endsEarly) {
        contents.ending = JournalEnding::Interrupted;
        endCount.reset();
    }
    contents.actionsMade = endCount.value_or(static_cast<int>(std::count_if(
        contents.entries.cbegin(), contents.entries.cend(), [](const JournalEntry &e) { return e.made; })));
    return contents;
}

namespace JournalIo {

std::optional<int> OpenJournal(const QString &file, bool forWriting, QString *error)
{
    // Looked at before it is opened: opening a FIFO or a device can block
    // or act on the device.
    const Platform::OpenMode mode = forWriting ? Platform::OpenMode::ReadWrite : Platform::OpenMode::Read;
    const Platform::OpenOptions options = forWriting ? Platform::AppendOnly : Platform::OpenOptions();
    Platform::OpenRefusal refusal = Platform::OpenRefusal::None;
    Platform::File opened = Platform::OpenOwnRegularFile(QFile::encodeName(file), mode, options, &refusal);
    if (opened.IsOpen())
        return opened.Release();
    QString why;
    switch (refusal) {
    case Platform::OpenRefusal::NotRegular:
        why = QStringLiteral("it is not a regular file");
        break;
    case Platform::OpenRefusal::OtherUser:
        why = QStringLiteral("it belongs to another user");
        break;
    case Platform::OpenRefusal::Changed:
        why = QStringLiteral("it changed while it was opened");
        break;
    case Platform::OpenRefusal::None:
    case Platform::OpenRefusal::Failed:
        why = ErrnoText(errno);
        break;
    }
    if (error)
        *error = QStringLiteral("Cannot open the journal %1: %2").arg(file, why);
    return std::nullopt;
}

QByteArray ReadLines(int fd, qint64 *completeBytes)
{
    qint64 offset = 0;
    if (completeBytes)
        *completeBytes = 0;
    const std::optional<Platform::FileStatus> status = Platform::StatusOf(fd);
    if (!status || !status->IsRegular())
        return {};
    // Never more than the file held when it was opened; a line longer
    // than the limit is kept only as a mark, so that it reads as damaged.
    qint64 left = status->size;
    QByteArray bytes;
    qsizetype lineStart = 0;
    bool tooLong = false;
    char buffer[1 << 16];
    while (left > 0) {
        const qint64 n = Platform::Read(fd, buffer, std::min<qint64>(left, sizeof buffer));
        if (n <= 0)
            break;
        left -= n;
        for (qint64 i = 0; i < n; ++i) {
            const char c = buffer[i];
            ++offset;
            if (c == '\n') {
                if (completeBytes)
                    *completeBytes = offset;
                if (tooLong) {
                    bytes.truncate(lineStart);
                    bytes += TooLongMark;
                    tooLong = false;
                }
                bytes += '\n';
                lineStart = bytes.size();
            } else if (!tooLong) {
                bytes += c;
                if (bytes.size() - lineStart > MaxLine)
                    tooLong = true;
            }
        }
        if (tooLong)
            bytes.truncate(lineStart);
    }
    if (tooLong)
        bytes += TooLongMark; // an unfinished line stays unfinished
    return bytes;
}

} // namespace JournalIo

JournalContents ReadJournal(const QString &file, const QString &journalFolder)
{
    JournalContents contents;
    const std::optional<int> fd = JournalIo::OpenJournal(file, false, &contents.error);
    if (!fd)
        return contents;
    QString why;
    const QByteArray key = JournalKey(journalFolder, false, &why).value_or(QByteArray());
    contents = ParseJournal(JournalIo::ReadLines(*fd), key);
    Platform::CloseFile(*fd);
    if (contents.check == JournalCheck::NoKey)
        contents.checkError =
            QStringLiteral("the key to check it with cannot be read (%1: %2)").arg(JournalKeyFile(journalFolder), why);
    return contents;
}

QString DefaultJournalFolder()
{
    // AppLocalDataLocation of "Quenwick"/"Ferrowyn" spelled out, so both
    // programs (whatever name each gives itself) share the journals.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return {};
    return data + QStringLiteral("/Quenwick/Ferrowyn/journal");
}

QString JournalKeyFile(const QString &journalFolder)
{
    if (journalFolder.isEmpty())
        return {};
    const QString folder = QDir::cleanPath(QDir(journalFolder).absolutePath());
    return QFileInfo(folder).path() + QStringLiteral("/journal.key");
}

std::optional<QByteArray> JournalKey(const QString &journalFolder, bool make, QString *why)
{
    const QString file = JournalKeyFile(journalFolder);
    if (file.isEmpty()) {
        if (why)
            *why = QStringLiteral("there is no folder for it");
        return std::nullopt;
    }
    const QByteArray path = QFile::encodeName(file);
    return make ? Platform::ReadOrMakeSecretFile(path, JournalIo::KeyBytes, why)
                : Platform::ReadSecretFile(path, JournalIo::KeyBytes, why);
}

bool InJournalFolder(const QString &file, const QString &journalFolder)
{
    if (file.isEmpty() || journalFolder.isEmpty())
        return false;
    const QByteArray folder = Platform::RealPath(QFile::encodeName(journalFolder));
    const QByteArray holder = Platform::RealPath(JournalIo::FolderOf(QFile::encodeName(QDir(file).absolutePath())));
    return !folder.isEmpty() && folder == holder;
}

RunJournal::RunJournal(QString folder) : m_folder(std::move(folder)) {}

RunJournal::~RunJournal() { Close(); }

bool RunJournal::Prepare()
{
    if (m_fd >= 0)
        return true;
    if (m_closed) {
        m_error = QStringLiteral("The journal is closed.");
        return false;
    }
    if (m_folder.isEmpty()) {
        m_error = QStringLiteral("There is no folder for the journal.");
        return false;
    }
    if (!QDir().mkpath(m_folder)) {
        m_error = QStringLiteral("Cannot create the journal folder %1.").arg(m_folder);
        return false;
    }
    const QByteArray folder = QFile::encodeName(m_folder);
    Platform::SetPermissions(folder, 0700);
    QString why;
    const std::optional<QByteArray> key = JournalKey(m_folder, true, &why);
    if (!key) {
        m_error = QStringLiteral("Cannot use the journal key %1: %2.").arg(JournalKeyFile(m_folder), why);
        return false;
    }
    m_key = *key;

    const QByteArray stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")).toLatin1();
    int err = 0;
    for (int n = 0; n < 100; ++n) {
        const QByteArray name = folder + '/' + stamp + '-' + QByteArray::number(n).rightJustified(2, '0') + ".journal";
        Platform::File file = Platform::File::Open(
            name, Platform::OpenMode::Write, Platform::AppendOnly | Platform::CreateNew | Platform::NoFollow, 0600);
        if (!file.IsOpen()) {
            err = errno;
            if (err == EEXIST)
                continue;
            break;
        }
        Platform::SetPermissions(file.Descriptor(), 0600);
        Platform::Lock(file.Descriptor(), Platform::LockKind::Exclusive);
        QByteArray tag;
        const QByteArray header = JournalIo::Sealed(m_key, tag, Magic + '\t' + Version + '\t' + JournalIo::NowUtc());
        if (!JournalIo::AppendLine(file.Descriptor(), header) || !JournalIo::SyncFolderOf(name)) {
            err = errno;
            file.Close();
            Platform::RemoveFile(name);
            break;
        }
        m_fd = file.Release();
        m_lines = 1;
        m_tag = tag;
        m_path = QFile::decodeName(name);
        for (const QString &shift : std::as_const(m_shifts))
            if (!Append(MarkShift + '\t' + JournalIo::EncodeName(shift.toUtf8())))
                return false;
        return true;
    }
    m_error = QStringLiteral("Cannot create a journal in %1: %2").arg(m_folder, ErrnoText(err));
    return false;
}

QByteArray RunJournal::FullPath(const QByteArray &path)
{
    if (path.isEmpty())
        return {};
    QByteArray full = path;
    if (!full.startsWith('/')) {
        const QByteArray current = Platform::CurrentFolder();
        if (current.isEmpty())
            return {};
        full = current + '/' + full;
    }
    // The deepest folder on the way that is there, with its links resolved;
    // below it (folders not made yet) only plain steps are taken.
    QList<QByteArray> parts = full.split('/');
    const QByteArray name = parts.takeLast();
    if (name.isEmpty() || name == "." || name == "..")
        return {};
    for (qsizetype n = parts.size(); n >= 1; --n) {
        const QByteArray folder = n == 1 ? QByteArrayLiteral("/") : parts.mid(0, n).join('/');
        QByteArray real = m_realFolders.value(folder);
        if (real.isEmpty()) {
            real = Platform::RealPath(folder);
            if (real.isEmpty())
                continue;
            if (m_realFolders.size() > 1000)
                m_realFolders.clear();
            m_realFolders.insert(folder, real);
        }
        for (qsizetype i = n; i < parts.size(); ++i) {
            if (parts[i].isEmpty() || parts[i] == ".")
                continue;
            if (parts[i] == "..")
                return {};
            real += (real.endsWith('/') ? "" : "/") + parts[i];
        }
        return real + (real.endsWith('/') ? "" : "/") + name;
    }
    return {};
}

bool RunJournal::RecordRename(const QString &oldPath, const QString &newPath)
{
    return RecordRename(QFile::encodeName(oldPath), QFile::encodeName(newPath));
}

namespace {

// The fields of an action's line after its word, with the file as it is
// at `statePath` (-1 for the size when there is nothing there) and its
// hash: of the whole content for a copy, of its edges for a rename.
// `known`: what a look at `statePath` just told. A copy's source is looked
// at through a link, as the copy reads it.
QByteArray ActionFields(JournalAction kind, const QByteArray &oldPath, const QByteArray &newPath,
                        const QByteArray &statePath, const Platform::FileStatus *known = nullptr,
                        const Platform::ContentHash *knownContent = nullptr)
{
    qint64 size = -1, mtimeNs = 0;
    quint64 device = 0, inode = 0;
    QByteArray hash = QByteArrayLiteral("-");
    const bool copy = kind == JournalAction::Copy;
    const std::optional<Platform::FileStatus> st = known  ? *known
                                                   : copy ? Platform::StatusOf(statePath)
                                                          : Platform::EntryStatusOf(statePath);
    if (st && st->IsRegular()) {
        size = st->size;
        mtimeNs = st->mtimeNs;
        device = st->device;
        inode = st->inode;
        const QByteArray found = knownContent && knownContent->Valid() ? knownContent->Text()
                                                                       : JournalIo::FileHash(statePath, copy, copy);
        if (!found.isEmpty())
            hash = found;
    }
    return '\t' + JournalIo::EncodeName(oldPath) + '\t' + JournalIo::EncodeName(newPath) + '\t'
           + QByteArray::number(size) + '\t' + QByteArray::number(mtimeNs) + '\t' + QByteArray::number(device) + '\t'
           + QByteArray::number(inode) + '\t' + hash;
}

// Calls `step` for 0 .. count-1, spread over the machine's cores (each
// index once, in any order, on any thread).
void ForEachOnAllCores(qsizetype count, const std::function<void(qsizetype)> &step)
{
    const qsizetype workers = std::clamp<qsizetype>(static_cast<qsizetype>(std::thread::hardware_concurrency()), 1, 8);
    std::atomic<qsizetype> next{0};
    auto work = [&] {
        for (qsizetype i = next++; i < count; i = next++)
            step(i);
    };
    if (count < 64 || workers == 1) {
        work();
        return;
    }
    std::vector<std::thread> threads;
    for (qsizetype t = 1; t < workers; ++t)
        threads.emplace_back(work);
    work();
    for (std::thread &thread : threads)
        thread.join();
}

} // namespace

bool RunJournal::Append(const QByteArray &body, bool sync)
{
    if (!Prepare())
        return false;
    FlushMade();
    // The chain moves on only with a line that is written.
    QByteArray tag = m_tag;
    if (!JournalIo::AppendLine(m_fd, JournalIo::Sealed(m_key, tag, body), sync, true)) {
        m_error = QStringLiteral("Cannot write to the journal %1: %2").arg(m_path, ErrnoText(errno));
        return false;
    }
    m_tag = tag;
    ++m_lines;
    return true;
}

bool RunJournal::RecordRenamesAhead(const QList<QPair<QString, QString>> &renames,
                                    QList<QPair<QString, QString>> *notRecorded, QList<int> *lineOf,
                                    const QList<Platform::KnownFile> &known)
{
    FlushMade();
    if (lineOf)
        *lineOf = QList<int>(renames.size(), 0);
    // The lines go out in pieces of about 1 MiB, however many renames there
    // are, and reach the disk with one flush at the end. The first line to
    // record creates the journal; a piece that cannot be written takes all of
    // them out again. Each line is sealed once, in order, as it joins a piece.
    constexpr qsizetype PieceBytes = 1024 * 1024;
    QByteArray lines;
    qsizetype recorded = 0;
    qint64 start = -1;
    bool prepared = true;
    QByteArray tag; // the chain, taken over once every line is written
    auto writeOut = [&] {
        if (lines.isEmpty())
            return true;
        const bool written = JournalIo::AppendLine(m_fd, lines, false, true);
        lines.resize(0);
        return written;
    };
    auto fail = [&] {
        // None of these was recorded ahead: each is recorded once it is made.
        if (lineOf)
            lineOf->fill(0);
        if (!prepared)
            return false; // Prepare() said why
        m_error = QStringLiteral("Cannot write to the journal %1: %2").arg(m_path, ErrnoText(errno));
        if (start >= 0)
            Platform::Truncate(m_fd, start);
        return false;
    };
    // A batch at a time: the paths through the folder cache, then each
    // file's look and hash on every core, then the lines in order.
    constexpr qsizetype Batch = 1024;
    QList<QByteArray> made;
    for (qsizetype first = 0; first < renames.size(); first += Batch) {
        const qsizetype count = std::min(Batch, renames.size() - first);
        QList<QByteArray> oldPaths(count), newPaths(count);
        for (qsizetype k = 0; k < count; ++k) {
            oldPaths[k] = FullPath(QFile::encodeName(renames[first + k].first));
            newPaths[k] = FullPath(QFile::encodeName(renames[first + k].second));
        }
        made = QList<QByteArray>(count);
        // Each slot is written by one thread only.
        QByteArray *const lineAt = made.data();
        const QByteArray *const oldAt = oldPaths.constData();
        const QByteArray *const newAt = newPaths.constData();
        ForEachOnAllCores(count, [&](qsizetype k) {
            if (oldAt[k].isEmpty() || newAt[k].isEmpty())
                return;
            const std::optional<Platform::FileStatus> st = Platform::EntryStatusOf(oldAt[k]);
            if (!st || !st->IsRegular())
                return;
            // The file as its date was read, when the name holds it still
            // (not a link to it): its bytes are not read again.
            const Platform::KnownFile *read = first + k < known.size() ? &known[first + k] : nullptr;
            const bool same = read && read->Known() && read->identity.device == st->device
                              && read->identity.inode == st->inode && read->identity.size == st->size
                              && read->identity.modifiedNs == st->mtimeNs;
            lineAt[k] = KindRenameAhead
                        + ActionFields(JournalAction::Rename, oldAt[k], newAt[k], oldAt[k], &*st,
                                       same ? &read->content : nullptr);
        });
        for (qsizetype k = 0; k < count; ++k) {
            const auto &[from, to] = renames[first + k];
            if (made[k].isEmpty()) {
                if (notRecorded)
                    notRecorded->append({from, to});
                continue;
            }
            // The journal exists before the first line is numbered.
            if (start < 0) {
                if (!Prepare()) {
                    prepared = false;
                    return fail();
                }
                start = Platform::EndOffset(m_fd);
                tag = m_tag;
            }
            if (!lines.isEmpty())
                lines += '\n';
            lines += JournalIo::Sealed(m_key, tag, made[k]);
            // Each pair with the line it will have once all are written.
            ++recorded;
            if (lineOf)
                (*lineOf)[first + k] = m_lines + static_cast<int>(recorded);
            if (lines.size() >= PieceBytes && !writeOut())
                return fail();
        }
    }
    if (!writeOut() || (recorded > 0 && !Platform::SyncData(m_fd)))
        return fail();
    if (recorded > 0)
        m_tag = tag;
    m_lines += static_cast<int>(recorded);
    m_count += static_cast<int>(recorded);
    return true;
}

bool RunJournal::RecordRename(const QByteArray &givenOld, const QByteArray &givenNew)
{
    const QByteArray oldPath = FullPath(givenOld);
    const QByteArray newPath = FullPath(givenNew);
    if (oldPath.isEmpty() || newPath.isEmpty()) {
        m_error = QStringLiteral("A path that names no file cannot be recorded.");
        return false;
    }
    // The file as it is now at its new name: the undo takes it back only
    // while it is still this file.
    ++m_changes;
    if (!Append(KindRename + ActionFields(JournalAction::Rename, oldPath, newPath, newPath)))
        return false;
    ++m_count;
    return true;
}

int RunJournal::RecordCopyAhead(const QString &source, const QString &copyPath)
{
    const QByteArray sourcePath = FullPath(QFile::encodeName(source));
    const QByteArray copy = FullPath(QFile::encodeName(copyPath));
    if (sourcePath.isEmpty() || copy.isEmpty()) {
        m_error = QStringLiteral("A path that names no file cannot be recorded.");
        return 0;
    }
    // The source as it is now: the copy gets its size, time and content,
    // and the mark that names it.
    const std::optional<Platform::FileStatus> st = Platform::StatusOf(sourcePath);
    if (!Append(KindCopyAhead + ActionFields(JournalAction::Copy, sourcePath, copy, sourcePath, st ? &*st : nullptr)))
        return 0;
    ++m_count;
    m_copyLine = m_lines;
    m_copyPath = copy;
    m_copyMark = st && st->IsRegular() ? Platform::CopyMarkFor(*st) : QByteArray();
    return m_lines;
}

bool RunJournal::RecordCopyMade(int line, const QString &copyPath)
{
    // Told once the copy is made, even when its line then fails.
    ++m_changes;
    const QByteArray copy = FullPath(QFile::encodeName(copyPath));
    if (m_fd < 0 || line <= 0 || line != m_copyLine || copy != m_copyPath) {
        m_error = QStringLiteral("The copy %1 was not recorded ahead.").arg(copyPath);
        return false;
    }
    const std::optional<Platform::FileStatus> st = Platform::EntryStatusOf(copy);
    if (!st || !st->IsRegular()) {
        m_error = QStringLiteral("The copy %1 is not there to be recorded.").arg(copyPath);
        return false;
    }
    const bool marked = Platform::ReadCopyMark(copy).Is(m_copyMark);
    m_copyLine = 0;
    return Append(MarkMade + '\t' + QByteArray::number(line) + '\t' + QByteArray::number(st->mtimeNs) + '\t'
                      + QByteArray::number(st->device) + '\t' + QByteArray::number(st->inode) + '\t'
                      + (marked ? CopyMarked : CopyUnmarked),
                  false);
}

bool RunJournal::RecordMade(int line)
{
    ++m_changes;
    if (m_fd < 0)
        return false;
    // Sealed now, in order, and written with the next line or a few hundred
    // at a time: one write for many renames.
    if (m_madeLines.isEmpty()) {
        m_tagBeforeMade = m_tag;
        m_linesBeforeMade = m_lines;
    }
    m_madeLines += JournalIo::Sealed(m_key, m_tag, MarkMade + '\t' + QByteArray::number(line)) + '\n';
    ++m_lines;
    constexpr int MadeBatch = 256;
    return m_lines - m_linesBeforeMade < MadeBatch || FlushMade();
}

bool RunJournal::FlushMade()
{
    if (m_madeLines.isEmpty() || m_fd < 0)
        return true;
    const bool written = Platform::AppendWhole(m_fd, m_madeLines, true);
    if (!written) {
        // None of them is in the file: the chain goes on from the line before.
        m_error = QStringLiteral("Cannot write to the journal %1: %2").arg(m_path, ErrnoText(errno));
        m_tag = m_tagBeforeMade;
        m_lines = m_linesBeforeMade;
    }
    m_madeLines.clear();
    return written;
}

bool RunJournal::RecordFolderAhead(const QString &path)
{
    const QByteArray bytes = FullPath(QFile::encodeName(path));
    if (bytes.isEmpty()) {
        m_error = QStringLiteral("A path that names no folder cannot be recorded.");
        return false;
    }
    return Append(MarkFolderAhead + '\t' + JournalIo::EncodeName(bytes));
}

bool RunJournal::RecordFolder(const QString &path)
{
    ++m_changes;
    const QByteArray bytes = FullPath(QFile::encodeName(path));
    const std::optional<Platform::FileStatus> st = bytes.isEmpty() ? std::nullopt : Platform::EntryStatusOf(bytes);
    if (!st || !st->IsFolder()) {
        m_error = QStringLiteral("The folder %1 is not there to be recorded.").arg(path);
        return false;
    }
    if (!Append(MarkFolder + '\t' + JournalIo::EncodeName(bytes) + '\t' + QByteArray::number(st->device) + '\t'
                + QByteArray::number(st->inode)))
        return false;
    ++m_folders;
    return true;
}

bool RunJournal::RecordEnd(RunEnding how, int actionsMade)
{
    if (m_fd < 0)
        return true;
    // The end line counts the lines, itself included.
    return Append(MarkEnd + '\t' + (how == RunEnding::Finished ? EndFinished : EndStopped) + '\t'
                  + QByteArray::number(actionsMade) + '\t' + JournalIo::NowUtc() + '\t'
                  + QByteArray::number(m_lines + 1));
}

void RunJournal::Close()
{
    m_closed = true;
    if (m_fd < 0)
        return;
    FlushMade();
    // Remove a journal of a run that changed nothing (its lines written
    // ahead name renames, copies and folders never made) while the lock is
    // still held: there is nothing to take back.
    if (m_changes == 0)
        Platform::RemoveFile(QFile::encodeName(m_path));
    Platform::CloseFile(m_fd);
    m_fd = -1;
}

void JournalRecorder::BeforeAction()
{
    if (m_failed)
        throw Platform::RuntimeError(Platform::ErrPathFileAccess,
                                     QStringLiteral("The run's journal failed (%1); no more files are renamed or "
                                                    "copied in this run.")
                                         .arg(m_journal.ErrorString()));
    if (!m_journal.Prepare()) {
        m_failed = true;
        throw Platform::RuntimeError(Platform::ErrPathFileAccess,
                                     m_journal.ErrorString()
                                         + QStringLiteral(" No file is renamed or copied without a journal."));
    }
}

void JournalRecorder::PlannedRenames(const QList<QPair<QString, QString>> &renames, qsizetype first,
                                     const QList<Platform::KnownFile> &known)
{
    if (m_failed || m_ended || first < 0)
        return;
    // When nothing could be recorded ahead, each rename is recorded after it
    // is made, or, when the journal cannot be written at all, none is made.
    QList<int> lines;
    m_journal.RecordRenamesAhead(renames, nullptr, &lines, known);
    if (m_aheadLines.size() < first + renames.size())
        m_aheadLines.resize(first + renames.size());
    for (qsizetype i = 0; i < renames.size() && i < lines.size(); ++i)
        m_aheadLines[first + i] = lines[i];
}

void JournalRecorder::RenamedAsPlanned(qsizetype planned, const QString &from, const QString &to)
{
    // Made as planned: its line is on disk already and is only marked as
    // made. Without the mark the undo still finds the file by its identity.
    if (planned >= 0 && planned < m_aheadLines.size() && m_aheadLines[planned] > 0) {
        ++m_made;
        m_journal.RecordMade(std::exchange(m_aheadLines[planned], 0));
        return;
    }
    Renamed(from, to);
}

void JournalRecorder::Renamed(const QString &from, const QString &to)
{
    if (m_journal.RecordRename(from, to)) {
        ++m_made;
        return;
    }
    // Nothing stays moved without its record: the rename is taken back now.
    QString outcome = QStringLiteral("it was renamed back");
    try {
        Platform::RenameNoReplace(to, from);
    } catch (const Platform::RuntimeError &error) {
        outcome = QStringLiteral("it could not be renamed back (%1)").arg(error.Description());
    }
    Fail(from, to, outcome);
}

void JournalRecorder::AboutToCopy(const QString &from, const QString &to)
{
    m_copyLine = m_journal.RecordCopyAhead(from, to);
    if (m_copyLine > 0) {
        m_copyFrom = from;
        m_copyTo = to;
        return;
    }
    m_failed = true;
    throw Platform::RuntimeError(Platform::ErrPathFileAccess,
                                 QStringLiteral("The journal could not record the copy of %1 to %2 ahead (%3); it was "
                                                "not made. No more files are renamed or copied in this run.")
                                     .arg(from, to, m_journal.ErrorString()));
}

void JournalRecorder::Copied(const QString &from, const QString &to)
{
    if (m_copyLine > 0 && from == m_copyFrom && to == m_copyTo) {
        // Its line is on disk already; the made line only notes the copy's
        // identity and mark. Without it the undo still finds the copy by
        // its content and mark; one that cannot be written stops the run.
        ++m_made;
        if (!m_journal.RecordCopyMade(std::exchange(m_copyLine, 0), to))
            m_failed = true;
        return;
    }
    // Not told ahead: recorded now, as if ahead, or taken back.
    const int line = m_journal.RecordCopyAhead(from, to);
    if (line > 0 && m_journal.RecordCopyMade(line, to)) {
        ++m_made;
        return;
    }
    // The copy was made by this run a moment ago: it goes again.
    Fail(from, to,
         Platform::RemoveFile(QFile::encodeName(to))
             ? QStringLiteral("the copy was removed")
             : QStringLiteral("the copy could not be removed (%1)").arg(ErrnoText(errno)));
}

void JournalRecorder::AboutToMakeFolder(const QString &path)
{
    if (m_journal.RecordFolderAhead(path))
        return;
    m_failed = true;
    throw Platform::RuntimeError(Platform::ErrPathFileAccess,
                                 QStringLiteral("The journal could not record the new folder %1 ahead (%2); it was "
                                                "not made. No more files are renamed or copied in this run.")
                                     .arg(path, m_journal.ErrorString()));
}

void JournalRecorder::FolderMade(const QString &path)
{
    if (m_journal.RecordFolder(path))
        return;
    // Made a moment ago and still empty.
    Platform::RemoveFolder(QFile::encodeName(path));
    m_failed = true;
    throw Platform::RuntimeError(Platform::ErrPathFileAccess,
                                 QStringLiteral("The journal could not record the new folder %1 (%2); no more files "
                                                "are renamed or copied in this run.")
                                     .arg(path, m_journal.ErrorString()));
}

void JournalRecorder::Ended(RunEnding how)
{
    if (m_ended)
        return;
    m_ended = true;
    m_journal.RecordEnd(how, m_made);
    m_journal.Close();
}

void JournalRecorder::Fail(const QString &from, const QString &to, const QString &outcome)
{
    m_failed = true;
    throw Platform::RuntimeError(Platform::ErrPathFileAccess,
                                 QStringLiteral("%1 became %2, but the journal could not record it (%3): %4. No more "
                                                "files are renamed or copied in this run.")
                                     .arg(from, to, m_journal.ErrorString(), outcome));
}

} // namespace Rename
