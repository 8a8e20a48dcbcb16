// SPDX-License-Identifier: GPL-3.0-or-later
// The window as a desktop shows it: its size, the desktop's palette, the
// keyboard, and the output folder.

#include "tst_form1_fixture.h"

using TestSupport::FormFixture;

class TestForm1Window : public QObject {
    Q_OBJECT

    FormFixture f;

    // The controls in the order Tab visits them, from the list.
    QStringList TabChain()
    {
        QStringList chain;
        QWidget *start = f.List();
        start->setFocus();
        QWidget *w = start;
        do {
            chain << w->objectName();
            QTest::keyClick(w, Qt::Key_Tab);
            w = QApplication::focusWidget();
        } while (w && w != start && chain.size() < 40);
        return chain;
    }

private Q_SLOTS:
    void init() { f.Reset(); }

    // Tab visits the controls in the order they are laid out (of each pair
    // of options, the selected one), as it always did.
    void tabOrderIsAsLaidOut()
    {
        f.Open();
        f.form->activateWindow();
        QCOMPARE(TabChain(), QStringList({"ListView1", "PushButton1", "PushButton4", "PushButton6", "PushButton7",
                                          "Option3", "Text2", "PushButton3", "PushButton5", "Option1", "Text1",
                                          "PushButton12", "PushButton2"}));
    }
};

QTEST_MAIN(TestForm1Window)
#include "tst_form1_window.moc"
