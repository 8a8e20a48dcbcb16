#pragma once

#include "platform/Dialogs.h"

#include <QList>
#include <QPointer>

class QMessageBox;
class QWidget;

namespace Platform {

// The real dialogs: QMessageBox, QInputDialog and QFileDialog.
class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget *parent = nullptr) : m_parent(parent) {}

    Answer MessageBox(const QString &text, Buttons buttons, Icon icon, const QString &title) override;
    std::optional<QString> InputBox(const QString &prompt, const QString &title, const QString &defaultText) override;
    QStringList PickFiles(const QString &title, const QString &folder, const QString &filter) override;
    QString PickFolder(const QString &title, const QString &startFolder) override;
    // A non-modal message box; the same notice asked for again while it is
    // open is raised rather than shown twice.
    void ShowNotice(const QString &text, const QString &title = QString()) override;

private:
    QWidget *m_parent;
    QList<QPointer<QMessageBox>> m_notices;
};

} // namespace Platform
