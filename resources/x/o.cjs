/* Ferrowyn's skin: a calm blue-grey look for the main window.
   Fonts stay the window's own (the layout is measured for them), so no rule
   here sets a font family or size. The legend labels in the format frame are
   given a white background by the window; that frame is a shade darker than
   the others so the white legends stand out, and label text stays dark.
   The sheet is written for a light desktop with every colour as #rrggbb: on
   a dark desktop the window gives each colour the opposite lightness. */

Form1, QWidget#Form1, QWidget#Form1Frame {
    background-color: #eef2f6;
}

QLabel {
    color: #1f2933;
}

QToolTip {
    color: #1f2933;
    background-color: #fdfdf8;
    border: 1px solid #9aa5b1;
    padding: 2px 4px;
}

/* Group boxes ---------------------------------------------------------- */
QGroupBox {
    background-color: #e2e8ef;
    border: 1px solid #b3bfcc;
    border-radius: 5px;
    margin-top: 8px;
    color: #243b53;
}

QGroupBox::title {
    subcontrol-origin: margin;
    subcontrol-position: top left;
    left: 8px;
    padding: 0px 4px;
    color: #243b53;
    background-color: #eef2f6;
    border-radius: 3px;
}

/* The format frame holds the white legend labels: a darker ground. */
QGroupBox#Frame2 {
    background-color: #cfd9e4;
    border-color: #9fb0c2;
}

/* A frame inside a frame (the output-folder box): lighter, no title. */
QGroupBox QGroupBox {
    background-color: #edf1f5;
    border: 1px solid #c3cdd8;
    border-radius: 4px;
    margin-top: 0px;
}

/* Option buttons ------------------------------------------------------- */
QRadioButton {
    color: #1f2933;
    background-color: transparent;
    spacing: 5px;
}

QRadioButton:disabled {
    color: #8a96a3;
}

QRadioButton::indicator {
    width: 12px;
    height: 12px;
    border: 1px solid #6b7b8c;
    border-radius: 7px;
    background-color: #ffffff;
}

QRadioButton::indicator:hover {
    border-color: #3b6ea8;
}

QRadioButton::indicator:checked {
    background-color: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5,
                                      stop: 0 #3b6ea8, stop: 0.5 #3b6ea8,
                                      stop: 0.6 #ffffff, stop: 1 #ffffff);
}

QRadioButton::indicator:disabled {
    border-color: #b3bfcc;
    background-color: #f2f4f6;
}

/* Push buttons --------------------------------------------------------- */
QPushButton {
    color: #1f2933;
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,
                                      stop: 0 #fbfcfd, stop: 1 #e3e9ef);
    border: 1px solid #8d9bab;
    border-radius: 4px;
    padding: 1px 6px;
}

QPushButton:hover {
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,
                                      stop: 0 #ffffff, stop: 1 #eaf1f8);
    border-color: #3b6ea8;
}

QPushButton:pressed {
    background-color: #d3dde8;
    border-color: #2f5d8f;
}

QPushButton:focus {
    border-color: #3b6ea8;
}

QPushButton:disabled {
    color: #8a96a3;
    background-color: #e8ecf0;
    border-color: #c3cdd8;
}

/* Text boxes ----------------------------------------------------------- */
QLineEdit {
    color: #1f2933;
    background-color: #ffffff;
    border: 1px solid #9aa5b1;
    border-radius: 3px;
    padding: 0px 4px;
    selection-background-color: #3b6ea8;
    selection-color: #ffffff;
}

QLineEdit:focus {
    border-color: #3b6ea8;
}

QLineEdit:disabled {
    color: #8a96a3;
    background-color: #f2f4f6;
}

/* The file list -------------------------------------------------------- */
QTreeWidget, QTreeView {
    color: #1f2933;
    background-color: #ffffff;
    alternate-background-color: #f5f8fb;
    border: 1px solid #9aa5b1;
    border-radius: 3px;
    selection-background-color: #3b6ea8;
    selection-color: #ffffff;
}

QHeaderView {
    background-color: #e2e8ef;
    border: none;
    border-bottom: 1px solid #b3bfcc;
}

QHeaderView::section {
    color: #243b53;
    background-color: #e2e8ef;
    border: none;
    border-right: 1px solid #c3cdd8;
    padding: 2px 6px;
}

/* The progress bar ----------------------------------------------------- */
QProgressBar {
    color: #1f2933;
    background-color: #ffffff;
    border: 1px solid #9aa5b1;
    border-radius: 4px;
    text-align: center;
}

QProgressBar::chunk {
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,
                                      stop: 0 #b7d1ec, stop: 1 #8db5de);
    border-radius: 3px;
}
