// SPDX-License-Identifier: GPL-3.0-or-later
// The window as a desktop shows it: its size and the places of its controls,
// the desktop's palette in the window and its dialogs, the keyboard, and the
// output folder.

#include "support/TestPhotos.h"
#include "tst_form1_fixture.h"

#include "app/preview/PreviewDialog.h"
#include "app/window/OutputFolder.h"
#include "app/window/WindowGeometry.h"
#include "platform/QtDialogs.h"
#include "platform/Theme.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTimer>

using TestSupport::FormFixture;
using WindowGeometry::Anchor;

namespace {

// A dark desktop: Fusion's colours with a dark palette.
QPalette DarkPalette()
{
    // The palette is built role by role rather than taken from a style. The window's ground is
    // (53, 53, 53), whose lightness of 53 lies below the 80 that the palette tests treat as dark.
    QPalette p;
    // One light text colour serves every text role set below. Base is darker than Window, so
    // fields and the list stand apart from the window's ground.
    const QColor window(53, 53, 53), base(35, 35, 35), text(230, 230, 230);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
    // The four bevel roles step down from 80 to 25 around the window's 53, so a style's raised and
    // sunken edges still show on the dark ground.
    p.setColor(QPalette::Light, QColor(80, 80, 80));
    p.setColor(QPalette::Midlight, QColor(66, 66, 66));
    p.setColor(QPalette::Mid, QColor(40, 40, 40));
    p.setColor(QPalette::Dark, QColor(25, 25, 25));
    p.setColor(QPalette::Shadow, Qt::black);
    return p;
}

// The ground of a rendering: its commonest colour.
QColor Ground(const QImage &image)
{
    // Each exact pixel value is counted. Anti-aliased text spreads over many rarely seen shades,
    // so the ground wins as long as it covers more pixels than any single glyph shade.
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    // With an empty image the loops never run and ground stays 0, giving black. Ties go to
    // whichever colour the hash yields first, an order QHash does not fix.
    QRgb ground = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    // QColor built from a QRgb ignores the pixel's alpha and is opaque.
    return QColor(ground);
}

// How well the text drawn in a part of a widget reads: the contrast between
// its ground and the pixel that stands out most from it (a glyph's core).
// The part is taken from its window, as it shows over what lies beneath.
double TextContrast(QWidget *widget, QRect part = QRect())
{
    // A null rect means the whole widget. Callers pass a smaller part to leave out borders,
    // indicators or the space around a title.
    if (part.isNull())
        part = widget->rect();
    QWidget *window = widget->window();
    // The grab is taken from the top-level window, not the widget, so backgrounds painted by
    // ancestors such as a frame or a scroll area are in the image. The part's corner is mapped
    // from the widget's coordinates into the window's.
    const QImage image = window->grab(QRect(widget->mapTo(window, part.topLeft()), part.size())).toImage();
    const QColor ground = Ground(image);
    // The score is the largest contrast of any single pixel with the ground. It starts at 1, so a
    // part where Platform::Contrast rates no pixel higher scores 1, below Readable.
    double best = 1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            best = qMax(best, Platform::Contrast(QColor(image.pixel(x, y)), ground));
    return best;
}

// Readable text: WCAG's least contrast for normal text.
constexpr double Readable = 4.5;

// Fills the {home} and {dir} placeholders with the fixture's home folder and temporary folder,
// which are known only at run time. The tests apply it to typed text and to expected messages
// alike. A "~" is left as it is, since only the two placeholders are replaced.
QString Expanded(QString text, const FormFixture &f)
{
    text.replace(QStringLiteral("{home}"), f.homeFolder);
    text.replace(QStringLiteral("{dir}"), f.dir->path());
    return text;
}

} // namespace

// Each test slot gets the fixture state that init() leaves. It opens the window through the shared
// fixture f and reads back f's stored settings and recorded dialogs.
class TestForm1Window : public QObject {
    Q_OBJECT

    FormFixture f;

    // The controls in the order Tab visits them, from the list.
    QStringList TabChain()
    {
        // Walks the focus chain with real Tab presses, starting from the list, and records each
        // focused widget's object name.
        QStringList chain;
        QWidget *start = f.List();
        start->setFocus();
        QWidget *w = start;
        do {
            chain << w->objectName();
            // The key goes to w, the widget that has the focus at that moment. The next entry is
            // read from QApplication::focusWidget after the press.
            QTest::keyClick(w, Qt::Key_Tab);
            w = QApplication::focusWidget();
        } while (w && w != start && chain.size() < 40);
        return chain;
    }

    // Gives a child's rectangle in the form's own coordinates, so places compare alike across the
    // scroll area and frame the controls sit in. The form must be an ancestor of the named widget
    // for mapTo to work.
    QRect InWindow(const char *name) const
    {
        auto *w = f.Child<QWidget>(name);
        return QRect(w->mapTo(f.form.get(), QPoint(0, 0)), w->size());
    }

    // The readability of every kind of text the window shows.
    void CheckWindowReadable()
    {
        // Label1 to Label6 are each measured over their whole rect.
        for (int i = 1; i <= 6; ++i) {
            auto *label = f.Child<QLabel>(qPrintable(QStringLiteral("Label%1").arg(i)));
            QVERIFY2(TextContrast(label) >= Readable, qPrintable(label->objectName()));
        }
        for (const char *name : {"PushButton1", "PushButton2", "PushButton3", "PushButton12"}) {
            QPushButton *button = f.Button(name);
            // Buttons are sampled 4 pixels inside their edges. This keeps the bevel and focus
            // frame, which can contrast strongly with the ground, from counting as text.
            QVERIFY2(TextContrast(button, button->rect().adjusted(4, 4, -4, -4)) >= Readable, name);
        }
        for (const char *name : {"Option1", "Option2", "Option3", "Option4"}) {
            QRadioButton *option = f.Option(name);
            // The sample skips the first 20 pixels of each option, where the round indicator is
            // drawn, so only the caption is measured.
            QVERIFY2(TextContrast(option, option->rect().adjusted(20, 0, 0, 0)) >= Readable, name);
        }
        for (const char *name : {"Text1", "Text2"}) {
            QLineEdit *text = f.Text(name);
            QVERIFY2(TextContrast(text, text->rect().adjusted(3, 3, -3, -3)) >= Readable, name);
        }
        for (const char *name : {"Frame1", "Frame2"}) {
            auto *frame = f.Child<QGroupBox>(name);
            // The sample runs from the group box's top-left corner. It covers the title's advance
            // plus 24 pixels and one line height plus 2, so the rest of the box does not count.
            const int titleWidth = frame->fontMetrics().horizontalAdvance(frame->title());
            QVERIFY2(TextContrast(frame, QRect(0, 0, titleWidth + 24, frame->fontMetrics().height() + 2)) >= Readable,
                     name);
        }
        // The list's viewport holds text here only because both callers add a file before this
        // check runs.
        QVERIFY(TextContrast(f.List()->header()) >= Readable);
        QVERIFY(TextContrast(f.List()->viewport()) >= Readable);
        auto *bar = f.Child<QProgressBar>("ProgressBar1");
        // The progress bar is sampled 3 pixels inside its edges, like the text fields.
        QVERIFY(TextContrast(bar, bar->rect().adjusted(3, 3, -3, -3)) >= Readable);
    }

private Q_SLOTS:
    // QtTest calls this before every test function and before every data row, so each row starts
    // from the state Reset leaves.
    void init() { f.Reset(); }

    // ---- Size and places ----

    // Tab visits the controls in the order they are laid out (of each pair
    // of options, the selected one), as it always did.
    void tabOrderIsAsLaidOut()
    {
        // The window must be active for simulated Tab presses to move focus between its controls.
        f.Open();
        f.form->activateWindow();
        // There are thirteen stops. Of each pair of radio options only one is in the chain, here
        // Option3 and Option1, the ones checked when the window opens.
        QCOMPARE(TabChain(), QStringList({"ListView1", "PushButton1", "PushButton4", "PushButton6", "PushButton7",
                                          "Option3", "Text2", "PushButton3", "PushButton5", "Option1", "Text1",
                                          "PushButton12", "PushButton2"}));
    }

    void anchoredRect_data()
    {
        QTest::addColumn<QRect>("laidOut");
        QTest::addColumn<QSize>("parent");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("right");
        QTest::addColumn<QRect>("expected");
        const QSize base(100, 100);
        // Every row is laid out in a 100 by 100 parent. The anchor values count halves of the
        // parent's change: 0 keeps an edge still, 1 moves it by half and 2 by all. In "kept right"
        // the parent grows by 51, so both edges move 51 and x goes from 70 to 121. In "stretched
        // to nothing" the change is -99, so 80 - 99 would be -19, and the expected width 0 shows
        // the width is clamped.
        QTest::newRow("kept left, wider parent") << QRect(10, 10, 20, 20) << QSize(151, 100) << 0 << 0
                                                 << QRect(10, 10, 20, 20);
        QTest::newRow("kept right") << QRect(70, 10, 20, 20) << QSize(151, 100) << 2 << 2 << QRect(121, 10, 20, 20);
        // With anchors 0 and 2 only the right edge moves, so the width goes from 80 to 80 + 51 =
        // 131.
        QTest::newRow("stretched") << QRect(10, 10, 80, 20) << QSize(151, 100) << 0 << 2 << QRect(10, 10, 131, 20);
        // Two halves side by side: an odd change still leaves their gap.
        QTest::newRow("left half, odd growth") << QRect(10, 10, 35, 20) << QSize(151, 100) << 0 << 1
                                               << QRect(10, 10, 60, 20);
        // With a growth of 51, the left half's right edge gets half of it rounded down, 25, so its
        // width becomes 60. The right half's left edge moves 25 too, from 55 to 80, while its
        // right edge moves the full 51. The gap therefore stays 10 (70 to 80), and the right half
        // gains 26.
        QTest::newRow("right half, odd growth") << QRect(55, 10, 35, 20) << QSize(151, 100) << 1 << 2
                                                << QRect(80, 10, 61, 20);
        // A shrink of 51 rounds the half down as well, to -26, so the left half keeps 9 of its 35
        // pixels and ends at 19.
        QTest::newRow("left half, odd shrink") << QRect(10, 10, 35, 20) << QSize(49, 100) << 0 << 1
                                               << QRect(10, 10, 9, 20);
        // The right half's left edge also moves -26, to 29, and its right edge moves -51, to 39.
        // The gap from 19 to 29 is still 10.
        QTest::newRow("right half, odd shrink") << QRect(55, 10, 35, 20) << QSize(49, 100) << 1 << 2
                                                << QRect(29, 10, 10, 20);
        // Shrunk past nothing: no negative width.
        QTest::newRow("stretched to nothing") << QRect(10, 10, 80, 20) << QSize(1, 100) << 0 << 2
                                              << QRect(10, 10, 0, 20);
    }

    void anchoredRect()
    {
        QFETCH(QRect, laidOut);
        QFETCH(QSize, parent);
        QFETCH(int, left);
        QFETCH(int, right);
        QFETCH(QRect, expected);
        // The first two Anchor fields act on the horizontal axis here.
        QCOMPARE(WindowGeometry::AnchoredRect(laidOut, QSize(100, 100), parent, Anchor{left, right, 0, 0}), expected);
        // Up and down alike.
        const QRect turned(laidOut.y(), laidOut.x(), laidOut.height(), laidOut.width());
        // The second call puts the same values in the last two Anchor fields and transposes all
        // the geometry. Those fields must act on the vertical axis exactly as the first two act on
        // the horizontal one.
        const QRect expectedTurned(expected.y(), expected.x(), expected.height(), expected.width());
        QCOMPARE(WindowGeometry::AnchoredRect(turned, QSize(100, 100), parent.transposed(), Anchor{0, 0, left, right}),
                 expectedTurned);
    }

    // The window grows: the list takes the room, every other control keeps
    // its place to the edges, pairs share the width, nothing overlaps.
    void resizingGivesTheListTheRoom_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("larger") << QSize(801, 700);
        QTest::newRow("wider only") << QSize(700, 587);
        // The third size keeps the laid-out width but is 129 pixels shorter. The row's name marks
        // it as the list at its smallest, and the test still expects no vertical scroll bar there.
        QTest::newRow("list at its smallest") << Form1::LaidOutSize() - QSize(0, 129);
    }

    void resizingGivesTheListTheRoom()
    {
        QFETCH(QSize, size);
        Form1 &form = f.Open();
        const QSize laidOut = Form1::LaidOutSize();
        // The window must open at the laid-out size, because the rects recorded next are the
        // reference for every later change.
        QCOMPARE(form.size(), laidOut);
        QHash<QString, QRect> before;
        const char *names[] = {"ListView1", "PushButton1", "PushButton4", "PushButton6", "PushButton7",
                               "Frame2",    "Frame1",      "PushButton2", "ProgressBar1", "PushButton3",
                               "PushButton5", "PushButton12", "Text1",     "Text2",        "Label1",
                               "Label4"};
        // Rects are recorded in form coordinates before the resize, keyed by object name.
        for (const char *name : names)
            before[QLatin1String(name)] = InWindow(name);
        form.resize(size);
        QCOMPARE(form.size(), size);
        // At each of these sizes the frame must fit without a vertical scroll bar.
        QVERIFY(!f.Child<QScrollArea>("Form1Scroll")->verticalScrollBar()->isVisible());
        // dw and dh express every expected move. The list grows by both. Every other control moves
        // down by dh. The full-width frames, the start button and the progress bar also widen by
        // dw, which adjusted(0, -dh, -dw, -dh) undoes.
        const int dw = size.width() - laidOut.width();
        const int dh = size.height() - laidOut.height();

        QCOMPARE(InWindow("ListView1"), before["ListView1"].adjusted(0, 0, dw, dh));
        // Below the list, everything keeps its distance to the bottom.
        for (const char *name : names) {
            if (qstrcmp(name, "ListView1") == 0)
                continue;
            const QRect now = InWindow(name);
            // QRect::bottom() is top + height - 1 on both sides of the comparison, so comparing
            // distances to the window's bottom is exact.
            QCOMPARE(size.height() - now.bottom(), laidOut.height() - before[QLatin1String(name)].bottom());
        }
        // Full-width controls keep both margins.
        for (const char *name : {"Frame1", "Frame2", "PushButton2", "ProgressBar1"})
            QCOMPARE(InWindow(name).adjusted(0, -dh, -dw, -dh), before[QLatin1String(name)]);
        // Buttons at the right of a text keep their distance to the right edge.
        for (const char *name : {"PushButton3", "PushButton5", "PushButton12"})
            QCOMPARE(size.width() - InWindow(name).right(), laidOut.width() - before[QLatin1String(name)].right());
        // The buttons right of a text keep their distance to the right edge, and Text1 takes the
        // whole extra width beside them.
        QCOMPARE(InWindow("Text1").width(), before["Text1"].width() + dw);
        // Pairs side by side share the new width and keep their gap.
        for (const auto &[left, right] : {std::pair{"PushButton1", "PushButton4"}, {"PushButton6", "PushButton7"},
                                          {"Label1", "Label4"}}) {
            // Each pair keeps the gap between its left control's right edge and its right
            // control's left edge. The two widths may differ by at most 1, the odd pixel of a
            // change split in two.
            const QRect l = InWindow(left), r = InWindow(right);
            QCOMPARE(r.left() - l.right(), before[QLatin1String(right)].left() - before[QLatin1String(left)].right());
            QVERIFY(qAbs(l.width() - r.width()) <= 1);
        }
        // No two controls on one parent overlap.
        const QList<QWidget *> controls = f.Child<QWidget>("Form1Frame")->findChildren<QWidget *>(
            QString(), Qt::FindDirectChildrenOnly);
        for (QWidget *a : controls)
            for (QWidget *b : controls)
                QVERIFY2(a == b || !a->geometry().intersects(b->geometry()),
                         qPrintable(a->objectName() + QLatin1String(" / ") + b->objectName()));

        // Back to the laid-out size: every control where it was.
        form.resize(laidOut);
        // Returning to the laid-out size must give back every recorded rect exactly, so no
        // rounding may build up across resizes.
        for (const char *name : names)
            QCOMPARE(InWindow(name), before[QLatin1String(name)]);
    }

    // The size the window had when it closed is where it opens next.
    void theSizeIsRemembered()
    {
        // 700 by 650 differs from the laid-out size, so the reopened size can only come from what
        // was stored.
        Form1 &form = f.Open();
        form.resize(700, 650);
        // close() must be accepted, and the fixture is expected to count exactly one exit.
        QVERIFY(form.close());
        QCOMPARE(f.exits, 1);
        // The size is stored as width "x" height text, the same form that storedSizes feeds back
        // in.
        QCOMPARE(f.Stored("WindowSize"), QStringLiteral("700x650"));
        // Destroying the form before reopening makes the second Open read the stored value instead
        // of reusing the old window.
        f.form.reset();
        QCOMPARE(f.Open().size(), QSize(700, 650));
    }

    // A stored size is outside input: what is not a size opens the laid-out
    // size, and no size makes the window larger than the screen's room or
    // smaller than its controls need.
    void storedSizes_data()
    {
        // The value is preset as raw text before the window opens. The expected outcome names a
        // kind of fallback, or else an exact size written the way SizeText writes it.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("opens"); // "laid out", "screen", "smallest" or WxH
        // A plain size that fits the screen opens exactly as stored.
        QTest::newRow("a size") << "600x620"
                                << "600x620";
        // Five-digit sides are read and then cut down to the screen's available room.
        QTest::newRow("huge") << "99999x99999"
                              << "screen";
        // Seven digits in one side make the whole value rejected rather than clamped.
        QTest::newRow("too many digits") << "9999999x600"
                                         << "laid out";
        // 1x1 is read but raised to SmallestUnscrolled, the least size at which the controls need
        // no scrolling.
        QTest::newRow("tiny") << "1x1"
                              << "smallest";
        // A zero or negative side rejects the whole value.
        QTest::newRow("zero") << "0x0"
                              << "laid out";
        QTest::newRow("negative") << "-600x620"
                                  << "laid out";
        // Text that is not a size at all falls back to the laid-out size.
        QTest::newRow("words") << "large"
                               << "laid out";
        // A trailing line end, a control character in the middle, or digits of another script each
        // reject the value as a whole; no part of it is read.
        QTest::newRow("a line end after it") << "600x620\n"
                                             << "laid out";
        QTest::newRow("control characters") << "600\x01x620"
                                            << "laid out";
        QTest::newRow("other digits") << QString::fromUtf8("\u0666\u0660\u0660x620") << "laid out";
        // A 32,000-digit width must also fall back to the laid-out size.
        QTest::newRow("32,000 characters") << QString(32000, QLatin1Char('9')) + "x600"
                                           << "laid out";
    }

    void storedSizes()
    {
        QFETCH(QString, stored);
        QFETCH(QString, opens);
        f.Preset(QStringLiteral("WindowSize"), stored);
        Form1 &form = f.Open();
        const QRect room = form.screen()->availableGeometry();
        // Whatever was stored, the window never exceeds the screen's available room.
        QVERIFY(form.width() <= room.width() && form.height() <= room.height());
        // For the "screen" rows the test only asks the window to come within 20 pixels of the
        // room's width and 60 of its height, not to match it exactly.
        if (opens == QLatin1String("laid out"))
            QCOMPARE(form.size(), Form1::LaidOutSize());
        else if (opens == QLatin1String("smallest"))
            QCOMPARE(form.size(), form.SmallestUnscrolled());
        else if (opens == QLatin1String("screen"))
            QVERIFY(form.width() > room.width() - 20 && form.height() > room.height() - 60);
        else
            QCOMPARE(WindowGeometry::SizeText(form.size()), opens);
        // A bad stored size opens quietly: the fixture records no dialog.
        QVERIFY(f.dialogs->History().isEmpty());
    }

    // Where the screen is smaller than the controls need, the frame scrolls
    // and the keyboard brings each control into view.
    void aSmallScreenScrollsTheFrame()
    {
        Form1 &form = f.Open();
        // As on a screen with room for no more.
        form.setMinimumSize(200, 150);
        // A minimum of 200 by 150 lets the window go below what its controls need, so 320 by 240
        // forces the frame to scroll both ways.
        form.resize(320, 240);
        auto *scroll = f.Child<QScrollArea>("Form1Scroll");
        // QTRY_VERIFY waits while events are processed, because the scroll bars appear only once
        // the layout has handled the resize.
        QTRY_VERIFY(scroll->verticalScrollBar()->isVisible());
        QVERIFY(scroll->horizontalScrollBar()->isVisible());
        form.activateWindow();
        f.List()->setFocus();
        QWidget *focus = f.List();
        // Thirteen Tab presses go once round the thirteen-stop chain that tabOrderIsAsLaidOut
        // expects.
        for (int i = 0; i < 13; ++i) {
            QTest::keyClick(focus, Qt::Key_Tab);
            focus = QApplication::focusWidget();
            QVERIFY(focus);
            // As much of it as the view can hold.
            const QRect view = scroll->viewport()->rect();
            // The part shown is the control's rect in viewport coordinates, cut by the viewport. A
            // control larger than the view must fill it on that axis, and a smaller one must show
            // whole.
            const QRect shown = QRect(focus->mapTo(scroll->viewport(), QPoint(0, 0)), focus->size()) & view;
            QVERIFY2(shown.width() == qMin(focus->width(), view.width())
                         && shown.height() == qMin(focus->height(), view.height()),
                     qPrintable(focus->objectName()));
        }
        // Scrolled to its end, the frame shows the progress bar.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        // With the vertical bar at its maximum and the horizontal one at 0, the progress bar's
        // full height must lie inside the viewport.
        scroll->horizontalScrollBar()->setValue(0);
        auto *bar = f.Child<QProgressBar>("ProgressBar1");
        const int barTop = bar->mapTo(scroll->viewport(), QPoint(0, 0)).y();
        QVERIFY(barTop >= 0 && barTop + bar->height() <= scroll->viewport()->height());
    }

    // ---- Palette ----

    // One palette everywhere: under a dark desktop palette the window, its
    // message boxes and the preview are dark alike, and every text reads.
    // The skin's colours follow the desktop's palette; a change of palette
    // while the window is open is followed too.
    void theDesktopsPaletteEverywhere_data()
    {
        // The rows vary whether the skin is added and whether the dark palette is set before the
        // window opens or after.
        QTest::addColumn<bool>("skin");
        QTest::addColumn<bool>("changedWhileOpen");
        QTest::newRow("skin") << true << false;
        QTest::newRow("no skin") << false << false;
        QTest::newRow("skin, palette changed while open") << true << true;
    }

    void theDesktopsPaletteEverywhere()
    {
        QFETCH(bool, skin);
        QFETCH(bool, changedWhileOpen);
        // The skin is the x/o.cjs resource the fixture adds before the window opens.
        if (skin)
            QVERIFY(f.AddResource(QStringLiteral("x/o.cjs")));
        const QPalette original = QApplication::palette();
        // The guard restores the application palette when the test leaves, even after a failed
        // check returns early, so later tests do not run dark.
        const auto restore = qScopeGuard([&] { QApplication::setPalette(original); });
        if (!changedWhileOpen)
            QApplication::setPalette(DarkPalette());
        Form1 &form = f.Open();
        // A file in the list gives the list's viewport text for CheckWindowReadable to measure.
        f.form->FileList().Add(QStringLiteral("/photos/a.jpg"));
        if (changedWhileOpen)
            QApplication::setPalette(DarkPalette());
        // A commonest colour with lightness below 80 counts as a dark window. The dark palette's
        // window grey of 53 passes this.
        QVERIFY(Ground(form.grab().toImage()).lightness() < 80);
        CheckWindowReadable();

        // A real message box over the window.
        Platform::QtDialogs dialogs(&form);
        // The starting values 0 and 255 make both checks below fail when the timer finds no
        // visible message box.
        double boxContrast = 0;
        int boxGround = 255;
        // The zero-delay timer is queued before MessageBox is called, and the checks rely on it
        // firing while the box is visible, from the event loop that runs while the call waits. The
        // lambda measures the box and then accepts it so the call can return.
        QTimer::singleShot(0, &form, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
                    // qt_msgbox_label is the object name Qt gives the text label inside a
                    // QMessageBox.
                    auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
                    boxContrast = TextContrast(label);
                    boxGround = Ground(box->grab().toImage()).lightness();
                    box->accept();
                }
        });
        dialogs.MessageBox(QStringLiteral("Folder does not exist."), Platform::Buttons::Ok, Platform::Icon::None, {});
        QVERIFY2(boxContrast >= Readable, qPrintable(QString::number(boxContrast)));
        QVERIFY(boxGround < 80);

        // The preview: its counts line and a row marked as a problem.
        PreviewRow good{1, QStringLiteral("/photos/a.jpg"), QStringLiteral("2019-06-15-14_03_22.jpg"),
                        QStringLiteral("renamed"), false};
        // The second row is marked as a problem by its last field and has no new name. Its empty
        // cell is skipped when the row is measured below.
        PreviewRow undated{2, QStringLiteral("/photos/b.jpg"), QString(), QStringLiteral("no date"), true};
        PreviewDialog preview({good, undated}, &form);
        preview.show();
        // The dialog is grabbed only after it is exposed, so the image holds its painted contents.
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        QVERIFY(Ground(preview.grab().toImage()).lightness() < 80);
        QVERIFY(TextContrast(preview.findChild<QLabel *>(QStringLiteral("PreviewCounts"))) >= Readable);
        auto *table = preview.findChild<QTreeWidget *>(QStringLiteral("PreviewTable"));
        for (int column = 0; column < table->columnCount(); ++column) {
            // Only row 1, the problem row, is measured, column by column; a cell with no text has
            // nothing to measure.
            if (table->topLevelItem(1)->text(column).isEmpty())
                continue;
            const QRect cell = table->visualItemRect(table->topLevelItem(1));
            const int x = table->header()->sectionViewportPosition(column);
            // The sampled part is the column's span within row 1's rect, with 20 pixels left out
            // at the left, 4 at the right, and one at the top and bottom.
            const QRect part(x + 20, cell.top() + 1, table->header()->sectionSize(column) - 24, cell.height() - 2);
            QVERIFY2(TextContrast(table->viewport(), part) >= Readable, qPrintable(QString::number(column)));
        }
    }

    // Under a light palette the colours are the ones the skin is written in.
    void aLightPaletteKeepsTheSkinAsWritten()
    {
        QVERIFY(f.AddResource(QStringLiteral("x/o.cjs")));
        // The file read here is the sheet AddResource placed under the program folder.
        QFile sheet(f.programFolder + QStringLiteral("/x/o.cjs"));
        QVERIFY(sheet.open(QIODevice::ReadOnly));
        f.Open();
        f.form->FileList().Add(QStringLiteral("/photos/a.jpg"));
        // The frame's style sheet must equal that file character for character, so under this
        // palette nothing in the skin is rewritten.
        QCOMPARE(f.Child<QWidget>("Form1Frame")->styleSheet(), QString::fromUtf8(sheet.readAll()));
        CheckWindowReadable();
    }

    // ---- Keyboard ----

    // Return and Enter press the push button that has the focus.
    void returnPressesTheFocusedButton_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        // Each row names a button and the key that presses it, with Return and Enter both covered.
        QTest::newRow("Start Renaming, Return") << "PushButton2" << int(Qt::Key_Return);
        QTest::newRow("Start Renaming, Enter") << "PushButton2" << int(Qt::Key_Enter);
        QTest::newRow("?, Return") << "PushButton5" << int(Qt::Key_Return);
        QTest::newRow("Reset, Enter") << "PushButton3" << int(Qt::Key_Enter);
    }

    void returnPressesTheFocusedButton()
    {
        QFETCH(QString, button);
        QFETCH(int, key);
        f.Open();
        // Text2 is set to "x" first, so Reset's restoring of the standard format shows as a
        // change.
        f.Text("Text2")->setText(QStringLiteral("x"));
        QPushButton *pushed = f.Button(qPrintable(button));
        pushed->setFocus();
        // Enter is sent with the keypad modifier, as the keypad's Enter key is.
        const Qt::KeyboardModifiers modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
        QTest::keyClick(pushed, Qt::Key(key), modifiers);
        // Each button is judged by what it leaves behind. Start Renaming with an empty list
        // reports that no files were added, "?" shows a message starting "Custom format", and
        // Reset rewrites Text2.
        if (button == QLatin1String("PushButton2"))
            QCOMPARE(f.dialogs->MessageTexts(), QStringList{"No files added."});
        else if (button == QLatin1String("PushButton5"))
            QVERIFY(f.dialogs->MessageTexts().value(0).startsWith(QLatin1String("Custom format")));
        else
            QCOMPARE(f.Text("Text2")->text(), QStringLiteral("(YYYY)-(MM)-(DD)-(HH)_(NN)_(SS)"));
        // Return with Ctrl is not a press.
        f.dialogs->ClearHistory();
        // The dialog history and Text2 are cleared again, so the Ctrl+Return check starts from a
        // clean record.
        f.Text("Text2")->setText(QStringLiteral("x"));
        QTest::keyClick(pushed, Qt::Key_Return, Qt::ControlModifier);
        // Ctrl+Return must leave no message and keep Text2 as "x".
        QCOMPARE(f.dialogs->MessageTexts(), QStringList());
        QCOMPARE(f.Text("Text2")->text(), QStringLiteral("x"));
    }

    // Every button and option has its own Alt+letter; the captions read as
    // they always did.
    void everyButtonHasItsOwnMnemonic()
    {
        f.Open();
        // The comparison with these captions is positional, so it also fixes the order in which
        // findChildren yields the buttons.
        const QStringList captions{"Add JPG File(s)",
                                   "Add All JPG File(s) In Folder",
                                   "Clear List",
                                   "Load Sample/Example Files",
                                   "Use Standard Format YYYY-MM-DD-HH_NN_SS",
                                   "Use Custom Format",
                                   "Reset",
                                   "?",
                                   "Save results to this folder:",
                                   "...",
                                   "Save results in folder of original file (Rename original files)",
                                   "Start Renaming"};
        QStringList shown;
        QSet<QKeySequence> keys;
        const QList<QAbstractButton *> buttons = f.form->findChildren<QAbstractButton *>();
        for (QAbstractButton *button : buttons) {
            // QKeySequence::mnemonic gives Alt plus the character after an '&'; an empty sequence
            // means the caption has none.
            const QKeySequence key = QKeySequence::mnemonic(button->text());
            QVERIFY2(!key.isEmpty(), qPrintable(button->objectName()));
            keys.insert(key);
            // The caption is compared with every '&' removed, as it reads on screen.
            shown << QString(button->text()).remove(QLatin1Char('&'));
        }
        // The set collapses duplicates, so equal sizes show that no two buttons share a key.
        QCOMPARE(keys.size(), buttons.size());
        QCOMPARE(shown, captions);
    }

    void altLetterPresses_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        // Each row pairs a control with the key pressed together with Alt. Punctuation serves the
        // buttons captioned "?" and "...".
        const struct {
            const char *control;
            int key;
        } rows[] = {{"PushButton1", Qt::Key_A},  {"PushButton4", Qt::Key_I},  {"PushButton6", Qt::Key_C},
                    {"PushButton7", Qt::Key_L},  {"Option3", Qt::Key_T},      {"Option4", Qt::Key_U},
                    {"PushButton3", Qt::Key_R},  {"PushButton5", Qt::Key_Question}, {"Option1", Qt::Key_F},
                    {"PushButton12", Qt::Key_Period}, {"Option2", Qt::Key_O}, {"PushButton2", Qt::Key_S}};
        for (const auto &row : rows)
            QTest::newRow(row.control) << row.control << row.key;
    }

    void altLetterPresses()
    {
        QFETCH(QString, control);
        QFETCH(int, key);
        Form1 &form = f.Open();
        form.activateWindow();
        // Focus is put on the list, so the Alt key must reach the button through its mnemonic
        // rather than through the focus.
        f.List()->setFocus();
        auto *button = f.Child<QAbstractButton>(qPrintable(control));
        int clicks = 0;
        // The counter sees the clicked signal itself, not any effect of the click.
        connect(button, &QAbstractButton::clicked, this, [&] { ++clicks; });
        // The key event is sent to the list, not to the button.
        QTest::keyClick(f.List(), Qt::Key(key), Qt::AltModifier);
        // QTRY_COMPARE polls while processing events, which allows for a click that arrives after
        // the key event returns.
        QTRY_COMPARE(clicks, 1);
        if (control.startsWith(QLatin1String("Option")))
            QVERIFY(qobject_cast<QRadioButton *>(button)->isChecked());
        if (control == QLatin1String("Option2"))
            QCOMPARE(f.Stored("Option2"), QStringLiteral("True"));
        if (control == QLatin1String("PushButton2"))
            QCOMPARE(f.dialogs->MessageTexts(), QStringList{"No files added."});
    }

    // The underlined letters show while Alt is held, and only then.
    void mnemonicsShowWhileAltIsHeld()
    {
        Form1 &form = f.Open();
        form.activateWindow();
        f.List()->setFocus();
        QPushButton *start = f.Button("PushButton2");
        // The at-rest image is taken before any Alt press.
        const QImage atRest = start->grab().toImage();
        // Alt alone, with no letter, must change how the start button paints.
        QTest::keyPress(f.List(), Qt::Key_Alt, Qt::AltModifier);
        QVERIFY(start->grab().toImage() != atRest);
        QTest::keyRelease(f.List(), Qt::Key_Alt);
        // After the release the button must paint exactly as it did at rest, pixel for pixel.
        QCOMPARE(start->grab().toImage(), atRest);
    }

    // The list shows the item the keyboard moves to.
    void theListFollowsTheKeyboard_data()
    {
        QTest::addColumn<int>("current"); // the current item before, 1-based; the list is scrolled to its top
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<int>("expected");
        // Ctrl+End and End from the first item must both reach the last of the 200.
        QTest::newRow("Ctrl+End") << 1 << QKeySequence(QStringLiteral("Ctrl+End")) << 200;
        QTest::newRow("End") << 1 << QKeySequence(QStringLiteral("End")) << 200;
        QTest::newRow("Up, from below the view") << 120 << QKeySequence(QStringLiteral("Up")) << 119;
        QTest::newRow("Down, from below the view") << 120 << QKeySequence(QStringLiteral("Down")) << 121;
        // -1 accepts any item past the first after two Page Downs, because how far a page moves
        // depends on the view's height.
        QTest::newRow("Page Down twice") << 1 << QKeySequence(QStringLiteral("PgDown, PgDown")) << -1;
        // Down at the last item stays on 200.
        QTest::newRow("Down at the last item") << 200 << QKeySequence(QStringLiteral("Down")) << 200;
    }

    void theListFollowsTheKeyboard()
    {
        QFETCH(int, current);
        QFETCH(QKeySequence, keys);
        QFETCH(int, expected);
        Form1 &form = f.Open();
        // 200 files are more than the view shows, so items 120 and 200 lie out of view when the
        // list is at its top.
        for (int i = 1; i <= 200; ++i)
            form.FileList().Add(QStringLiteral("/photos/%1.jpg").arg(i));
        // Select takes the 1-based index from the data column.
        form.FileList().Select(current);
        // Scrolling to the top after selecting leaves the current item out of view in the rows
        // that start at 120 or 200, so the key has to bring the list back to it.
        f.List()->verticalScrollBar()->setValue(0);
        form.activateWindow();
        f.List()->setFocus();
        // A QKeySequence holds up to four key combinations, and each is sent in turn with its own
        // modifiers.
        for (int k = 0; k < keys.count(); ++k)
            QTest::keyClick(f.List(), keys[k].key(), keys[k].keyboardModifiers());
        const int now = form.FileList().SelectedIndex();
        if (expected > 0)
            QCOMPARE(now, expected);
        else
            QVERIFY(now > 1);
        // SelectedIndex is 1-based and topLevelItem is 0-based, hence now - 1. The item's whole
        // rect must lie within the viewport.
        const QRect item = f.List()->visualItemRect(f.List()->topLevelItem(now - 1));
        QVERIFY(f.List()->viewport()->rect().contains(item));
    }

    // ---- The output folder ----

    // Offered before one is chosen: the desktop folder, else the pictures
    // folder, else home.
    void theDefaultOutputFolder_data()
    {
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<bool>("pictures");
        QTest::addColumn<QString>("expected");
        QTest::newRow("both") << true << true << "{home}/Desktop/";
        QTest::newRow("pictures only") << false << true << "{home}/Pictures/";
        QTest::newRow("neither") << false << false << "{home}/";
    }

    void theDefaultOutputFolder()
    {
        QFETCH(bool, desktop);
        QFETCH(bool, pictures);
        QFETCH(QString, expected);
        // The fixture's home is expected to start with a Desktop folder, since only rows without
        // one remove it. Pictures is created only where a row wants it.
        if (!desktop)
            QVERIFY(QDir(f.homeFolder + QStringLiteral("/Desktop")).removeRecursively());
        if (pictures)
            QVERIFY(QDir().mkpath(f.homeFolder + QStringLiteral("/Pictures")));
        f.Open();
        // The default is shown in Text1 and stored at once, and in every row it ends in '/'.
        QCOMPARE(f.Text("Text1")->text(), Expanded(expected, f));
        QCOMPARE(f.Stored("Text1"), Expanded(expected, f));
    }

    void expandHome_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("expected");
        // A lone "~" becomes the home folder itself.
        QTest::newRow("~") << "~"
                           << "/home/u"
                           << "/home/u";
        // "~/" keeps its trailing slash after the home folder.
        QTest::newRow("~/") << "~/"
                            << "/home/u"
                            << "/home/u/";
        // A home with a trailing '/' is not doubled: "/home/u/" with "~/a/b" gives "/home/u/a/b",
        // and a home of "/" gives "/a".
        QTest::newRow("~/a/b") << "~/a/b"
                               << "/home/u/"
                               << "/home/u/a/b";
        QTest::newRow("home is the root") << "~/a"
                                          << "/"
                                          << "/a";
        // ".." is kept as typed, not resolved.
        QTest::newRow("~/..") << "~/../x"
                              << "/home/u"
                              << "/home/u/../x";
        // Only "~" alone or followed by "/" at the very start is replaced, so "~user", "~~", a
        // tilde further in, and one after a space all stay as typed.
        QTest::newRow("another user") << "~user/a"
                                      << "/home/u"
                                      << "~user/a";
        QTest::newRow("~~") << "~~/a"
                            << "/home/u"
                            << "~~/a";
        QTest::newRow("a ~ further in") << "/a/~/b"
                                        << "/home/u"
                                        << "/a/~/b";
        QTest::newRow("a space first") << " ~/a"
                                       << "/home/u"
                                       << " ~/a";
        // Control characters and bytes that may not decode pass through unchanged after the home
        // prefix.
        QTest::newRow("control characters") << "~/a\nb\x01"
                                            << "/home/u"
                                            << "/home/u/a\nb\x01";
        QTest::newRow("undecodable bytes") << "~/" + QFile::decodeName("\xff\xfe")
                                           << "/home/u"
                                           << "/home/u/" + QFile::decodeName("\xff\xfe");
        // With an empty home the text stays as typed, and empty text stays empty.
        QTest::newRow("no home known") << "~/a"
                                       << ""
                                       << "~/a";
        QTest::newRow("empty") << ""
                               << "/home/u"
                               << "";
    }

    void expandHome()
    {
        QFETCH(QString, typed);
        QFETCH(QString, home);
        QFETCH(QString, expected);
        // ExpandHome depends only on its two strings and is tested without a window.
        QCOMPARE(OutputFolder::ExpandHome(typed, home), expected);
    }

    // "Start Renaming" into a folder that is not there: the question names
    // it, Yes creates it and the run goes on, No leaves everything as it
    // was. `~` is the home folder. Typed folders may hold anything.
    void aMissingOutputFolder_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("yes");
        // A message ending in "..." is compared only by the text before those dots, for names too
        // long to write out.
        QTest::addColumn<QStringList>("messages"); // each as shown; "..." at the end: a start
        QTest::addColumn<QString>("copiedInto");   // "": nothing copied
        // The question's two sentences are separated by "\r\n\r\n".
        const QString ask = QStringLiteral("The folder \"%1\" does not exist.\r\n\r\nCreate it and go on?");
        // With Yes, the folder is created and the run's "Done...." follows. With No, only the
        // question appears and nothing is copied.
        QTest::newRow("Yes") << "{dir}/out/new" << true << QStringList{ask.arg("{dir}/out/new"), "Done...."}
                             << "{dir}/out/new";
        QTest::newRow("No") << "{dir}/out/new" << false << QStringList{ask.arg("{dir}/out/new")} << "";
        QTest::newRow("in the home folder") << "~/photos out" << true
                                            << QStringList{ask.arg("{home}/photos out"), "Done...."}
                                            << "{home}/photos out";
        // The home folder exists, so no question is asked, and only the run's message appears.
        QTest::newRow("the home folder itself") << "~" << true << QStringList{"Done...."} << "{home}";
        // The question shows the path as expanded, with ".." kept, while the photo lands in
        // {home}/b, where that path resolves.
        QTest::newRow("through ..") << "~/a/../b" << true << QStringList{ask.arg("{home}/a/../b"), "Done...."}
                                    << "{home}/b";
        // In the question, a tab and a line end in the name are shown as \t and \n, while the
        // folder created holds the real characters.
        QTest::newRow("control characters")
            << "{dir}/tab\there\nline" << true << QStringList{ask.arg("{dir}/tab\\there\\nline"), "Done...."}
            << "{dir}/tab\there\nline";
        const QString undecodable = QFile::decodeName("\xff\xfe");
        QTest::newRow("undecodable bytes") << "{dir}/" + undecodable << true
                                           << QStringList{ask.arg("{dir}/" + undecodable), "Done...."}
                                           << "{dir}/" + undecodable;
        // A file stands where a parent folder should be. The question is asked, the creation then
        // fails with a message naming the blocking file, and nothing is copied.
        QTest::newRow("a file in the way") << "{dir}/a file/sub" << true
                                           << QStringList{ask.arg("{dir}/a file/sub"),
                                                          "The folder \"{dir}/a file/sub\" could not be created: "
                                                          "\"{dir}/a file\" is not a folder. Please select another "
                                                          "folder."}
                                           << "";
        // When the typed path is itself a file, no question is asked, only the message that it is
        // not a folder.
        QTest::newRow("a file of that name")
            << "{dir}/a file" << true
            << QStringList{"\"{dir}/a file\" is not a folder. Please select another folder."} << "";
        // The longest text the box takes.
        QTest::newRow("32,000 characters") << "{dir}/" + QString(32000, QLatin1Char('x')) << true
                                            << QStringList{"The folder \"{dir}/xxx...", "The folder \"{dir}/xxx..."}
                                            << "";
    }

    void aMissingOutputFolder()
    {
        QFETCH(QString, typed);
        QFETCH(bool, yes);
        QFETCH(QStringList, messages);
        QFETCH(QString, copiedInto);
        // Setup puts a dated photo, a plain file named "a file", and an empty "out" folder under
        // the fixture's temporary folder. The 32,000-character row expects two messages that both
        // start with "The folder" and the path.
        const QString photos = f.dir->filePath(QStringLiteral("photos"));
        QVERIFY(QDir().mkpath(photos));
        QVERIFY(TestSupport::MakeDatedPhoto(photos + QStringLiteral("/a.jpg"), "2019:06:15 14:03:22"));
        QFile file(f.dir->filePath(QStringLiteral("a file")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(QDir().mkpath(f.dir->filePath(QStringLiteral("out"))));
        // The home folder is listed before the window opens, so anything the run adds there shows
        // in the later comparison.
        const QStringList homeBefore = TestSupport::Entries(f.homeFolder);
        f.Open();
        f.Text("Text1")->setText(Expanded(typed, f));
        f.form->FileList().Add(photos + QStringLiteral("/a.jpg"));
        // The queued answer goes to the first question the run asks. Rows that ask none leave it
        // unused.
        f.dialogs->QueueAnswer(yes ? Platform::Answer::Yes : Platform::Answer::No);
        // The checks follow the click directly, so the whole run and its messages are expected to
        // finish within the click.
        QTest::mouseClick(f.Button("PushButton2"), Qt::LeftButton);

        const QStringList shown = f.dialogs->MessageTexts();
        // The count must match exactly, so no extra message may appear.
        QCOMPARE(shown.size(), messages.size());
        for (qsizetype i = 0; i < messages.size(); ++i) {
            const QString expected = Expanded(messages[i], f);
            // Each shown text must also stay under 1000 characters, even for the 32,000-character
            // name.
            if (expected.endsWith(QLatin1String("...")))
                QVERIFY2(shown[i].startsWith(expected.chopped(3)), qPrintable(shown[i].left(300)));
            else
                QCOMPARE(shown[i], expected);
            // A name too long to read is shortened.
            QVERIFY(shown[i].size() < 1000);
        }
        // When nothing is copied, "out" stays empty, the home listing is unchanged, and the typed
        // folder was not created.
        if (copiedInto.isEmpty()) {
            QCOMPARE(TestSupport::Entries(f.dir->filePath(QStringLiteral("out"))), QStringList());
            QCOMPARE(TestSupport::Entries(f.homeFolder), homeBefore);
            // The "a file" rows are let through because their path, or its parent, is the existing
            // file. After the failure the focus must come back to Text1, which QTRY waits for
            // since it may move only after the message returns.
            QVERIFY(!QFileInfo::exists(Expanded(typed, f)) || typed.endsWith(QLatin1String("a file")));
            // The user is taken to the folder's text to choose another.
            QTRY_VERIFY(f.Text("Text1")->hasFocus());
        } else {
            // The photo's date 2019:06:15 14:03:22 gives the name 2019-06-15-14_03_22.jpg in the
            // standard format. Text1 must then still hold the text as typed, with any "~" left
            // unexpanded.
            QVERIFY(TestSupport::Entries(Expanded(copiedInto, f)).contains(QStringLiteral("2019-06-15-14_03_22.jpg")));
        }
        // The text stays as typed.
        QCOMPARE(f.Text("Text1")->text(), Expanded(typed, f));
    }

    // The preview asks the same, and with Yes opens on the new folder.
    void thePreviewAsksForTheFolderToo()
    {
        const QString photo = f.dir->filePath(QStringLiteral("a.jpg"));
        QVERIFY(TestSupport::MakeDatedPhoto(photo, "2019:06:15 14:03:22"));
        f.Open();
        f.Text("Text1")->setText(QStringLiteral("~/new"));
        f.form->FileList().Add(photo);
        f.dialogs->QueueAnswer(Platform::Answer::Yes);
        // F5 pressed on the list starts the preview, which runs the same folder check first.
        QTest::keyClick(f.List(), Qt::Key_F5);
        // The question names the expanded folder, the home folder plus "/new".
        QCOMPARE(f.dialogs->MessageTexts().value(0),
                 "The folder \"" + f.homeFolder + "/new\" does not exist.\r\n\r\nCreate it and go on?");
        // Yes creates the folder before the preview opens.
        QVERIFY(QFileInfo(f.homeFolder + QStringLiteral("/new")).isDir());
        auto *preview = f.form->findChild<PreviewDialog *>();
        QVERIFY(preview);
        // The preview's first row reports "copied" while the new folder stays empty, so the
        // preview only reports and copies nothing.
        QCOMPARE(preview->Rows().value(0).outcome, QStringLiteral("copied"));
        QCOMPARE(TestSupport::Entries(f.homeFolder + QStringLiteral("/new")), QStringList());
        // The preview is closed so it does not stay open after the test.
        preview->close();
    }
};

// QTEST_MAIN creates the application object the widgets need and runs each private slot as a test,
// feeding it the rows of its _data slot.
QTEST_MAIN(TestForm1Window)
#include "tst_form1_window.moc"
