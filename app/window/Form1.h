// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/undo/UndoDialog.h"
#include "app/window/ListViewFileList.h"
#include "app/window/WindowGeometry.h"
#include "platform/BusyPointer.h"
#include "platform/Dialogs.h"
#include "platform/ProgressBar.h"
#include "platform/Settings.h"
#include "rename/RenameRun.h"

#include <QCursor>
#include <QPoint>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class ListContextMenu;
class MnemonicCues;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMimeData;
class QMouseEvent;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QTreeWidget;
class QTreeWidgetItem;

// The address that one start in a hundred opens.
inline constexpr char HomePageAddress[] = "https://quenwick.example/ferrowyn/";

// What the window needs from the outside world; tests replace each part.
struct Form1Services {
    Platform::Dialogs *dialogs = nullptr;
    Platform::SettingsStore *settings = nullptr;
    // The folder that holds the program and its resources.
    QString programFolder;
    // A draw r with 0 <= r < 1 for the home page.
    std::function<double()> random;
    // The pointer's position on the screen.
    std::function<QPoint()> cursorPosition;
    // Opens a web page or a folder (the desktop's browser or file manager).
    std::function<void(const QUrl &)> open;
    // Ends the program at once; called when the window closes.
    std::function<void()> exitProgram;
    // The rename run's pacing.
    Rename::RunTiming timing;
    // Where each run keeps the journal that can take it back.
    QString journalFolder;
    // Where the samples are copied when the program's own sample folder
    // cannot be written; "" to load them where they are.
    QString userSampleFolder;
    // `ferrowyn --per-file`: every run reads each photo's date with its own
    // ExifTool run, right before the photo moves.
    bool perFile = false;

    // The real program's: QDesktopServices, QCursor::pos(), a draw seeded
    // from the seconds since midnight, the program's own folder.
    static Form1Services Desktop(Platform::Dialogs &dialogs, Platform::SettingsStore &settings,
                                 std::function<void()> exitProgram);
};

// The main window.
class Form1 : public QWidget, private Rename::RunView, public Platform::BusyPointer {
    Q_OBJECT

public:
    explicit Form1(Form1Services services, QWidget *parent = nullptr);
    ~Form1() override;

    // Adds paths as a drop adds them: for paths given on the command line.
    // `unusable` counts names that were left out as undecodable; the user is
    // told about them.
    void AddPaths(const QStringList &paths, int unusable = 0);

    // The file list held by the list view.
    ListViewFileList &FileList() { return m_list; }

    // Busy pointer: the hourglass on the window.
    bool IsBusy() const override;
    void SetBusy(bool busy) override;

    // The runs' start-up steps; the constructor calls it.
    void Form_Load();

    // Handlers, named after control and event.
    void Form_Unload();
    void Form_MouseMove();
    void Frame1_MouseMove();
    void Frame2_MouseMove();
    void Frame3_MouseMove();
    void PushButton_MouseMove();
    void PushButton1_Click();
    void PushButton2_Click();
    void PushButton3_Click();
    void PushButton4_Click();
    void PushButton5_Click();
    void PushButton6_Click();
    void PushButton7_Click();
    void PushButton12_Click();
    void Option1_Click();
    void Option2_Click();
    void Option3_Click();
    void Option4_Click();
    void Text1_Change();
    void Text2_Change();
    void Text1_GotFocus();
    void ListView1_ItemClick(QTreeWidgetItem *item);
    void ListView1_MouseDown();
    void ListView1_MouseUp();
    void ListView1_MouseMove(const QPoint &position);
    void ListView1_DblClick();
    void ListView1_KeyDown(int keyCode);
    bool ListView1_OLEDragOver(const QMimeData *data);
    void ListView1_OLEDragDrop(const QMimeData *data);
    // The list's context menu and its shortcuts.
    void PreviewNewNames();
    void UndoLastRun();

    // The procedures of the start-up.
    void ApplySkin();
    void SetApplicationTitle();
    void OpenHomePageAtRandom();
    void SaveSampleList();

    // The size the window is laid out at, and the smallest its controls
    // take without scrolling (the list shows a row or two).
    static QSize LaidOutSize();
    QSize SmallestUnscrolled() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // What "Start Renaming" and the preview are asked to do: the list and
    // the options and texts as they are now.
    Rename::RunRequest Request() const;
    // The folder a scan of a folder's tree leaves out.
    QStringList OutputFolderToLeaveOut() const;
    // The output folder as typed, with `~` standing for the home folder.
    QString OutputFolderPath() const;
    // Before a run or a preview that copies: a missing output folder is
    // named and, when the user says Yes, created. False when the run is off.
    bool EnsureOutputFolder();

    // RunView
    Platform::ProgressBar &ProgressBar1() override;
    Platform::Dialogs &Dialogs() override { return m_runDialogs; }
    void SetBusyPointer(bool busy) override { SetBusy(busy); }

    // A run goes on (from the moment the button starts it).
    bool RunGoing() const { return m_running || m_undoing || m_run.Busy(); }
    // Escape or closing the window during a run: asks whether to stop it.
    // True when the answer was Yes.
    bool AskToStop(bool closing);
    // Asks whether to stop the undo going on; whether it is to stop.
    bool AskToStopUndo();
    // The end of the program once a run stopped by closing the window is over.
    void EndProgram();

    void BuildLayout();
    // Places a control in `parent` at its laid-out place; it then keeps its
    // place to the edges `anchor` names as the parent changes size.
    void Place(QWidget *control, QWidget *parent, QRect laidOut, WindowGeometry::Anchor anchor);
    void PlaceChildrenOf(QObject *parent);
    // Opens at the stored size, inside the screen's room for a window.
    void SizeToScreen();
    void SaveSize();
    // The skin and the legends' ground, in the desktop's palette.
    void ApplyColours();
    void ColourLegends();
    // The controls that are disabled while a run goes.
    QList<QWidget *> RunLockedControls() const;
    void SetSelected(QRadioButton *button, bool selected, void (Form1::*click)());
    void Connect();
    void ConnectContextMenu();
    // Whether a photo's companion files go with it (the context menu's choice).
    bool CompanionsOn() const;
    void SetHandPointer();
    void SetDefaultPointer();
    QTreeWidgetItem *LiveDragItem() const;
    bool IsMoveOwner(QObject *watched, QMouseEvent *event) const;
    QString ResourcePath(const QString &name) const;

    Form1Services m_services;
    Platform::SettingsStore &m_settings;

    QTreeWidget *m_listView1;
    // Every control sits on one frame inside a scroll area: where the
    // screen is too small for the window, the frame scrolls.
    QScrollArea *m_scroll = nullptr;
    QWidget *m_frame = nullptr;
    struct Placed {
        QWidget *control;
        QRect laidOut;
        QSize laidOutParent;
        WindowGeometry::Anchor anchor;
    };
    QList<Placed> m_placed;
    MnemonicCues *m_mnemonics = nullptr;
    // The skin's sheet as written (for a light desktop); "" without one.
    QString m_skinSheet;
    bool m_skinLoaded = false;
    QPushButton *m_pushButton1 = nullptr, *m_pushButton2 = nullptr, *m_pushButton3 = nullptr, *m_pushButton4 = nullptr,
                *m_pushButton5 = nullptr, *m_pushButton6 = nullptr, *m_pushButton7 = nullptr, *m_pushButton12 = nullptr;
    QGroupBox *m_frame1 = nullptr, *m_frame2 = nullptr, *m_frame3 = nullptr;
    QRadioButton *m_option1 = nullptr, *m_option2 = nullptr, *m_option3 = nullptr, *m_option4 = nullptr;
    QLineEdit *m_text1 = nullptr, *m_text2 = nullptr;
    QLabel *m_labels[6] = {};
    class CaptionBar;
    CaptionBar *m_progressBar1 = nullptr;

    ListViewFileList m_list;
    Rename::RenameRun m_run;
    // The run's messages; its closing message says when Ctrl+Z takes it back.
    ClosingLineDialogs m_runDialogs;
    // Folders that could not be read while the list was filled (since it was
    // last empty): their photos are missing from the list, and the closing
    // message of a run says so again.
    QStringList m_unreadableFolders;
    void RememberUnreadable(const QStringList &folders, bool listWasEmpty);
    ListContextMenu *m_contextMenu = nullptr;
    bool m_running = false;      // a run started from the button goes on
    bool m_askingToStop = false; // the question about stopping is open
    bool m_endAfterRun = false;  // the window was closed during the run
    bool m_undoing = false;      // Undo Last Run goes on
    bool m_stopUndo = false;     // the user asked to stop it

    // The hand pointer from HAND-M.CUR, when it loaded.
    std::optional<QCursor> m_handPointer;
    // The drag reordering of the list.
    QTreeWidgetItem *m_dragItem = nullptr;
    QTreeWidgetItem *m_hoverItem = nullptr;
    bool m_dragging = false;
};
