// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Dialogs.h"

#include <QList>
#include <QPointer>

class QMessageBox;
class QWidget;

namespace Platform {

// The real dialogs: QMessageBox, QInputDialog and QFileDialog, each owned by
// the parent window and centred over it. A message too long for the screen
// is shown in a box that fits it and scrolls.
class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget *parent = nullptr) : m_parent(parent) {}

    // The window the dialogs belong to; none: they are centred on the screen.
    void SetParent(QWidget *parent) { m_parent = parent; }

    Answer MessageBox(const QString &text, Buttons buttons, Icon icon, const QString &title) override;
    std::optional<QString> InputBox(const QString &prompt, const QString &title, const QString &defaultText) override;
    QStringList PickFiles(const QString &title, const QString &folder, const QString &filter) override;
    QString PickFolder(const QString &title, const QString &startFolder) override;
    // A non-modal message box; the same notice asked for again while it is
    // open is raised rather than shown twice.
    void ShowNotice(const QString &text, const QString &title = QString()) override;
    Answer AskDefaultNo(const QString &text, const QString &title = QString()) override;

    // The text as a dialog shows it: each CR LF pair and each lone CR is a
    // line break.
    static QString ShownText(const QString &text);

private:
    QPointer<QWidget> m_parent;
    QList<QPointer<QMessageBox>> m_notices;
};

} // namespace Platform
