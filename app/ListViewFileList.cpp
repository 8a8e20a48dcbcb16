/*
 * Adapts a QTreeWidget to the FileList interface using 1-based positions: position i is top-level
 * item i-1, and 0 from SelectedIndex means nothing is selected. The items exist only in the
 * widget, so every call reads or changes it directly.
 */
#include "app/ListViewFileList.h"

#include <QTreeWidget>

void ListViewFileList::Add(const QString &path)
{
    auto *item = new QTreeWidgetItem(QStringList{path});
    // The flags leave out editing, so list text changes only through SetItemText.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren);
    m_view.addTopLevelItem(item);
}

int ListViewFileList::Count() const
{
    return m_view.topLevelItemCount();
}

QString ListViewFileList::ItemText(int i) const
{
    const QTreeWidgetItem *item = m_view.topLevelItem(i - 1);
    return item ? item->text(0) : QString();
}

int ListViewFileList::SelectedIndex() const
{
    const QList<QTreeWidgetItem *> selected = m_view.selectedItems();
    if (selected.isEmpty())
        return 0;
    return m_view.indexOfTopLevelItem(selected.first()) + 1;
}

void ListViewFileList::Remove(int i)
{
    // An out-of-range position makes takeTopLevelItem return null, and deleting null does nothing.
    delete m_view.takeTopLevelItem(i - 1);
}

void ListViewFileList::Clear()
{
    m_view.clear();
}

void ListViewFileList::SetItemText(int i, const QString &text)
{
    if (QTreeWidgetItem *item = m_view.topLevelItem(i - 1))
        item->setText(0, text);
}

void ListViewFileList::Select(int i)
{
    if (QTreeWidgetItem *item = m_view.topLevelItem(i - 1)) {
        m_view.setCurrentItem(item);
        item->setSelected(true);
    }
}
