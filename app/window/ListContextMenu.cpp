// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/ListContextMenu.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QSignalBlocker>
#include <QTreeWidget>

ListContextMenu::ListContextMenu(QWidget &window, QTreeWidget &list, Entries entries)
    : QObject(&window), m_window(window), m_list(list), m_entries(std::move(entries)), m_menu(new QMenu(&window))
{
    // The object name is what lets the menu be found by name, for instance from tests or style
    // sheets.
    m_menu->setObjectName(QStringLiteral("ListContextMenu"));
    AddEntry(QStringLiteral("Preview New Names..."), QKeySequence(Qt::Key_F5), "PreviewNewNames", m_entries.preview);
    AddEntry(QStringLiteral("Undo Last Run..."), QKeySequence(Qt::CTRL | Qt::Key_Z), "UndoLastRun", m_entries.undo);
    m_menu->addSeparator();
    AddEntry(QStringLiteral("Remove"), QKeySequence(Qt::Key_Delete), "Remove", m_entries.remove);
    AddEntry(QStringLiteral("Clear List"), QKeySequence(), "ClearList", m_entries.clear);
    m_menu->addSeparator();
    // The companions entry has no act of its own; it works through toggled below, and its
    // canChange decides its enabled state in Refresh.
    auto *companions =
        AddEntry(QStringLiteral("Rename Companion Files (RAW, XMP, ...) With Their Photo"), QKeySequence(),
                 "RenameCompanionFiles", {{}, m_entries.companions.canChange});
    companions->setCheckable(true);
    // Toggled fires on setChecked as well as on a click, which is why showChoice blocks the
    // action's signals while it mirrors the setting.
    connect(companions, &QAction::toggled, this, [set = m_entries.companions.set](bool on) {
        if (set)
            set(on);
    });
    // Checked as the setting is, each time the menu opens.
    auto showChoice = [this, companions] {
        const QSignalBlocker quiet(companions);
        // With no isOn given, the choice shows as checked.
        companions->setChecked(!m_entries.companions.isOn || m_entries.companions.isOn());
    };
    connect(m_menu, &QMenu::aboutToShow, this, showChoice);
    // Run once now, so the check is right before the menu first opens.
    showChoice();
    // Tied to triggered rather than toggled, so Refresh's setChecked never calls set back; by the
    // time triggered fires, the click has already flipped the check, so set gets the new state.
    QAction *shotOrder = AddEntry(QStringLiteral("Number Photos of the Same Second in Shooting Order"), QKeySequence(),
                                  "ShotOrder", {[set = m_entries.shotOrder.set, this] {
                                                    if (set)
                                                        set(m_shotOrder->isChecked());
                                                },
                                                m_entries.shotOrder.canChange});
    shotOrder->setCheckable(true);
    // Stored after AddEntry; the lambda above only reads it on a click.
    m_shotOrder = shotOrder;
    // Connected after showChoice, so on opening, the companions check is set first, then every
    // entry's enabled state and the shot-order check.
    connect(m_menu, &QMenu::aboutToShow, this, &ListContextMenu::Refresh);

    // The keyboard's way to the menu.
    auto *open = new QAction(&m_window);
    open->setObjectName(QStringLiteral("OpenListContextMenu"));
    open->setShortcuts({QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)});
    open->setShortcutContext(Qt::WindowShortcut);
    connect(open, &QAction::triggered, this, &ListContextMenu::PopupFromKeyboard);
    // Added to the window so its shortcuts work wherever the focus is in it.
    m_window.addAction(open);

    m_list.setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in the viewport's coordinates, hence mapToGlobal on the viewport rather
    // than on the list.
    connect(&m_list, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &position) { Popup(m_list.viewport()->mapToGlobal(position)); });

    // A shortcut acts only while its entry is enabled, and what an entry can
    // do changes with the list, a run and the journal: the states are set
    // afresh right before the window's shortcuts are looked up.
    qApp->installEventFilter(this);
    Refresh();
}

// The filter is installed on the application, so it must be taken off here.
ListContextMenu::~ListContextMenu() { qApp->removeEventFilter(this); }

QAction *ListContextMenu::AddEntry(const QString &text, const QKeySequence &shortcut, const char *name,
                                   const Entry &entry)
{
    auto *action = new QAction(text, &m_window);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
    action->setShortcutVisibleInContextMenu(true);
    connect(action, &QAction::triggered, this, [act = entry.act] {
        if (act)
            act();
    });
    // Window and menu share one action, so a shortcut and its menu entry act and enable as one.
    m_window.addAction(action);
    m_menu->addAction(action);
    // Kept with canAct for Refresh and eventFilter; an empty canAct means always enabled.
    m_actions.append({action, entry.canAct});
    return action;
}

void ListContextMenu::Refresh()
{
    for (const auto &[action, canAct] : std::as_const(m_actions))
        action->setEnabled(!canAct || canAct());
    // Without isOn the shot-order check is left as the user set it.
    if (m_entries.shotOrder.isOn)
        m_shotOrder->setChecked(m_entries.shotOrder.isOn());
}

// popup returns at once; the chosen entry acts through its triggered signal.
void ListContextMenu::Popup(const QPoint &globalPosition) { m_menu->popup(globalPosition); }

void ListContextMenu::PopupFromKeyboard()
{
    QPoint local(0, 0);
    if (QTreeWidgetItem *current = m_list.currentItem()) {
        const QRect rect = m_list.visualItemRect(current);
        // An item scrolled out of view gives no place to open at, so the menu falls back to the
        // viewport's top-left corner.
        if (rect.isValid() && m_list.viewport()->rect().intersects(rect))
            local = rect.bottomLeft();
    }
    Popup(m_list.viewport()->mapToGlobal(local));
}

bool ListContextMenu::eventFilter(QObject *watched, QEvent *event)
{
    // ShortcutOverride comes before the window's shortcuts are matched, so the enabled state set
    // here decides whether the key fires the entry.
    if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->window() == &m_window) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QKeyCombination combination = key->keyCombination();
        for (const auto &[action, canAct] : std::as_const(m_actions))
            if (!action->shortcut().isEmpty() && action->shortcut()[0] == combination) {
                action->setEnabled(!canAct || canAct());
                break;
            }
    }
    // The event is never consumed here; it goes on to the focused widget, which may still claim
    // the key for itself.
    return QObject::eventFilter(watched, event);
}
