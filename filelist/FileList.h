// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileIdentity.h"

#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>

namespace FileListing {

// The list of files the next rename run works on. Items are full paths,
// 1-based, appended at the end, never sorted, duplicates allowed. The window
// keeps them in its list view; the command line in memory.
class FileList {
public:
    virtual ~FileList() = default;

    virtual void Add(const QString &path) = 0;
    virtual int Count() const = 0;
    // The text of item i (1-based).
    virtual QString ItemText(int i) const = 0;
    // The selected item's index, 0 when none.
    virtual int SelectedIndex() const = 0;
    // Removes item i; the items behind it move up by one.
    virtual void Remove(int i) = 0;
    virtual void Clear() = 0;
    // Gives item i (1-based) a new text: the file's new path after a rename.
    virtual void SetItemText(int i, const QString &text) = 0;
    // True when some item has exactly this text (case counts).
    virtual bool Contains(const QString &text) const;

    // The item (1-based) whose path leads to the file `identity` is of,
    // through whatever name (a link to it, a path through a linked folder);
    // 0 when none. The items' files are looked up once, as items come.
    int ItemOfFile(const Platform::FileIdentity &identity) const;
    // The item just added (the last) leads to `identity`: known without a look.
    void KnowLastFile(const Platform::FileIdentity &identity) const;

protected:
    // Whatever changed the items other than adding at the end: their files
    // are looked up afresh when next asked.
    void ItemsChanged() const;

private:
    void IndexFiles() const;
    mutable QHash<QPair<quint64, quint64>, int> m_files; // (device, inode) -> item
    mutable int m_filesIndexed = 0;                      // items 1 .. this are in m_files
};

// A list kept in memory.
class MemoryFileList : public FileList {
public:
    MemoryFileList() = default;
    explicit MemoryFileList(QStringList items);

    void Add(const QString &path) override;
    int Count() const override { return static_cast<int>(m_items.size()); }
    QString ItemText(int i) const override { return m_items.value(i - 1); }
    int SelectedIndex() const override { return m_selected; }
    void Remove(int i) override;
    void Clear() override;
    void SetItemText(int i, const QString &text) override;
    bool Contains(const QString &text) const override;

    void Select(int i) { m_selected = i; }
    const QStringList &Items() const { return m_items; }
    // Frees what only adding needs, once a long list is complete: the
    // index of the texts (made again when next asked) and spare room.
    void Compact();
    // Hands the items over whole, leaving the list empty: a run takes a
    // long list without copying it.
    QStringList TakeItems();

private:
    void Index() const;

    QStringList m_items;
    mutable QHash<QString, int> m_counts; // how many items hold each text, when indexed
    mutable bool m_indexed = true;
    int m_selected = 0;
};

} // namespace FileListing
