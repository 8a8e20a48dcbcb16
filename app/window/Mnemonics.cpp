// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/Mnemonics.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStyleFactory>
#include <QWidget>

// Underlines are hidden by answering 0 to the underline hint while the cues are off; every other
// hint goes to the base style.
int MnemonicCues::Style::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                                   QStyleHintReturn *returnData) const
{
    if (hint == SH_UnderlineShortcut && !shown)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

MnemonicCues::MnemonicCues(QWidget *window)
    : QObject(window),
      m_window(window),
      // A style of the application's own kind: the controls look as every
      // other control does.
      m_style(new Style(QStyleFactory::create(QApplication::style()->name())))
{
    // Owned by this object, so the style is deleted along with the cues.
    m_style->setParent(this);
    // Installed on the application, because key events go to the focused control, not to the
    // window.
    qApp->installEventFilter(this);
}

MnemonicCues::~MnemonicCues()
{
    qApp->removeEventFilter(this);
    // The controls may outlive the style by a moment while the window goes.
    for (const QPointer<QWidget> &control : std::as_const(m_controls))
        if (control)
            control->setStyle(nullptr);
}

void MnemonicCues::Add(QWidget *control)
{
    // Every added control draws through the one shared style, so flipping shown changes them all.
    control->setStyle(m_style);
    m_controls << control;
}

void MnemonicCues::Show(bool shown)
{
    // This skips the repaint when nothing changes, as on each repeated key press.
    if (m_style->shown == shown)
        return;
    m_style->shown = shown;
    for (const QPointer<QWidget> &control : std::as_const(m_controls))
        if (control)
            control->update();
}

bool MnemonicCues::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || widget->window() != m_window)
            break;
        const auto *key = static_cast<QKeyEvent *>(event);
        // A press of Alt, or of any key with Alt held, shows the cues; any other press hides them.
        if (event->type() == QEvent::KeyPress)
            Show(key->key() == Qt::Key_Alt || (key->modifiers() & Qt::AltModifier));
        else if (key->key() == Qt::Key_Alt)
            Show(false);
        break;
    }
    // Losing focus while Alt is down sends no release, so deactivation hides the cues.
    case QEvent::WindowDeactivate:
    case QEvent::ApplicationDeactivate:
        if (watched == m_window || watched == qApp)
            Show(false);
        break;
    default:
        break;
    }
    // No event is ever consumed here; the filter only watches.
    return false;
}
