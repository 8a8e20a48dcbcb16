// SPDX-License-Identifier: GPL-3.0-or-later
#include "rename/Companions.h"

#include "naming/FileNaming.h"
#include "platform/FileSystem.h"
#include "platform/PathHelpers.h"
#include "platform/RuntimeError.h"
#include "rename/Disk.h"

namespace Rename {

namespace {

const QSet<QString> &RawExtensions()
{
    // The entries are lower case, so every lookup must use a case-folded extension.
    static const QSet<QString> raw{
        QStringLiteral("cr2"), QStringLiteral("cr3"), QStringLiteral("nef"), QStringLiteral("nrw"),
        QStringLiteral("arw"), QStringLiteral("srf"), QStringLiteral("sr2"), QStringLiteral("dng"),
        QStringLiteral("raf"), QStringLiteral("orf"), QStringLiteral("rw2"), QStringLiteral("pef"),
        QStringLiteral("srw"), QStringLiteral("x3f"), QStringLiteral("3fr"), QStringLiteral("iiq"),
        QStringLiteral("rwl"),
    };
    return raw;
}

const QString Xmp = QStringLiteral("xmp");
const QString Aae = QStringLiteral("aae");
const QString Thm = QStringLiteral("thm");

// The place of the "." that starts a name's extension; -1 when it has none
// (a name that starts with its only dot has none either).
qsizetype ExtensionDot(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // "IMG.JPG" gives 3. ".bashrc" (dot at 0) and "a." (nothing after the dot) both give -1.
    return dot >= 1 && dot + 1 < name.size() ? dot : -1;
}

// Whether a file of this extension (case-folded) is only ever a companion:
// it leads no group of its own.
bool FollowsOnly(const QString &extension) { return extension == Xmp || extension == Aae || extension == Thm; }

// Whether a name's last extension is one a companion can have.
bool MayBeCompanion(const QString &name)
{
    const qsizetype dot = ExtensionDot(name);
    if (dot < 0 || !FileNaming::IsRenamableName(name))
        return false;
    const QString extension = name.mid(dot + 1).toCaseFolded();
    return FollowsOnly(extension) || RawExtensions().contains(extension);
}

} // namespace

bool IsRawExtension(const QString &extension) { return RawExtensions().contains(extension.toCaseFolded()); }

CompanionKind CompanionOf(const QString &photoName, const QString &name)
{
    const qsizetype photoDot = ExtensionDot(photoName);
    // The name must reach at least one character past the photo's base and its dot, which makes
    // the at(photoDot) check below valid.
    if (photoDot < 0 || !FileNaming::IsRenamableName(photoName) || !FileNaming::IsRenamableName(name)
        || name.size() <= photoDot + 1)
        return CompanionKind::None;
    const QString photoExtension = photoName.mid(photoDot + 1).toCaseFolded();
    if (FollowsOnly(photoExtension))
        return CompanionKind::None;
    // The same base name, then a ".".
    if (name.at(photoDot) != QLatin1Char('.')
        || QStringView(name).left(photoDot).compare(QStringView(photoName).left(photoDot), Qt::CaseInsensitive) != 0)
        return CompanionKind::None;
    const QString rest = name.mid(photoDot + 1).toCaseFolded();
    // Worked example: IMG_1.CR2 beside IMG_1.JPG is Raw, but beside IMG_1.NEF it is None.
    if (RawExtensions().contains(rest))
        return IsRawExtension(photoExtension) ? CompanionKind::None : CompanionKind::Raw;
    if (rest == Xmp)
        return CompanionKind::Sidecar;
    if (rest == Aae)
        return CompanionKind::Edits;
    if (rest == Thm)
        return CompanionKind::Thumbnail;
    // NAME.EXT.xmp: the sidecar of the photo itself, or of its raw file.
    const qsizetype inner = rest.indexOf(QLatin1Char('.'));
    // For photo "IMG.JPG" and name "IMG.JPG.xmp", rest is "jpg.xmp", inner is 3 and of is "jpg",
    // so the result is Sidecar. "IMG.CR2.xmp" matches through the raw set. "IMG.a.b.xmp" fails,
    // because only the first inner dot splits.
    if (inner > 0 && rest.mid(inner + 1) == Xmp) {
        const QString of = rest.left(inner);
        if (of == photoExtension || RawExtensions().contains(of))
            return CompanionKind::Sidecar;
    }
    return CompanionKind::None;
}

QStringList CompanionNames(const QString &photoName, const QStringList &names)
{
    QStringList found;
    for (const QString &name : names)
        if (CompanionOf(photoName, name) != CompanionKind::None)
            found << name;
    return found;
}

QString CompanionTail(const QString &photoName, const QString &companionName)
{
    const qsizetype dot = ExtensionDot(photoName);
    // Photo "IMG_1.JPG" with companion "IMG_1.JPG.xmp" gives ".JPG.xmp". A photo with no extension
    // keeps everything after its full name.
    return companionName.mid(dot < 0 ? photoName.size() : dot);
}

QString CompanionTarget(const QString &photoSource, const QString &photoTarget, const QString &companionSource)
{
    const QChar sep = Platform::HostSeparator();
    const QString photoName = Main::GetFileNameFromPath(photoSource, sep);
    const qsizetype dot = ExtensionDot(photoName);
    // The photo keeps its extension: its new base is all before it.
    const QString newBase = photoTarget.left(photoTarget.size() - (dot < 0 ? 0 : photoName.size() - dot));
    return Main::Joined(newBase, CompanionTail(photoName, Main::GetFileNameFromPath(companionSource, sep)));
}

CompanionFinder::CompanionFinder(const QStringList &listed)
{
    // A listed file that is a companion of another listed photo of its
    // folder goes with it. Only names that may be companions are looked at.
    const QChar sep = Platform::HostSeparator();
    QHash<QString, QStringList> candidates; // by folder and case-folded name before the last "."
    for (const QString &path : listed) {
        const QString name = Main::GetFileNameFromPath(path, sep);
        if (!MayBeCompanion(name))
            continue;
        const QString folder = Main::GetFolderFromPath(path, sep);
        // Each candidate is filed under the text before every dot, from index 1, so a base that
        // holds dots still matches. "a.b.CR2" is filed under "a" and "a.b", and a leading dot
        // never splits. The folder is part of the key, so equal names in different folders do not
        // mix.
        for (qsizetype dot = name.indexOf(QLatin1Char('.'), 1); dot > 0; dot = name.indexOf(QLatin1Char('.'), dot + 1))
            candidates[folder + name.left(dot).toCaseFolded()] << path;
    }
    // Nothing listed could be a companion, so no listed file has a lead.
    if (candidates.isEmpty())
        return;
    for (const QString &path : listed) {
        const QString name = Main::GetFileNameFromPath(path, sep);
        const qsizetype dot = ExtensionDot(name);
        if (dot < 0)
            continue;
        const auto found = candidates.constFind(Main::GetFolderFromPath(path, sep) + name.left(dot).toCaseFolded());
        if (found == candidates.cend())
            continue;
        // The first listed photo to claim a companion keeps it; later photos with the same base
        // leave it alone.
        for (const QString &companion : *found)
            if (!m_leadOf.contains(companion)
                && CompanionOf(name, Main::GetFileNameFromPath(companion, sep)) != CompanionKind::None)
                m_leadOf.insert(companion, path);
    }
}

// Each folder's listing is cached, an empty one too when the folder cannot be read, so a folder is
// never listed twice.
const CompanionFinder::Folder &CompanionFinder::Listing(const QString &folder)
{
    auto known = m_folders.constFind(folder);
    if (known != m_folders.cend())
        return *known;
    Folder listing;
    try {
        const Platform::RawListing raw = Platform::ListFolderRaw(folder, Platform::RawKind::Files, MayBeCompanion);
        for (const Platform::RawEntry &entry : raw.entries) {
            // The filter passed to ListFolderRaw is checked again here, so only possible
            // companions are ever kept.
            if (!MayBeCompanion(entry.name))
                continue;
            const QString &name = entry.name;
            for (qsizetype dot = name.indexOf(QLatin1Char('.'), 1); dot > 0;
                 dot = name.indexOf(QLatin1Char('.'), dot + 1))
                listing.byBase[name.left(dot).toCaseFolded()] << name;
        }
    } catch (const Platform::RuntimeError &) {
        // A folder that cannot be read offers no companions.
    }
    return *m_folders.insert(folder, std::move(listing));
}

QStringList CompanionFinder::Of(const QString &photo, const Disk &disk)
{
    const QChar sep = Platform::HostSeparator();
    const QString name = Main::GetFileNameFromPath(photo, sep);
    const qsizetype dot = ExtensionDot(name);
    if (dot < 0)
        return {};
    const QString folder = Main::GetFolderFromPath(photo, sep);
    const Folder &listing = Listing(folder);
    const auto found = listing.byBase.constFind(name.left(dot).toCaseFolded());
    if (found == listing.byBase.cend())
        return {};
    QStringList companions;
    for (const QString &candidate : *found) {
        const QString path = Main::Joined(folder, candidate);
        // Taken and Identity go through the run's model of the disk. A companion already moved
        // away, or a folder with a matching name, is left out.
        if (CompanionOf(name, candidate) != CompanionKind::None && path != photo && disk.Taken(path)
            && !disk.Identity(path).folder)
            companions << path;
    }
    return companions;
}

} // namespace Rename
