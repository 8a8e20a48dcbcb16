#include "platform/QtDialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>

namespace Platform {

namespace {

QString TitleOrDefault(const QString &title)
{
    return title.isEmpty() ? ApplicationTitle() : title;
}

QMessageBox::Icon ToQt(Icon icon)
{
    switch (icon) {
    case Icon::Information: return QMessageBox::Information;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Critical: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    case Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

Answer QtDialogs::MessageBox(const QString &text, Buttons buttons, Icon icon, const QString &title)
{
    const auto qtButtons = buttons == Buttons::YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok;
    QMessageBox box(ToQt(icon), TitleOrDefault(title), text, qtButtons, m_parent);
    const int result = box.exec();
    if (buttons == Buttons::Ok)
        return Answer::Ok;
    return result == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

std::optional<QString> QtDialogs::InputBox(const QString &prompt, const QString &title, const QString &defaultText)
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(m_parent, TitleOrDefault(title), prompt, QLineEdit::Normal, defaultText, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

QStringList QtDialogs::PickFiles(const QString &title, const QString &folder, const QString &filter)
{
    return QFileDialog::getOpenFileNames(m_parent, title, folder, filter);
}

QString QtDialogs::PickFolder(const QString &title, const QString &startFolder)
{
    // A folder chooser that opens on the start folder (so confirming at once
    // returns it) and can only confirm folders of the file system.
    QFileDialog dialog(m_parent, TitleOrDefault(title));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setSupportedSchemes({QStringLiteral("file")});
    if (!startFolder.isEmpty() && QFileInfo(startFolder).isDir())
        dialog.setDirectory(startFolder);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || !QFileInfo(chosen.first()).isDir())
        return {};
    return chosen.first();
}

void QtDialogs::ShowNotice(const QString &text, const QString &title)
{
    for (QMessageBox *open : std::as_const(m_notices)) {
        if (open && open->isVisible() && open->text() == text && open->windowTitle() == TitleOrDefault(title)) {
            open->raise();
            open->activateWindow();
            return;
        }
    }
    auto *box = new QMessageBox(QMessageBox::NoIcon, TitleOrDefault(title), text, QMessageBox::Ok, m_parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    m_notices.removeAll(nullptr);
    m_notices.append(box);
    box->show();
}

} // namespace Platform
