// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QProxyStyle>

class QWidget;

// The underlined letters of the window's captions (Alt+letter presses the
// button) show while Alt is held down, as on desktops that hide them until
// then; at rest the captions look exactly as they read.
class MnemonicCues : public QObject {
public:
    // Keeps watch over the key presses of `window` and its children.
    explicit MnemonicCues(QWidget *window);
    ~MnemonicCues() override;

    // The controls whose captions carry a mnemonic.
    void Add(QWidget *control);
    bool Shown() const { return m_style->shown; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Style : public QProxyStyle {
    public:
        explicit Style(QStyle *base) : QProxyStyle(base) {}
        int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                      QStyleHintReturn *returnData) const override;
        bool shown = false;
    };

    void Show(bool shown);

    QWidget *m_window;
    Style *m_style;
    QList<QPointer<QWidget>> m_controls;
};
