// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/Form1.h"

#include "app/preview/PreviewDialog.h"
#include "app/samples/SampleFiles.h"
#include "app/window/ListContextMenu.h"
#include "app/window/Mnemonics.h"
#include "app/window/OutputFolder.h"
#include "app/window/RunDriver.h"
#include "app/window/StopQuestion.h"
#include "filelist/AddFiles.h"
#include "platform/ErrorTrap.h"
#include "platform/Events.h"
#include "platform/FileRoutines.h"
#include "platform/RuntimeError.h"
#include "platform/TempFolder.h"
#include "platform/Theme.h"
#include "rename/dates/DateReader.h"
#include "rename/dates/ExifToolSession.h"
#include "rename/journal/Journal.h"
#include "scan/AddFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTime>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtEndian>
#include <QtMath>

#include <cmath>

namespace {

using Platform::Buttons;

const QString DefaultFormat = QStringLiteral("(YYYY)-(MM)-(DD)-(HH)_(NN)_(SS)");
const QString FolderTitle = QStringLiteral("Please select folder:");

using namespace WindowGeometry;

// 8040 x 8805 twips.
constexpr QSize LaidOut(536, 587);
// The list at its smallest: its header and a row.
constexpr int SmallestListHeight = 40;
// Room a window manager's frame takes around the window, in the screen's
// own pixels: the title bar above, a border on the other sides.
const QMargins FrameAllowance(4, 40, 4, 4);

// The window is laid out in twips, 15 to a pixel.
QRect Twips(int left, int top, int width, int height)
{
    return QRect(qRound(left / 15.0), qRound(top / 15.0), qRound(width / 15.0), qRound(height / 15.0));
}

QFont ArialBold(double points)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    font.setBold(true);
    return font;
}

QString TrueFalse(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

void SetBackground(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// A pointer from a cursor (.cur) or icon file. A cursor file names its hot
// spot in its first directory entry; an icon's is its centre.
std::optional<QCursor> PointerFromData(const QByteArray &data)
{
    QPixmap pixmap;
    if (!pixmap.loadFromData(data) && !pixmap.loadFromData(data, "CUR"))
        return std::nullopt;
    int x = -1;
    int y = -1;
    const auto *header = reinterpret_cast<const uchar *>(data.constData());
    if (data.size() >= 22 && qFromLittleEndian<quint16>(header + 2) == 2) {
        x = qFromLittleEndian<quint16>(header + 10);
        y = qFromLittleEndian<quint16>(header + 12);
        if (x >= pixmap.width() || y >= pixmap.height())
            x = y = -1;
    }
    return QCursor(pixmap, x, y);
}

// The drag pointer: without a usable file the list shows the toolkit's own.
std::optional<QCursor> LoadPointer(const QString &path)
{
    QFile file(path);
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return PointerFromData(file.readAll());
}

// The hand pointer: a file that is there but cannot be read as a pointer is
// an error, as loading any picture that is not one.
QCursor LoadHandPointer(const QString &path)
{
    if (QFileInfo(path).isDir())
        throw Platform::RuntimeError(Platform::ErrPathFileAccess, QStringLiteral("Path/File access error"));
    const std::optional<QCursor> pointer = PointerFromData(Main::ReadBinaryFile(path));
    if (!pointer)
        throw Platform::RuntimeError(481, QStringLiteral("Invalid picture"));
    return *pointer;
}

// The list view. Its own scrolling while an item is dragged is off (the
// drag reordering scrolls by itself), which would also keep it from
// following the keyboard: a key that moves the current item shows it.
class FileListView : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        QTreeWidget::keyPressEvent(event);
        if (QTreeWidgetItem *item = currentItem())
            scrollToItem(item);
    }
};

// Calls back when the application's palette changes: the application is
// told, while a window is not.
class PaletteWatch : public QObject {
public:
    PaletteWatch(QObject *owner, std::function<void()> changed) : QObject(owner), m_changed(std::move(changed))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
            m_changed();
        return false;
    }

private:
    std::function<void()> m_changed;
};

// Disables controls for as long as it lives, then gives each back the state
// of its own it had (however the work in between ends).
class ControlsLocked {
public:
    explicit ControlsLocked(const QList<QWidget *> &controls)
    {
        for (QWidget *control : controls) {
            m_controls.append({control, !control->testAttribute(Qt::WA_ForceDisabled)});
            control->setEnabled(false);
        }
    }
    ~ControlsLocked()
    {
        for (const auto &[control, enabled] : std::as_const(m_controls))
            if (control)
                control->setEnabled(enabled);
    }
    ControlsLocked(const ControlsLocked &) = delete;
    ControlsLocked &operator=(const ControlsLocked &) = delete;

private:
    QList<QPair<QPointer<QWidget>, bool>> m_controls;
};

// After a run, each item whose file was renamed shows the file's new path,
// so that the list names the files as they are now (a second run then finds
// them). Copies leave their originals where they were. The outcomes are in
// list order; an item whose text is not the outcome's source is looked up.
void ShowNewPaths(ListViewFileList &list, const QList<Rename::Step> &outcomes)
{
    for (qsizetype k = 0; k < outcomes.size(); ++k) {
        const Rename::Step &outcome = outcomes[k];
        if (outcome.kind != Rename::Step::Renamed || outcome.target.isEmpty())
            continue;
        int index = static_cast<int>(k) + 1;
        if (list.ItemText(index) != outcome.source) {
            index = 0;
            for (int i = 1; i <= list.Count() && index == 0; ++i)
                if (list.ItemText(i) == outcome.source)
                    index = i;
        }
        if (index > 0)
            list.SetItemText(index, outcome.target);
    }
}

} // namespace

// The progress bar with a caption: QProgressBar shows whatever text() gives,
// so a file name is shown as it is (no "%p" substitution).
class Form1::CaptionBar : public QProgressBar, public Platform::ProgressBar {
public:
    explicit CaptionBar(QWidget *parent) : QProgressBar(parent)
    {
        setRange(0, 100);
        setValue(0);
        setTextVisible(true);
        setAlignment(Qt::AlignCenter);
    }

    QString text() const override { return m_caption; }

    double Value() const override { return m_value; }
    void SetValue(double value) override
    {
        m_value = value;
        setValue(qBound(0, static_cast<int>(std::lround(value)), 100));
    }
    QString Text() const override { return m_caption; }
    void SetText(const QString &text) override
    {
        m_caption = text;
        update();
    }

private:
    double m_value = 0;
    QString m_caption = QStringLiteral("Progress Bar");
};

Form1Services Form1Services::Desktop(Platform::Dialogs &dialogs, Platform::SettingsStore &settings,
                                     std::function<void()> exitProgram)
{
    Form1Services services;
    services.dialogs = &dialogs;
    services.settings = &settings;
    services.programFolder = QCoreApplication::applicationDirPath();
    services.random = [] {
        QRandomGenerator generator(static_cast<quint32>(QTime::currentTime().msecsSinceStartOfDay() / 1000));
        return generator.generateDouble();
    };
    services.cursorPosition = [] { return QCursor::pos(); };
    services.open = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    services.exitProgram = std::move(exitProgram);
    services.journalFolder = Rename::DefaultJournalFolder();
    services.userSampleFolder = SampleFiles::UserSampleFolder();
    return services;
}

Form1::Form1(Form1Services services, QWidget *parent)
    : QWidget(parent),
      m_services(std::move(services)),
      m_settings(*m_services.settings),
      m_listView1(new FileListView(this)),
      m_list(*m_listView1),
      m_run(m_services.timing),
      m_runDialogs(*m_services.dialogs, m_services.journalFolder)
{
    BuildLayout();
    Connect();
    ConnectContextMenu();
    Form_Load();
    SizeToScreen();
}

Form1::~Form1()
{
    // The list view outlives this part of the window while its children are
    // destroyed; its model must not call back into a half-destroyed Form1.
    disconnect(m_listView1->model(), nullptr, this, nullptr);
}

QSize Form1::LaidOutSize() { return LaidOut; }

QSize Form1::SmallestUnscrolled() const
{
    return QSize(LaidOut.width(), LaidOut.height() - qRound(2535 / 15.0) + SmallestListHeight);
}

void Form1::Place(QWidget *control, QWidget *parent, QRect laidOut, Anchor anchor)
{
    control->setGeometry(laidOut);
    const QSize parentSize = parent == m_frame ? LaidOut : parent->geometry().size();
    m_placed.append({control, laidOut, parentSize, anchor});
}

void Form1::PlaceChildrenOf(QObject *parent)
{
    for (const Placed &placed : std::as_const(m_placed))
        if (placed.control->parent() == parent)
            placed.control->setGeometry(AnchoredRect(placed.laidOut, placed.laidOutParent,
                                                     static_cast<QWidget *>(parent)->size(), placed.anchor));
}

void Form1::BuildLayout()
{
    setObjectName(QStringLiteral("Form1"));
    setFont(ArialBold(9));
    setMouseTracking(true);

    // The controls keep the places they are laid out at; a larger window
    // gives the list the room, and the rest keeps its place to the edges.
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("Form1Scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidgetResizable(true);
    m_frame = new QWidget;
    m_frame->setObjectName(QStringLiteral("Form1Frame"));
    m_frame->setMouseTracking(true);
    m_frame->setMinimumSize(SmallestUnscrolled());
    m_frame->resize(LaidOut);
    m_frame->installEventFilter(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    m_listView1->setParent(m_frame);
    m_mnemonics = new MnemonicCues(this);

    // Each caption's "&" marks the letter that Alt presses it with.
    auto button = [this](QPushButton *&member, const char *name, const QString &caption, QWidget *parent, QRect rect,
                         Anchor anchor) {
        member = new QPushButton(caption, parent);
        member->setObjectName(QLatin1String(name));
        Place(member, parent, rect, anchor);
        member->setFont(ArialBold(11.25));
        member->setMouseTracking(true);
        member->installEventFilter(this);
        m_mnemonics->Add(member);
    };
    auto frame = [this](QGroupBox *&member, const char *name, const QString &caption, QWidget *parent, QRect rect,
                        Anchor anchor) {
        member = new QGroupBox(caption, parent);
        member->setObjectName(QLatin1String(name));
        Place(member, parent, rect, anchor);
        member->setMouseTracking(true);
        member->installEventFilter(this);
    };
    auto option = [this](QRadioButton *&member, const char *name, const QString &caption, QWidget *parent,
                         QRect rect) {
        member = new QRadioButton(caption, parent);
        member->setObjectName(QLatin1String(name));
        Place(member, parent, rect, TopLeft);
        m_mnemonics->Add(member);
    };
    auto textBox = [this](QLineEdit *&member, const char *name, QWidget *parent, QRect rect) {
        member = new QLineEdit(parent);
        member->setObjectName(QLatin1String(name));
        Place(member, parent, rect, TopWide);
    };

    m_listView1->setObjectName(QStringLiteral("ListView1"));
    Place(m_listView1, m_frame, Twips(120, 120, 7800, 2535), Everywhere);
    m_listView1->setRootIsDecorated(false);
    m_listView1->setSortingEnabled(false);
    m_listView1->setUniformRowHeights(true);
    m_listView1->setSelectionMode(QAbstractItemView::SingleSelection);
    m_listView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_listView1->setDragEnabled(false); // reordering never drags a path out of the list
    m_listView1->setAutoScroll(false);  // the move step scrolls by itself
    m_listView1->setToolTip(QStringLiteral("Drag and drop files here. Double-click item to remove it. Move | line "
                                           "to right and out of window to reveal full names."));
    m_listView1->setMouseTracking(true);
    m_listView1->viewport()->setMouseTracking(true);
    m_listView1->viewport()->setAcceptDrops(true);
    m_listView1->header()->setStretchLastSection(false);
    // The column header is part of the list: a drop on it is a drop on the list.
    m_listView1->header()->setAcceptDrops(true);
    m_listView1->header()->installEventFilter(this);
    m_listView1->installEventFilter(this);
    m_listView1->viewport()->installEventFilter(this);

    button(m_pushButton1, "PushButton1", QStringLiteral("&Add JPG File(s)"), m_frame, Twips(120, 2750, 3840, 405),
           BottomLeftHalf);
    button(m_pushButton4, "PushButton4", QStringLiteral("Add All JPG File(s) &In Folder"), m_frame,
           Twips(4080, 2750, 3840, 405), BottomRightHalf);
    button(m_pushButton6, "PushButton6", QStringLiteral("&Clear List"), m_frame, Twips(120, 3260, 3840, 405),
           BottomLeftHalf);
    button(m_pushButton7, "PushButton7", QStringLiteral("&Load Sample/Example Files"), m_frame,
           Twips(4080, 3260, 3840, 405), BottomRightHalf);

    frame(m_frame2, "Frame2", QStringLiteral("Word Wrap Option"), m_frame, Twips(120, 3705, 7800, 2100), BottomWide);
    option(m_option3, "Option3", QStringLiteral("Use S&tandard Format YYYY-MM-DD-HH_NN_SS"), m_frame2,
           Twips(240, 300, 4560, 255));
    option(m_option4, "Option4", QStringLiteral("&Use Custom Format"), m_frame2, Twips(240, 660, 2040, 255));
    textBox(m_text2, "Text2", m_frame2, Twips(2280, 600, 3495, 345));
    button(m_pushButton3, "PushButton3", QStringLiteral("&Reset"), m_frame2, Twips(5880, 600, 1080, 345), TopRight);
    button(m_pushButton5, "PushButton5", QStringLiteral("&?"), m_frame2, Twips(7080, 600, 480, 345), TopRight);
    const char *legend[6] = {"(YYYY) is for the year", "(MM) is for the month",
                             "(DD) is for the day",    "(HH) is for the hour (24 hour format)",
                             "(NN) is for minutes",    "(SS) is for seconds"};
    for (int i = 0; i < 6; ++i) {
        m_labels[i] = new QLabel(QString::fromLatin1(legend[i]), m_frame2);
        m_labels[i]->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        Place(m_labels[i], m_frame2, Twips(i < 3 ? 240 : 3960, 1035 + 315 * (i % 3), 3615, 255),
              i < 3 ? TopLeftHalf : TopRightHalf);
    }

    frame(m_frame1, "Frame1", QStringLiteral("Save Option"), m_frame, Twips(120, 5850, 7800, 1815), BottomWide);
    option(m_option1, "Option1", QStringLiteral("Save results to this &folder:"), m_frame1,
           Twips(240, 300, 2535, 225));
    frame(m_frame3, "Frame3", QString(), m_frame1, Twips(480, 510, 6840, 810), TopWide);
    textBox(m_text1, "Text1", m_frame3, Twips(240, 300, 5535, 345));
    m_text1->installEventFilter(this);
    button(m_pushButton12, "PushButton12", QStringLiteral("&..."), m_frame3, Twips(5880, 300, 720, 345), TopRight);
    option(m_option2, "Option2",
           QStringLiteral("Save results in folder of &original file (Rename original files)"), m_frame1,
           Twips(240, 1410, 5415, 225));

    button(m_pushButton2, "PushButton2", QStringLiteral("&Start Renaming"), m_frame, Twips(120, 7780, 7800, 405),
           BottomWide);
    m_progressBar1 = new CaptionBar(m_frame);
    m_progressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    Place(m_progressBar1, m_frame, Twips(120, 8300, 7800, 405), BottomWide);

    m_scroll->setWidget(m_frame);
    resize(LaidOut);

    // As laid out: "Save results to this folder:" selected, the others not.
    m_option1->setChecked(true);
}

void Form1::SizeToScreen()
{
    const QSize stored = ParseSize(m_settings.Read(Platform::SettingKey::WindowSize, QString())).value_or(LaidOut);
    const QScreen *shown = screen();
    if (!shown) {
        resize(stored.expandedTo(SmallestUnscrolled()));
        return;
    }
    const double ratio = shown->devicePixelRatio() > 0 ? shown->devicePixelRatio() : 1.0;
    const QRect available = shown->availableGeometry();
    const QMargins frame(qCeil(FrameAllowance.left() / ratio), qCeil(FrameAllowance.top() / ratio),
                         qCeil(FrameAllowance.right() / ratio), qCeil(FrameAllowance.bottom() / ratio));
    const QRect room = available.marginsRemoved(frame);
    // Never larger than the screen's room: the frame scrolls where even the
    // smallest layout does not fit.
    setMinimumSize(FitSize(SmallestUnscrolled(), QSize(), room.size()));
    resize(FitSize(stored, minimumSize(), room.size()));
    // Centred in the room, so that a window manager that would place a
    // large window partly off the screen leaves it where it fits.
    // The frame's top left is the window's place.
    move(available.topLeft() + QPoint((room.width() - width()) / 2, (room.height() - height()) / 2));
}

void Form1::SaveSize()
{
    const QSize size = isMaximized() || isFullScreen() ? normalGeometry().size() : this->size();
    if (size.isValid() && !size.isEmpty())
        m_settings.Write(Platform::SettingKey::WindowSize, SizeText(size));
}

void Form1::Connect()
{
    connect(m_pushButton1, &QPushButton::clicked, this, &Form1::PushButton1_Click);
    connect(m_pushButton2, &QPushButton::clicked, this, &Form1::PushButton2_Click);
    connect(m_pushButton3, &QPushButton::clicked, this, &Form1::PushButton3_Click);
    connect(m_pushButton4, &QPushButton::clicked, this, &Form1::PushButton4_Click);
    connect(m_pushButton5, &QPushButton::clicked, this, &Form1::PushButton5_Click);
    connect(m_pushButton6, &QPushButton::clicked, this, &Form1::PushButton6_Click);
    connect(m_pushButton7, &QPushButton::clicked, this, &Form1::PushButton7_Click);
    connect(m_pushButton12, &QPushButton::clicked, this, &Form1::PushButton12_Click);

    // Every click, by mouse or keyboard, also on the button already selected.
    connect(m_option1, &QRadioButton::clicked, this, &Form1::Option1_Click);
    connect(m_option2, &QRadioButton::clicked, this, &Form1::Option2_Click);
    connect(m_option3, &QRadioButton::clicked, this, &Form1::Option3_Click);
    connect(m_option4, &QRadioButton::clicked, this, &Form1::Option4_Click);

    connect(m_text1, &QLineEdit::textChanged, this, &Form1::Text1_Change);
    connect(m_text2, &QLineEdit::textChanged, this, &Form1::Text2_Change);
    connect(m_listView1, &QTreeWidget::itemClicked, this, &Form1::ListView1_ItemClick);

    // The drag item is forgotten with its item.
    QAbstractItemModel *model = m_listView1->model();
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex &, int first, int last) {
        for (QTreeWidgetItem **item : {&m_dragItem, &m_hoverItem}) {
            const int row = *item ? m_listView1->indexOfTopLevelItem(*item) : -1;
            if (row >= first && row <= last)
                *item = nullptr;
        }
    });
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_dragItem = m_hoverItem = nullptr; });
    installEventFilter(this);
    // The desktop changed its colours (a dark scheme chosen, say): the
    // window follows, as its dialogs do by themselves.
    new PaletteWatch(this, [this] {
        ApplyColours();
        ColourLegends();
    });
}

void Form1::ConnectContextMenu()
{
    // Each entry acts only when the window is idle: no run, no folder scan.
    auto idle = [this] { return !IsBusy() && !RunGoing(); };
    m_contextMenu = new ListContextMenu(
        *this, *m_listView1,
        {{[this] { PreviewNewNames(); }, [this, idle] { return idle() && m_list.Count() > 0; }},
         {[this] { UndoLastRun(); }, [this, idle] { return idle() && UndoDialog::CanUndo(m_services.journalFolder); }},
         {[this] { ListView1_DblClick(); }, [this, idle] { return idle() && m_list.SelectedIndex() > 0; }},
         {[this] { PushButton6_Click(); }, [this, idle] { return idle() && m_list.Count() > 0; }},
         {[this] { return CompanionsOn(); },
          [this](bool on) { m_settings.Write(Platform::SettingKey::Companions, on ? QStringLiteral("1") : QStringLiteral("0")); },
          idle},
         {[this] { return Rename::ShotOrderSetting(m_settings.Read(Platform::SettingKey::BurstOrder)); },
          [this](bool on) { m_settings.Write(Platform::SettingKey::BurstOrder, Rename::BurstOrderSetting(on)); },
          idle}});
}

bool Form1::CompanionsOn() const
{
    // On unless the user turned it off.
    return m_settings.Read(Platform::SettingKey::Companions, QStringLiteral("1")) != QLatin1String("0");
}

QString Form1::ResourcePath(const QString &name) const { return m_services.programFolder + QLatin1Char('/') + name; }

void Form1::Form_Load()
{
    Platform::ErrorTrap trap(*m_services.dialogs, QStringLiteral("Form1"), QStringLiteral("Form_Load"));
    trap.Step(100, [&] { ApplySkin(); });
    if (trap.Test(102, [&] { return Main::FileExists(ResourcePath(QStringLiteral("HAND-M.CUR"))); }))
        trap.Step(104, [&] { m_handPointer = LoadHandPointer(ResourcePath(QStringLiteral("HAND-M.CUR"))); });
    trap.Step(106, [&] { OpenHomePageAtRandom(); });
    trap.Step(106, [&] {
        if (m_settings.Read(Platform::SettingKey::Snapshot, QString()).isEmpty())
            SaveSampleList();
    });
    trap.Step(124, [&] {
        if (m_settings.Read(Platform::SettingKey::Snapshot, QString()).isEmpty())
            SaveSampleList();
    });
    trap.Step(126, [&] {
        setWindowTitle(QStringLiteral("Ferrowyn"));
        QIcon icon;
        for (const QString &name :
             {QStringLiteral("ferrowyn.png"), QStringLiteral("icons/16x16/ferrowyn.png"),
              QStringLiteral("icons/32x32/ferrowyn.png"), QStringLiteral("icons/48x48/ferrowyn.png")})
            if (Main::IsExistingFile(ResourcePath(name)))
                icon.addFile(ResourcePath(name));
        setWindowIcon(icon);
    });
    trap.Step(126, [&] { SetApplicationTitle(); });
    trap.Step(128, [&] { m_listView1->setHeaderLabels({QStringLiteral("JPG File(s)")}); });
    trap.Step(130, [&] { m_listView1->setColumnWidth(0, qRound(6500 / 15.0)); });
    const struct {
        int line;
        QRadioButton *button;
        void (Form1::*click)();
        QLatin1String key;
        const char *defaultValue;
    } options[] = {{132, m_option1, &Form1::Option1_Click, Platform::SettingKey::Option1, "1"},
                   {134, m_option2, &Form1::Option2_Click, Platform::SettingKey::Option2, "0"},
                   {136, m_option3, &Form1::Option3_Click, Platform::SettingKey::Option3, "1"},
                   {138, m_option4, &Form1::Option4_Click, Platform::SettingKey::Option4, "0"}};
    // All four are read before any is assigned: selecting a button runs its
    // handler, which writes its pair, and the second button of a pair must
    // still get the value stored for it, so that the later assignment wins.
    QString stored[4];
    for (int i = 0; i < 4; ++i)
        stored[i] = m_settings.Read(options[i].key, QLatin1String(options[i].defaultValue));
    for (int i = 0; i < 4; ++i)
        trap.Step(options[i].line,
                  [&] { SetSelected(options[i].button, Platform::ToBoolean(stored[i]), options[i].click); });
    // A run needs a place for its results and a format: a stored pair that
    // selects neither (or a value that could not be read) starts with its
    // first choice (copy into the folder of Text1; the standard format), and
    // says so in the store. Left empty, a run would move nothing and still
    // say "Done.".
    trap.Step(138, [&] {
        if (!m_option1->isChecked() && !m_option2->isChecked())
            SetSelected(m_option1, true, &Form1::Option1_Click);
        if (!m_option3->isChecked() && !m_option4->isChecked())
            SetSelected(m_option3, true, &Form1::Option3_Click);
    });
    trap.Step(140, [&] { m_text1->setText(m_settings.Read(Platform::SettingKey::Text1, OutputFolder::DefaultFolder())); });
    trap.Step(142, [&] { m_text2->setText(m_settings.Read(Platform::SettingKey::Text2, DefaultFormat)); });
    trap.Step(142, [&] { ColourLegends(); });
}

void Form1::ColourLegends()
{
    // By palette, not by a style sheet of its own: under the skin's sheet a
    // label's own sheet would drop the font it inherits. White on a light
    // desktop; on a dark one the ground is dark and the text light.
    const QColor ground = Platform::ForPalette(Qt::white, QApplication::palette());
    for (QLabel *label : m_labels)
        SetBackground(label, ground);
}

void Form1::SetSelected(QRadioButton *button, bool selected, void (Form1::*click)())
{
    if (selected) {
        // Selecting a button that was not selected is a click on it.
        if (!button->isChecked()) {
            button->setChecked(true);
            (this->*click)();
        }
        return;
    }
    // The pair's exclusiveness would refuse to clear the selected button;
    // the restore may leave a pair with neither selected.
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(true);
}

void Form1::ApplySkin()
{
    const QString sheet = ResourcePath(QStringLiteral("x/o.cjs"));
    if (!Main::FileExists(sheet))
        return;
    QFile file(sheet);
    if (!file.open(QIODevice::ReadOnly))
        throw Platform::RuntimeError(Platform::ErrPathFileAccess, QStringLiteral("Path/File access error"));
    m_skinSheet = QString::fromUtf8(file.readAll());
    m_skinLoaded = true;
    ApplyColours();
}

void Form1::ApplyColours()
{
    if (!m_skinLoaded)
        return;
    const QPalette desktop = QApplication::palette();
    const QColor buttonFace = desktop.color(QPalette::Button);
    SetBackground(this, buttonFace);
    SetBackground(m_frame, buttonFace);
    for (QWidget *child : m_frame->findChildren<QWidget *>())
        if (qobject_cast<QRadioButton *>(child) || qobject_cast<QCheckBox *>(child) || qobject_cast<QGroupBox *>(child)
            || qobject_cast<QLabel *>(child))
            SetBackground(child, buttonFace);
    // The sheet is the frame's, not the window's: the window's message boxes
    // and dialogs are its children and keep the desktop's own look. Its
    // colours, written for a light desktop, follow the desktop's palette.
    m_frame->setStyleSheet(Platform::SheetForPalette(m_skinSheet, desktop));
}

void Form1::SetApplicationTitle()
{
    // Nothing to set: every box without a title of its own is given
    // Platform::ApplicationTitle() by the dialogs. The toolkit's application
    // display name stays unset, since the desktop would append it to the
    // title of every dialog.
}

void Form1::OpenHomePageAtRandom()
{
    if (!m_services.random)
        return;
    const int n = static_cast<int>(std::floor(100 * m_services.random())) + 1;
    if (n == 7 && m_services.open)
        m_services.open(QUrl(QString::fromLatin1(HomePageAddress)));
}

void Form1::SaveSampleList() { SampleFiles::SaveSampleList(m_settings, m_services.programFolder); }

// ---- Pointers ----

bool Form1::IsBusy() const { return testAttribute(Qt::WA_SetCursor) && cursor().shape() == Qt::WaitCursor; }

void Form1::SetBusy(bool busy)
{
    if (busy)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

void Form1::SetHandPointer()
{
    if (!IsBusy())
        setCursor(m_handPointer.value_or(QCursor(Qt::PointingHandCursor)));
}

void Form1::SetDefaultPointer()
{
    if (!IsBusy())
        unsetCursor();
}

void Form1::Form_MouseMove() { SetDefaultPointer(); }
void Form1::Frame1_MouseMove() { SetDefaultPointer(); }
void Form1::Frame2_MouseMove() { SetDefaultPointer(); }
void Form1::Frame3_MouseMove() { SetDefaultPointer(); }
void Form1::PushButton_MouseMove() { SetHandPointer(); }

// ---- Shut-down ----

void Form1::closeEvent(QCloseEvent *event)
{
    // During a run the window asks first; the program ends once the run
    // has stopped between two photos.
    if (m_running) {
        event->ignore();
        AskToStop(true);
        return;
    }
    if (m_undoing) {
        event->ignore();
        if (AskToStopUndo())
            m_endAfterRun = true;
        return;
    }
    event->accept();
    Form_Unload();
}

void Form1::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_running) {
        AskToStop(false);
        return;
    }
    if (event->key() == Qt::Key_Escape && m_undoing) {
        AskToStopUndo();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool Form1::AskToStop(bool closing)
{
    if (m_askingToStop || m_endAfterRun)
        return false;
    m_askingToStop = true;
    // The run waits before its next photo while the question is open.
    m_run.Hold(true);
    const bool stop = AskToStopRun(*m_services.dialogs);
    if (stop) {
        m_run.RequestStop(!closing);
        if (closing) {
            m_endAfterRun = true;
            // The program is ending: no ExifTool goes on for the photo in hand.
            Rename::StopWaitingProcesses();
            Rename::StopExifToolSessions();
        }
    }
    m_run.Hold(false);
    m_askingToStop = false;
    return stop;
}

bool Form1::AskToStopUndo()
{
    if (m_askingToStop || m_stopUndo)
        return m_stopUndo;
    m_askingToStop = true;
    // The undo goes on no further while the question is open: it waits in
    // its progress call.
    m_stopUndo = m_services.dialogs->AskDefaultNo(QString::fromLatin1(UndoDialog::StopUndoQuestion))
                 == Platform::Answer::Yes;
    m_askingToStop = false;
    return m_stopUndo;
}

void Form1::Form_Unload()
{
    // Ends at once (a run is stopped first, see closeEvent): ExifTool is
    // stopped and any private folder removed.
    Rename::StopWaitingProcesses();
    Rename::StopExifToolSessions();
    EndProgram();
}

void Form1::EndProgram()
{
    SaveSize();
    Platform::RemovePrivateTempFolders();
    if (m_services.exitProgram)
        m_services.exitProgram();
}

// ---- Buttons ----

void Form1::PushButton1_Click() { FileListing::AddJpgFiles(m_list, *m_services.dialogs); }

void Form1::PushButton2_Click()
{
    // A click during a run is ignored; the run's journal belongs to it alone.
    if (RunGoing())
        return;
    if (!EnsureOutputFolder())
        return;
    // Every rename and copy is journaled, so that `ferrowyn-cli --undo` can
    // take the run back; nothing moves unrecorded.
    Rename::JournalRecorder recorder(m_services.journalFolder);
    m_run.SetRecorder(&recorder);
    // Photos the list lacks because their folders could not be read are
    // named again when the run ends.
    m_runDialogs.SetFootnote(
        m_unreadableFolders.isEmpty() ? QString() : FileListing::UnreadableFoldersMessage(m_unreadableFolders));
    Rename::RunResult result;
    {
        // The options, the texts and the list stay as the run found them
        // until it ends. It runs beside the window's events, so the window
        // repaints and answers meanwhile.
        const ControlsLocked locked(RunLockedControls());
        m_running = true;
        result = RunDriver::Drive(m_run, Request(), *this, this);
        m_running = false;
    }
    m_run.SetRecorder(nullptr);
    ShowNewPaths(m_list, result.items);
    if (m_endAfterRun)
        EndProgram();
}

Rename::RunRequest Form1::Request() const
{
    // The one place where the window's controls become a run's request.
    Rename::RunRequest request;
    request.paths.reserve(m_list.Count());
    for (int i = 1; i <= m_list.Count(); ++i)
        request.paths << m_list.ItemText(i);
    // Option1 copies into the folder of Text1, Option2 renames in place.
    request.destination = m_option2->isChecked() ? Rename::Destination::InPlace : Rename::Destination::Folder;
    request.outputFolder = OutputFolderPath();
    // Option3 is the standard format, Option4 the custom one of Text2.
    request.format = Rename::FixNameFormat(m_option3->isChecked(), m_option4->isChecked(), m_text2->text());
    const bool perFile = m_services.perFile
                         || m_settings.Read(Platform::SettingKey::Engine, QString()) == QLatin1String("PerFile");
    request.engine = perFile ? Rename::Engine::PerFile : Rename::Engine::Fast;
    request.companions = CompanionsOn();
    request.burstOrder = Rename::ShotOrderSetting(m_settings.Read(Platform::SettingKey::BurstOrder))
                             ? Rename::BurstOrder::Shot
                             : Rename::BurstOrder::List;
    return request;
}

QList<QWidget *> Form1::RunLockedControls() const
{
    // The options and texts the run reads, the buttons that change them, and
    // every button that changes the list. "?" stays usable.
    return {m_option1, m_option2,     m_option3,     m_option4,     m_text1,       m_pushButton12,
            m_text2,   m_pushButton3, m_pushButton1, m_pushButton4, m_pushButton6, m_pushButton7};
}

void Form1::PushButton3_Click()
{
    Platform::ErrorTrap trap(*m_services.dialogs, QStringLiteral("Form1"), QStringLiteral("PushButton3_Click"));
    trap.Step(100, [&] { m_text2->setText(DefaultFormat); });
}

void Form1::PushButton4_Click()
{
    const bool wasEmpty = m_list.Count() == 0;
    const FileListing::ScanResult result = FileListing::AddAllFilesInFolder(m_list, *m_services.dialogs, m_settings,
                                                                            *this, OutputFolderToLeaveOut());
    RememberUnreadable(result.unreadable, wasEmpty);
}

void Form1::RememberUnreadable(const QStringList &folders, bool listWasEmpty)
{
    if (listWasEmpty)
        m_unreadableFolders.clear();
    for (const QString &folder : folders)
        if (!m_unreadableFolders.contains(folder))
            m_unreadableFolders << folder;
}

void Form1::PushButton5_Click()
{
    Platform::ErrorTrap trap(*m_services.dialogs, QStringLiteral("Form1"), QStringLiteral("PushButton5_Click"));
    trap.Step(100, [&] {
        const QString crLf = QStringLiteral("\r\n");
        const QString cr = QStringLiteral("\r");
        const QString help =
            QStringLiteral("Custom format will allow you to put the time and date stamp in any format that you want.")
            + crLf + crLf + QStringLiteral("If you want images to have a prefix") + crLf + crLf
            + QStringLiteral("(such as photo 2005-04-26-16_50_11.jpg)") + crLf + crLf
            + QStringLiteral("you can set this text to") + cr + cr
            + QStringLiteral("photo (YYYY)-(MM)-(DD)-(HH)_(NN)_(SS)");
        // A box that waits to be closed would hold a run up until it is.
        if (RunGoing())
            m_services.dialogs->ShowNotice(help);
        else
            m_services.dialogs->MessageBox(help, Buttons::Ok);
    });
}

void Form1::PushButton6_Click()
{
    Platform::ErrorTrap trap(*m_services.dialogs, QStringLiteral("Form1"), QStringLiteral("PushButton6_Click"));
    trap.Step(100, [&] {
        if (!IsBusy() && !RunGoing()) {
            m_list.Clear();
            m_unreadableFolders.clear();
        }
    });
}

void Form1::PushButton7_Click()
{
    Platform::ErrorTrap trap(*m_services.dialogs, QStringLiteral("Form1"), QStringLiteral("PushButton7_Click"));
    trap.Step(100, [&] {
        SampleFiles::LoadSampleFiles(
            m_list, m_settings, *m_services.dialogs, m_services.programFolder,
            [this](const QUrl &url) {
                if (m_services.open)
                    m_services.open(url);
            },
            m_services.userSampleFolder);
    });
}

void Form1::PushButton12_Click()
{
    Platform::ErrorTrap trap(*m_services.dialogs, QStringLiteral("Form1"), QStringLiteral("PushButton12_Click"));
    const QChar sep = Platform::HostSeparator();
    QString chosen;
    trap.Step(100, [&] {
        const QString start = m_settings.Read(Platform::SettingKey::LastFolderDot, QString());
        chosen = AddFolder::BrowseForFolder(*m_services.dialogs, FolderTitle, start);
    });
    if (trap.Test(102, [&] { return chosen.isEmpty(); }))
        return;
    trap.Step(104, [&] { m_settings.Write(Platform::SettingKey::LastFolderDot, chosen); });
    if (trap.Test(104, [&] { return !chosen.endsWith(sep); }))
        trap.Step(106, [&] { m_text1->setText(chosen + sep); });
    else
        trap.Step(108, [&] { m_text1->setText(chosen); });
}

// ---- Options and texts ----

void Form1::Option1_Click()
{
    m_settings.Write(Platform::SettingKey::Option1, TrueFalse(m_option1->isChecked()));
    m_settings.Write(Platform::SettingKey::Option2, TrueFalse(m_option2->isChecked()));
}

void Form1::Option2_Click() { Option1_Click(); }

void Form1::Option3_Click()
{
    m_settings.Write(Platform::SettingKey::Option3, m_option3->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    m_settings.Write(Platform::SettingKey::Option4, m_option4->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void Form1::Option4_Click() { Option3_Click(); }

void Form1::Text1_Change() { m_settings.Write(Platform::SettingKey::Text1, m_text1->text()); }

void Form1::Text2_Change() { m_settings.Write(Platform::SettingKey::Text2, m_text2->text()); }

void Form1::Text1_GotFocus() { m_text1->setSelection(0, static_cast<int>(m_text1->text().size())); }

Platform::ProgressBar &Form1::ProgressBar1() { return *m_progressBar1; }

// ---- The list ----

QTreeWidgetItem *Form1::LiveDragItem() const
{
    return m_dragItem && m_listView1->indexOfTopLevelItem(m_dragItem) >= 0 ? m_dragItem : nullptr;
}

void Form1::ListView1_ItemClick(QTreeWidgetItem *)
{
    // The run works through the list in its order: no reordering meanwhile.
    if (RunGoing())
        return;
    const std::optional<QCursor> drag = LoadPointer(ResourcePath(QStringLiteral("drag.ico")));
    m_listView1->viewport()->setCursor(drag.value_or(QCursor(Qt::DragMoveCursor)));
    const QList<QTreeWidgetItem *> selected = m_listView1->selectedItems();
    m_dragItem = selected.isEmpty() ? nullptr : selected.first();
}

void Form1::ListView1_MouseDown() { m_dragging = true; }

void Form1::ListView1_MouseUp()
{
    m_dragging = false;
    m_listView1->viewport()->unsetCursor();
}

void Form1::ListView1_MouseMove(const QPoint &position)
{
    SetDefaultPointer();
    if (!m_dragging || RunGoing())
        return;
    m_hoverItem = m_listView1->itemAt(position);
    QTreeWidgetItem *drag = LiveDragItem();
    if (m_hoverItem && drag && m_hoverItem->text(0) != drag->text(0)) {
        const QString held = drag->text(0);
        drag->setText(0, m_hoverItem->text(0));
        m_hoverItem->setText(0, held);
        const int index = m_listView1->indexOfTopLevelItem(m_hoverItem) + 1;
        m_list.Select(index);
        m_dragItem = m_hoverItem;
        const int screenY = m_services.cursorPosition ? m_services.cursorPosition().y() : QCursor::pos().y();
        if (screenY < 305 && index > 1)
            m_listView1->scrollToItem(m_listView1->topLevelItem(index - 2));
        else if (screenY > 364 && m_list.Count() >= index + 1)
            m_listView1->scrollToItem(m_listView1->topLevelItem(index));
    }
    m_hoverItem = nullptr;
}

void Form1::ListView1_DblClick()
{
    if (IsBusy() || RunGoing() || m_list.Count() == 0)
        return;
    if (const int selected = m_list.SelectedIndex(); selected > 0)
        m_list.Remove(selected);
}

void Form1::ListView1_KeyDown(int keyCode)
{
    if (keyCode == Qt::Key_Delete)
        ListView1_DblClick();
}

void Form1::PreviewNewNames()
{
    if (IsBusy() || RunGoing())
        return;
    if (!EnsureOutputFolder())
        return;
    PreviewDialog::Show(this, Request(), *m_services.dialogs, m_services.timing, [this] { PushButton2_Click(); });
}

void Form1::UndoLastRun()
{
    if (IsBusy() || RunGoing())
        return;
    // Like a run: the controls stay as they are, the bar shows how far the
    // undo is, and Escape (or closing the window) asks to stop it between
    // two files.
    Platform::ProgressBar &bar = ProgressBar1();
    const double value = bar.Value();
    const QString text = bar.Text();
    {
        const ControlsLocked locked(RunLockedControls());
        m_undoing = true;
        m_stopUndo = false;
        UndoDialog::UndoLastRun(*m_services.dialogs, m_services.journalFolder, m_list, [&](int tried, int total) {
            bar.SetValue(total > 0 ? 100.0 * tried / total : 0);
            bar.SetText(QStringLiteral("Taking back: %1 of %2").arg(tried + 1).arg(total));
            Platform::DoEvents();
            return !m_stopUndo;
        });
        m_undoing = false;
    }
    bar.SetValue(value);
    bar.SetText(text);
    if (m_endAfterRun)
        EndProgram();
}

bool Form1::ListView1_OLEDragOver(const QMimeData *data)
{
    // During a run the list takes nothing: the pointer says so.
    return !RunGoing() && data && FileListing::CarriesFileList(*data);
}

void Form1::ListView1_OLEDragDrop(const QMimeData *data)
{
    if (RunGoing())
        return;
    int unusable = 0;
    const std::optional<QStringList> paths = data ? FileListing::DroppedPaths(*data, &unusable) : std::nullopt;
    if (!paths)
        return;
    AddPaths(*paths, unusable);
}

QStringList Form1::OutputFolderToLeaveOut() const
{
    // Copies of an earlier run are not photos to rename: the folder that
    // "Save results to this folder:" copies into is left out of a scan.
    return m_option1->isChecked() ? QStringList{OutputFolderPath()} : QStringList();
}

QString Form1::OutputFolderPath() const { return OutputFolder::ExpandHome(m_text1->text(), QDir::homePath()); }

bool Form1::EnsureOutputFolder()
{
    // An empty list or an empty folder text: the run's own message says so.
    const QString folder = OutputFolderPath();
    if (m_list.Count() == 0 || m_option2->isChecked() || folder.isEmpty() || Main::FolderExists(folder))
        return true;
    Platform::Dialogs &dialogs = *m_services.dialogs;
    const QFileInfo info(folder);
    if (info.exists() || info.isSymLink()) {
        dialogs.MessageBox(OutputFolder::NotAFolderMessage(folder), Buttons::Ok, Platform::Icon::Warning);
        m_text1->setFocus();
        return false;
    }
    if (dialogs.MessageBox(OutputFolder::MissingQuestion(folder), Buttons::YesNo, Platform::Icon::Question)
        != Platform::Answer::Yes) {
        m_text1->setFocus();
        return false;
    }
    const QString why = OutputFolder::CreateFolder(folder);
    if (!why.isEmpty()) {
        dialogs.MessageBox(OutputFolder::NotCreatedMessage(folder, why), Buttons::Ok, Platform::Icon::Warning);
        m_text1->setFocus();
        return false;
    }
    return true;
}

void Form1::AddPaths(const QStringList &paths, int unusable)
{
    // Copies of an earlier run are not photos to rename: the folder that
    // results go into is left out of a dropped folder's tree.
    const QStringList excluded = OutputFolderToLeaveOut();
    const bool wasEmpty = m_list.Count() == 0;
    const FileListing::ScanResult result = FileListing::DropPaths(paths, m_list, *m_services.dialogs, excluded);
    RememberUnreadable(result.unreadable, wasEmpty);
    // The drop itself says nothing, but folders that could not be read, names
    // left out and paths already listed are not passed over in silence.
    FileListing::ScanResult told = result;
    told.skippedNames += unusable;
    if (const QString notice = FileListing::AddNotice(told); !notice.isEmpty())
        m_services.dialogs->MessageBox(notice, Buttons::Ok);
}

bool Form1::IsMoveOwner(QObject *watched, QMouseEvent *event) const
{
    // A move that a button or a frame inside did not take travels on to its
    // parents; it belongs to the innermost control with a move handler.
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget)
        return false;
    for (QWidget *w = widget->childAt(event->position().toPoint()); w && w != widget; w = w->parentWidget())
        if (qobject_cast<QPushButton *>(w) || qobject_cast<QGroupBox *>(w) || w == m_listView1)
            return false;
    return true;
}

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Resize && (watched == m_frame || qobject_cast<QGroupBox *>(watched)))
        PlaceChildrenOf(watched);
    // Return and Enter press the push button that has the focus, as Space does.
    if (type == QEvent::KeyPress) {
        auto *button = qobject_cast<QPushButton *>(watched);
        const auto *key = static_cast<QKeyEvent *>(event);
        if (button && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            button->click();
            return true;
        }
    }
    QWidget *viewport = m_listView1->viewport();
    if (watched == viewport || watched == m_listView1->header()) {
        switch (type) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *drag = static_cast<QDragMoveEvent *>(event);
            if (ListView1_OLEDragOver(drag->mimeData()))
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            ListView1_OLEDragDrop(drop->mimeData());
            drop->acceptProposedAction();
            return true;
        }
        default:
            break;
        }
    }
    if (watched == viewport) {
        switch (type) {
        case QEvent::MouseButtonPress:
            ListView1_MouseDown();
            break;
        case QEvent::MouseButtonRelease:
            ListView1_MouseUp();
            break;
        case QEvent::MouseMove:
            ListView1_MouseMove(static_cast<QMouseEvent *>(event)->position().toPoint());
            // While a button is down the move step alone decides what is
            // selected and scrolled; the view's own drag-selection would
            // follow the pointer to another item after a scroll.
            return m_dragging;
        case QEvent::MouseButtonDblClick:
            ListView1_DblClick();
            break;
        default:
            break;
        }
        return false;
    }
    if (watched == m_listView1 && type == QEvent::KeyPress) {
        ListView1_KeyDown(static_cast<QKeyEvent *>(event)->key());
        return false;
    }
    if (watched == m_text1 && type == QEvent::FocusIn) {
        // After the click that gave the focus has placed the cursor.
        QTimer::singleShot(0, this, &Form1::Text1_GotFocus);
        return false;
    }
    if (type == QEvent::MouseMove && IsMoveOwner(watched, static_cast<QMouseEvent *>(event))) {
        if (watched == this || watched == m_frame)
            Form_MouseMove();
        else if (watched == m_frame1)
            Frame1_MouseMove();
        else if (watched == m_frame2)
            Frame2_MouseMove();
        else if (watched == m_frame3)
            Frame3_MouseMove();
        else if (qobject_cast<QPushButton *>(watched))
            PushButton_MouseMove();
    }
    return QWidget::eventFilter(watched, event);
}
