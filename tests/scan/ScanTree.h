// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Builds small folder trees from byte strings, so that tests can make names
// that are not valid text.

#include <QByteArray>
#include <QByteArrayList>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <ftw.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TestSupport {

// Each item, relative to `root`: "a/b/" makes folders, "link->target" a
// symbolic link, "name|" a named pipe, anything else an empty file (its
// folders made first).
inline bool BuildTree(const QString &root, const QByteArrayList &items)
{
    const QByteArray base = QFile::encodeName(root) + '/';
    auto makeFolders = [&](const QByteArray &relative) {
        for (qsizetype at = relative.indexOf('/'); at >= 0; at = relative.indexOf('/', at + 1))
            ::mkdir((base + relative.left(at)).constData(), 0755); // may exist already
    };
    for (const QByteArray &item : items) {
        if (const qsizetype arrow = item.indexOf("->"); arrow >= 0) {
            makeFolders(item.left(arrow));
            if (::symlink(item.mid(arrow + 2).constData(), (base + item.left(arrow)).constData()) != 0)
                return false;
        } else if (item.endsWith('/')) {
            makeFolders(item);
        } else if (item.endsWith('|')) {
            makeFolders(item);
            if (::mkfifo((base + item.chopped(1)).constData(), 0644) != 0)
                return false;
        } else {
            makeFolders(item);
            const int fd = ::open((base + item).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd < 0)
                return false;
            ::close(fd);
        }
    }
    return true;
}

// `paths` with `root` + "/" taken off their front, for comparing with tables.
inline QStringList Relative(const QString &root, const QStringList &paths)
{
    QStringList out;
    for (const QString &path : paths)
        out << (path.startsWith(root + QLatin1Char('/')) ? path.mid(root.size() + 1) : QStringLiteral("!") + path);
    return out;
}

// Removes a tree by its bytes: Qt's own removal cannot name entries whose
// names are not valid text. Read-only and closed folders are opened first.
inline void RemoveTree(const QString &root)
{
    const QByteArray path = QFile::encodeName(root);
    ::nftw(
        path.constData(),
        [](const char *entry, const struct stat *, int type, FTW *) {
            if (type == FTW_D || type == FTW_DNR)
                ::chmod(entry, 0700);
            return 0;
        },
        16, FTW_PHYS);
    ::nftw(
        path.constData(),
        [](const char *entry, const struct stat *, int, FTW *) {
            std::remove(entry);
            return 0;
        },
        16, FTW_PHYS | FTW_DEPTH);
}

// A temporary folder that is removed by its bytes.
class TempTree {
public:
    ~TempTree() { RemoveTree(m_dir.path()); }
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

} // namespace TestSupport
