// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/ListViewFileList.h"

#include <QTreeWidget>

ListViewFileList::ListViewFileList(QTreeWidget &view) : m_view(view)
{
    QAbstractItemModel *model = m_view.model();
    // Any model change not made by Add marks the index stale and is reported through ItemsChanged.
    // This covers removals, Clear, edits through SetItemText and changes made by the control
    // itself.
    auto changed = [this] {
        if (!m_adding) {
            m_indexValid = false;
            ItemsChanged();
        }
    };
    // The connections are kept so the destructor can cut them and no signal reaches this object
    // after it is gone.
    m_connections << QObject::connect(model, &QAbstractItemModel::rowsInserted, changed)
                  << QObject::connect(model, &QAbstractItemModel::rowsRemoved, changed)
                  << QObject::connect(model, &QAbstractItemModel::dataChanged, changed)
                  << QObject::connect(model, &QAbstractItemModel::modelReset, changed);
}

ListViewFileList::~ListViewFileList()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        QObject::disconnect(connection);
}

void ListViewFileList::Add(const QString &path)
{
    auto *item = new QTreeWidgetItem(QStringList{path});
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren);
    // Set around the insert so the rowsInserted handler leaves the index valid; Add then adds the
    // one path itself.
    m_adding = true;
    m_view.addTopLevelItem(item);
    m_adding = false;
    // A stale index is left alone; Contains rebuilds it whole.
    if (m_indexValid)
        m_index.insert(path);
}

int ListViewFileList::Count() const { return m_view.topLevelItemCount(); }

QString ListViewFileList::ItemText(int i) const
{
    // Indices are 1-based, so 1 is the first item; 0 or a number past the end gives an empty text.
    const QTreeWidgetItem *item = m_view.topLevelItem(i - 1);
    return item ? item->text(0) : QString();
}

int ListViewFileList::SelectedIndex() const
{
    const QList<QTreeWidgetItem *> selected = m_view.selectedItems();
    // 0 means nothing is selected; otherwise the result is the first selected item's 1-based
    // position.
    if (selected.isEmpty())
        return 0;
    return m_view.indexOfTopLevelItem(selected.first()) + 1;
}

// Out of range, takeTopLevelItem returns null and nothing is deleted.
void ListViewFileList::Remove(int i) { delete m_view.takeTopLevelItem(i - 1); }

void ListViewFileList::Clear() { m_view.clear(); }

bool ListViewFileList::Contains(const QString &text) const
{
    // Rebuilt on the first Contains after a change, from the first column of every top-level item.
    if (!m_indexValid) {
        m_index.clear();
        for (int i = 0; i < m_view.topLevelItemCount(); ++i)
            m_index.insert(m_view.topLevelItem(i)->text(0));
        m_indexValid = true;
    }
    return m_index.contains(text);
}

void ListViewFileList::SetItemText(int i, const QString &text)
{
    if (QTreeWidgetItem *item = m_view.topLevelItem(i - 1))
        item->setText(0, text);
}

void ListViewFileList::Select(int i)
{
    if (QTreeWidgetItem *item = m_view.topLevelItem(i - 1)) {
        // Making the item current as well as selected also moves the keyboard's focus item there.
        m_view.setCurrentItem(item);
        item->setSelected(true);
    }
}
