// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPoint>

#include <functional>

class QAction;
class QMenu;
class QTreeWidget;
class QWidget;

// The list's context menu: "Preview New Names..." (F5), "Undo Last Run..."
// (Ctrl+Z), "Remove" (Delete), "Clear List" and the choice "Number Photos of
// the Same Second in Shooting Order" (checked or not). It opens on a right-click on
// the list and on the Menu key or Shift+F10 anywhere in the window; each
// entry's shortcut works anywhere in the window too (a text box keeps Delete
// and Ctrl+Z for its own editing). An entry that cannot act is disabled, in
// the menu and for its shortcut alike. Below them the choice whether a
// photo's companion files go with it.
class ListContextMenu : public QObject {
    Q_OBJECT

public:
    struct Entry {
        std::function<void()> act;
        std::function<bool()> canAct;
    };
    // A choice that stays checked or not, enabled when it can change.
    struct Choice {
        std::function<bool()> isOn;
        std::function<void(bool)> set;
        std::function<bool()> canChange;
    };
    struct Entries {
        Entry preview, undo, remove, clear;
        Choice companions; // "Rename Companion Files (RAW, XMP, ...) With Their Photo"
        Choice shotOrder;  // "Number Photos of the Same Second in Shooting Order"
    };

    ListContextMenu(QWidget &window, QTreeWidget &list, Entries entries);
    ~ListContextMenu() override;

    // Opens the menu at `globalPosition` without waiting for a choice.
    void Popup(const QPoint &globalPosition);
    // Opens it from the keyboard: at the list's current item, else at the
    // list's top-left corner.
    void PopupFromKeyboard();

    // Sets each entry enabled exactly when it can act now.
    void Refresh();

    QMenu *Menu() const { return m_menu; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAction *AddEntry(const QString &text, const QKeySequence &shortcut, const char *name, const Entry &entry);

    QWidget &m_window;
    QTreeWidget &m_list;
    Entries m_entries;
    QMenu *m_menu;
    QAction *m_shotOrder = nullptr;
    QList<QPair<QAction *, std::function<bool()>>> m_actions;
};
