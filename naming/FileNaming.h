// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/CodePage.h"
#include "platform/FileSystem.h"

#include <QString>

#include <functional>
#include <limits>
#include <optional>

namespace Platform {
class Dialogs;
}

// Renaming files inside their folder, and comparing and cleaning names.
namespace FileNaming {

// Brings a name into comparable form: reduced to the code page, trimmed of
// spaces, stripped of control codes (0-31, 127-159), and with every item of
// the comma-separated `removalList` deleted. Case is kept.
QString CleanFileName(const QString &name, const QString &removalList,
                      Platform::CodePage cp = Platform::HostCodePage());

// Whether the directory entry `name` answers to `pattern` (a path whose last
// component may hold "*" and "?"). Exact mode compares whole cleaned names
// case-sensitively; loose mode searches the pattern's text inside the name,
// ignoring case.
bool IsSameFilename(const QString &name, const QString &pattern, bool exactName, bool matchExtension, bool folder,
                    Platform::CodePage cp = Platform::HostCodePage(), QChar sep = Platform::HostSeparator());

// The segment search: the wildcard procedure behind loose matching of a wild
// pattern. Only the last literal run decides; "?" moves the next search one
// position on; a pattern without literal text never matches.
bool SegmentSearch(const QString &pattern, const QString &subject);

// A name found free, and its number (0: the name itself).
struct FreeName {
    QString path;
    int number = 0;
};

// The one rule for a name that is taken: `stem` + `ending` when `taken`
// leaves it free, else `stem` + `separator` + N + `ending` with the lowest N
// from 1 that is free ("_1", "_2", ... for the run; "1", "2", ... for a rename
// that finds its name taken). With `from` above 0 the numbers start there.
// nullopt when every number up to `last` is taken. Each path is made at its
// exact size: a run keeps one for every listed photo.
std::optional<FreeName> FindFreeName(const QString &stem, const QString &separator, const QString &ending,
                                     const std::function<bool(const QString &)> &taken,
                                     int last = std::numeric_limits<int>::max(), int from = 0);

// Whether a file of this name is ever renamed: a hidden file (a name that
// starts with ".") is not, as the folder's listing leaves it out.
bool IsRenamableName(const QString &name);

// Why a file system with `rules` cannot hold a file named `name`, in words
// for the run's report; empty when it can.
QString NameRefusal(const QString &name, const Platform::NameRules &rules);

// Renames every ordinary file in the source's folder that answers to
// `source` to the last component of `target` ("?" and "*" there become
// "_"), inside its own folder, adding a running number before the extension
// while that name is taken. Never replaces an existing file. A file that may
// not be renamed is skipped; any other error ends the call quietly. Sub-folder
// mode (`folder` true) is not supported and renames nothing;
// `numberOnCollision` only concerns that mode. Returns how many files were
// renamed; their new paths are appended to `newPaths` when given, and the
// description of the last error that kept a file from its new name to
// `failure`.
int RenameFilesWild(const QString &source, const QString &target, bool exactName, bool matchExtension, bool folder,
                    bool numberOnCollision, Platform::CodePage cp = Platform::HostCodePage(),
                    QChar sep = Platform::HostSeparator(), QStringList *newPaths = nullptr, QString *failure = nullptr);

} // namespace FileNaming
