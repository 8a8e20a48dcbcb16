// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "filelist/FileList.h"

#include <QList>
#include <QMetaObject>
#include <QSet>

class QTreeWidget;

// The file list kept in the window's list view: the items live in the
// control and nowhere else.
class ListViewFileList : public FileListing::FileList {
public:
    explicit ListViewFileList(QTreeWidget &view);
    ~ListViewFileList() override;
    ListViewFileList(const ListViewFileList &) = delete;
    ListViewFileList &operator=(const ListViewFileList &) = delete;

    void Add(const QString &path) override;
    int Count() const override;
    QString ItemText(int i) const override;
    int SelectedIndex() const override;
    void Remove(int i) override;
    void Clear() override;
    bool Contains(const QString &text) const override;

    void SetItemText(int i, const QString &text) override;
    void Select(int i);

private:
    QTreeWidget &m_view;
    // The items' texts, so that a folder of many thousand files is checked
    // against the list without reading every item for every file. Add keeps
    // it up to date; any other change of the view (by this class or by the
    // control itself) has it read afresh when it is next needed.
    mutable QSet<QString> m_index;
    mutable bool m_indexValid = false;
    bool m_adding = false;
    QList<QMetaObject::Connection> m_connections;
};
