#pragma once

#include "filelist/FileList.h"

class QTreeWidget;

// The file list kept in the window's list view: the items live in the
// control and nowhere else.
class ListViewFileList : public FileListing::FileList {
public:
    explicit ListViewFileList(QTreeWidget &view) : m_view(view) {}

    void Add(const QString &path) override;
    int Count() const override;
    QString ItemText(int i) const override;
    int SelectedIndex() const override;
    void Remove(int i) override;
    void Clear() override;

    void SetItemText(int i, const QString &text);
    void Select(int i);

private:
    QTreeWidget &m_view;
};
