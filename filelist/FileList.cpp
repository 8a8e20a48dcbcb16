// SPDX-License-Identifier: GPL-3.0-or-later
#include "filelist/FileList.h"

#include <utility>

namespace FileListing {

// Compares each item's text in turn, one ItemText call per item; MemoryFileList replaces this with
// a lookup in its count table.
bool FileList::Contains(const QString &text) const
{
    for (int i = 1; i <= Count(); ++i)
        if (ItemText(i) == text)
            return true;
    return false;
}

void FileList::IndexFiles() const
{
    const int count = Count();
    // When the list now holds fewer items than were indexed, the map may point past the end, so
    // the map is dropped and every item is looked up again.
    if (m_filesIndexed > count)
        ItemsChanged();
    // Only items added since the last call are looked up: with 3 indexed and 5 items, only items 4
    // and 5 are. Missing paths and folders never enter the map, so they never match.
    for (int i = m_filesIndexed + 1; i <= count; ++i) {
        const Platform::FileIdentity identity = Platform::IdentityOf(ItemText(i));
        if (identity.exists && !identity.folder)
            m_files.insert({identity.device, identity.inode}, i);
    }
    m_filesIndexed = count;
}

int FileList::ItemOfFile(const Platform::FileIdentity &identity) const
{
    if (!identity.exists || identity.folder)
        return 0;
    IndexFiles();
    return m_files.value({identity.device, identity.inode}, 0);
}

void FileList::KnowLastFile(const Platform::FileIdentity &identity) const
{
    // The last item fits only when every item before it is indexed; otherwise IndexFiles catches
    // up on the next ItemOfFile.
    if (m_filesIndexed != Count() - 1)
        return; // looked up when next asked
    if (identity.exists && !identity.folder)
        m_files.insert({identity.device, identity.inode}, Count());
    m_filesIndexed = Count();
}

void FileList::ItemsChanged() const
{
    m_files.clear();
    m_filesIndexed = 0;
}

// An empty list starts indexed. A list given whole is counted only on the first Contains.
MemoryFileList::MemoryFileList(QStringList items) : m_items(std::move(items)), m_indexed(m_items.isEmpty()) {}

void MemoryFileList::Add(const QString &path)
{
    m_items.append(path);
    // Counts are kept up only while indexed; otherwise Index later counts every item, this one
    // included.
    if (m_indexed)
        ++m_counts[path];
}

bool MemoryFileList::Contains(const QString &text) const
{
    Index();
    return m_counts.contains(text);
}

void MemoryFileList::Compact()
{
    m_counts = QHash<QString, int>();
    m_indexed = false;
    m_items.squeeze();
}

void MemoryFileList::SetItemText(int i, const QString &text)
{
    if (i < 1 || i > m_items.size())
        return;
    m_items[i - 1] = text;
    // A changed text makes both the text counts and the file map stale.
    m_counts = QHash<QString, int>();
    m_indexed = false;
    ItemsChanged();
}

QStringList MemoryFileList::TakeItems()
{
    Compact();
    // The items are exchanged for an empty list below, so an empty index is already right.
    m_indexed = true; // of an empty list
    m_selected = 0;
    ItemsChanged();
    return std::exchange(m_items, QStringList());
}

void MemoryFileList::Index() const
{
    if (m_indexed)
        return;
    m_counts.reserve(m_items.size());
    for (const QString &item : std::as_const(m_items))
        ++m_counts[item];
    m_indexed = true;
}

void MemoryFileList::Remove(int i)
{
    if (i < 1 || i > Count())
        return;
    const QString removed = m_items.takeAt(i - 1);
    ItemsChanged();
    // With two copies of a text, removing one leaves a count of 1. The entry goes at 0, so
    // Contains stops finding that text.
    if (m_indexed && --m_counts[removed] <= 0)
        m_counts.remove(removed);
    // Only a selection past the new end is cleared; a selection behind the removed item keeps its
    // number.
    if (m_selected > Count())
        m_selected = 0;
}

void MemoryFileList::Clear()
{
    m_items.clear();
    m_counts.clear();
    m_indexed = true;
    m_selected = 0;
    ItemsChanged();
}

} // namespace FileListing
