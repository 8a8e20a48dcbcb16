// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/QtDialogs.h"
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

namespace Platform {

namespace {

QString TitleOrDefault(const QString &title) { return title.isEmpty() ? ApplicationTitle() : title; }

QMessageBox::Icon ToQt(Icon icon)
{
    switch (icon) {
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Warning:
        return QMessageBox::Warning;
    case Icon::Critical:
        return QMessageBox::Critical;
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QRect AvailableScreen(QWidget *parent)
{
    QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
}

// Room a message box takes besides its text: title bar, margins, icon, buttons.
constexpr int BoxChrome = 160;

// Whether a plain message box with this text fits the screen: its text wraps
// at about half the screen's width, and a name without spaces does not wrap.
bool FitsAsMessageBox(const QString &shown, const QRect &screen)
{
    QFont font = QApplication::font("QMessageBox");
    font.setBold(true); // the widest the program's fonts get
    const int wrapWidth = qMin(500, screen.width() / 2);
    const QRect text = QFontMetrics(font).boundingRect(QRect(0, 0, wrapWidth, 1 << 24),
                                                       Qt::TextWordWrap | Qt::TextExpandTabs, shown);
    return text.height() + BoxChrome <= screen.height() && text.width() + BoxChrome <= screen.width();
}

// Writes `text` to `path` as UTF-8 with the host's line ends, whole or not
// at all (the file is replaced only once written).
bool SaveText(const QString &path, const QString &text, QString *why)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        *why = file.errorString();
        return false;
    }
    return true;
}

// Reports of more lines than this come in the box that scrolls, with
// buttons to keep them.
constexpr int LongReportLines = 20;

// A message box for a text taller or wider than the screen: the text scrolls
// inside a box that fits the screen, its buttons always in view. Return
// presses the default button (OK, or Yes), Escape closes the box (No).
Answer LongMessageBox(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &shown,
                      Buttons buttons)
{
    QDialog box(parent);
    box.setObjectName(QStringLiteral("LongMessageBox"));
    box.setWindowTitle(title);
    auto *layout = new QGridLayout(&box);

    int column = 0;
    if (icon != QMessageBox::NoIcon) {
        auto *iconLabel = new QLabel(&box);
        const QStyle::StandardPixmap pixmap = icon == QMessageBox::Information ? QStyle::SP_MessageBoxInformation
                                              : icon == QMessageBox::Warning   ? QStyle::SP_MessageBoxWarning
                                              : icon == QMessageBox::Critical  ? QStyle::SP_MessageBoxCritical
                                                                               : QStyle::SP_MessageBoxQuestion;
        const int size = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
        iconLabel->setPixmap(box.style()->standardIcon(pixmap, nullptr, &box).pixmap(size, size));
        iconLabel->setAlignment(Qt::AlignTop);
        layout->addWidget(iconLabel, 0, 0);
        column = 1;
    }
    auto *text = new QPlainTextEdit(&box);
    text->setObjectName(QStringLiteral("MessageText"));
    text->setPlainText(shown);
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setFrameShape(QFrame::NoFrame);
    text->setBackgroundVisible(false);
    QPalette palette = text->palette();
    palette.setColor(QPalette::Base, box.palette().color(QPalette::Window));
    text->setPalette(palette);
    layout->addWidget(text, 0, column);

    auto *buttonBox = new QDialogButtonBox(
        buttons == Buttons::YesNo ? QDialogButtonBox::Yes | QDialogButtonBox::No : QDialogButtonBox::Ok, &box);
    layout->addWidget(buttonBox, 1, 0, 1, column + 1);
    QPushButton *accept = buttonBox->button(buttons == Buttons::YesNo ? QDialogButtonBox::Yes : QDialogButtonBox::Ok);
    accept->setDefault(true);
    if (buttons == Buttons::Ok) {
        // A report can be kept: copied whole, or saved as a text file.
        QPushButton *copy = buttonBox->addButton(QStringLiteral("&Copy"), QDialogButtonBox::ActionRole);
        copy->setObjectName(QStringLiteral("CopyReport"));
        copy->setAutoDefault(false);
        QObject::connect(copy, &QPushButton::clicked, &box, [shown] { QGuiApplication::clipboard()->setText(shown); });
        QPushButton *save = buttonBox->addButton(QStringLiteral("&Save..."), QDialogButtonBox::ActionRole);
        save->setObjectName(QStringLiteral("SaveReport"));
        save->setAutoDefault(false);
        QObject::connect(save, &QPushButton::clicked, &box, [&box, shown, title] {
            const QString path = QFileDialog::getSaveFileName(
                &box, QStringLiteral("Save Report"), QDir::homePath() + QStringLiteral("/") + title + QStringLiteral(" report.txt"),
                QStringLiteral("Text files (*.txt);;All files (*)"));
            if (path.isEmpty())
                return;
            QString why;
            if (!SaveText(path, shown, &why))
                QMessageBox::warning(&box, title, QStringLiteral("The report could not be saved to %1: %2").arg(path, why));
        });
    }
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, &box, &QDialog::reject);

    // As wide as the text's lines want, up to a width that reads well (longer
    // lines wrap), and as tall as the screen allows.
    const QRect screen = AvailableScreen(parent);
    const QFontMetrics metrics(text->font());
    int lineWidth = 0;
    for (const QString &line : shown.split(QLatin1Char('\n')))
        lineWidth = qMax(lineWidth, metrics.horizontalAdvance(line));
    const int scrollBar = text->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int width = qBound(420, lineWidth + scrollBar + 80, qMin(760, screen.width() * 9 / 10));
    const int height = screen.height() * 8 / 10;
    box.resize(width, height);
    accept->setFocus();

    const int result = box.exec();
    if (buttons == Buttons::Ok)
        return Answer::Ok;
    return result == QDialog::Accepted ? Answer::Yes : Answer::No;
}

} // namespace

QString QtDialogs::ShownText(const QString &text)
{
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

Answer QtDialogs::MessageBox(const QString &text, Buttons buttons, Icon icon, const QString &title)
{
    const QString shown = ShownText(text);
    if (!FitsAsMessageBox(shown, AvailableScreen(m_parent))
        || (buttons == Buttons::Ok && shown.count(QLatin1Char('\n')) >= LongReportLines))
        return LongMessageBox(m_parent, ToQt(icon), TitleOrDefault(title), shown, buttons);
    const auto qtButtons = buttons == Buttons::YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok;
    QMessageBox box(ToQt(icon), TitleOrDefault(title), shown, qtButtons, m_parent);
    box.setTextFormat(Qt::PlainText);
    const int result = box.exec();
    if (buttons == Buttons::Ok)
        return Answer::Ok;
    return result == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

Answer QtDialogs::AskDefaultNo(const QString &text, const QString &title)
{
    QMessageBox box(QMessageBox::NoIcon, TitleOrDefault(title), ShownText(text), QMessageBox::Yes | QMessageBox::No,
                    m_parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

std::optional<QString> QtDialogs::InputBox(const QString &prompt, const QString &title, const QString &defaultText)
{
    QInputDialog dialog(m_parent);
    dialog.setWindowTitle(TitleOrDefault(title));
    dialog.setLabelText(ShownText(prompt));
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextValue(defaultText);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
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
