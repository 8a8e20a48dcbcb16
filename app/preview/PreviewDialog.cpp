// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/preview/PreviewDialog.h"

#include "naming/ShownName.h"
#include "platform/PathHelpers.h"
#include "platform/Theme.h"
#include "rename/dates/DateReader.h"
#include "rename/dates/ExifToolSession.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace Preview {

namespace {

using Rename::Step;

// A name whose bytes a file name cannot carry unchanged.
bool IsText(const QString &path)
{
    // True only when the path holds no U+FFFD replacement character and comes back unchanged after
    // encoding to the local 8-bit file-name encoding and decoding again. Rows marks any other path
    // "not text".
    return !path.contains(QChar::ReplacementCharacter) && QFile::decodeName(QFile::encodeName(path)) == path;
}

// The folder part of a path, split at the host separator, so Rows can tell whether a target stays
// beside its source.
QString FolderOf(const QString &path) { return Main::GetFolderFromPath(path, Platform::HostSeparator()); }

// The progress of reading the dates, in a box whose "Cancel" stops the plan.
class ProgressBox : public Platform::ProgressBar {
public:
    // The box runs from 0 to 100 and is held by value, so it lives exactly as long as the
    // ProgressBox. PlanRun reaches it through Box() to catch "Cancel".
    explicit ProgressBox(QWidget *parent)
        : m_box(QStringLiteral("Reading dates..."), QStringLiteral("Cancel"), 0, 100, parent)
    {
        m_box.setObjectName(QStringLiteral("PreviewProgress"));
        m_box.setWindowTitle(QStringLiteral("Preview New Names"));
        m_box.setWindowModality(Qt::WindowModal);
        // Neither closing nor resetting on its own: the box stays up until the destructor or the
        // cancel handler hides it.
        m_box.setAutoClose(false);
        m_box.setAutoReset(false);
        // Shown at once: while it is up, the window under it takes no
        // click (no run can start in the middle of the plan).
        m_box.setMinimumDuration(0);
        m_box.show();
    }
    ~ProgressBox() override { m_box.hide(); }

    QProgressDialog &Box() { return m_box; }

    double Value() const override { return m_value; }
    // Value() returns the exact value, while the bar shows it truncated and held within 0..99, so
    // the bar never reaches its maximum of 100. For example, 42.7 shows 42, 100.0 shows 99 and -3
    // shows 0.
    void SetValue(double value) override
    {
        m_value = value;
        m_box.setValue(std::clamp(static_cast<int>(value), 0, 99));
    }
    QString Text() const override { return m_text; }
    // Text() returns what the run set, unchanged; only the label differs. "Processing: a.jpg" is
    // shown as "Planning: a.jpg", and text without that prefix is shown as given.
    void SetText(const QString &text) override
    {
        // The plan goes through the list as the run does, moving nothing.
        m_text = text;
        const QString processing = QStringLiteral("Processing: ");
        m_box.setLabelText(text.startsWith(processing) ? QStringLiteral("Planning: ") + text.mid(processing.size())
                                                       : text);
    }

private:
    QProgressDialog m_box;
    double m_value = 0;
    QString m_text;
};

} // namespace

// Built once on the first call and shared by the header setup and Fill. Each text function is a
// capture-free lambda held as a plain function pointer. Only "Outcome" sets marksProblem, so a
// problem row's icon and bold font land in that one column.
const QList<Column> &Columns()
{
    static const QList<Column> columns{
        {QStringLiteral("Current name"), QHeaderView::Stretch, [](const PreviewRow &r) { return ShownName(r.current); },
         false},
        {QStringLiteral("New name"), QHeaderView::Stretch, [](const PreviewRow &r) { return ShownName(r.newName); },
         false},
        {QStringLiteral("Outcome"), QHeaderView::ResizeToContents, [](const PreviewRow &r) { return r.outcome; }, true},
    };
    return columns;
}

// One row per step, in the order given, numbered from 1. CountsText counts rows by these exact
// outcome strings, so a wording changed here must change there too.
QList<PreviewRow> Rows(const QList<Step> &outcomes)
{
    QList<PreviewRow> rows;
    int item = 0;
    for (const Step &outcome : outcomes) {
        PreviewRow row;
        row.item = ++item;
        row.current = outcome.source;
        // A path that is not text gets "not text" and no new name whatever its step's kind, and it
        // skips the switch.
        if (!IsText(outcome.source)) {
            row.outcome = QStringLiteral("not text");
            row.problem = true;
            rows << row;
            continue;
        }
        switch (outcome.kind) {
        case Step::Renamed:
        case Step::Copied:
            row.outcome = outcome.kind == Step::Renamed ? QStringLiteral("renamed") : QStringLiteral("copied");
            // Only the file name when the target stays in the source's folder, otherwise the whole
            // target path. Source /p/a.jpg with target /p/x.jpg gives "x.jpg"; with target
            // /q/x.jpg it gives "/q/x.jpg".
            row.newName = FolderOf(outcome.target) == FolderOf(outcome.source)
                              ? Main::GetFileNameFromPath(outcome.target, Platform::HostSeparator())
                              : outcome.target;
            break;
        case Step::Unchanged:
            row.outcome = QStringLiteral("keeps its name");
            // Shows the unchanged name, so the "New name" cell is not blank.
            row.newName = Main::GetFileNameFromPath(outcome.source, Platform::HostSeparator());
            break;
        // Undated and failed steps leave newName empty and are flagged as problems.
        case Step::Undated:
            row.outcome = QStringLiteral("no date");
            row.problem = true;
            break;
        case Step::Failed:
            row.outcome = QStringLiteral("could not be renamed or copied");
            row.problem = true;
            break;
        }
        rows << row;
    }
    return rows;
}

QString CountsText(const QList<PreviewRow> &rows)
{
    // The fixed order of the summary. An outcome no row has is left out, and a row whose outcome
    // is not in this list is counted only in the file total.
    const QStringList order{QStringLiteral("renamed"),
                            QStringLiteral("copied"),
                            QStringLiteral("keeps its name"),
                            QStringLiteral("no date"),
                            QStringLiteral("could not be renamed or copied"),
                            QStringLiteral("not text")};
    QStringList parts;
    for (const QString &outcome : order) {
        const auto n = std::count_if(rows.cbegin(), rows.cend(),
                                     [&](const PreviewRow &r) { return r.outcome == outcome; });
        if (n == 0)
            continue;
        // "2 keep their names", but "1 keeps its name".
        const QString text = n > 1 && outcome == QLatin1String("keeps its name") ? QStringLiteral("keep their names")
                                                                                 : outcome;
        // For example, 5 rows with 3 renamed and 2 unchanged give "5 files: 3 renamed, 2 keep
        // their names."
        parts << QStringLiteral("%1 %2").arg(n).arg(text);
    }
    // With no rows at all, the text is "0 files.".
    const QString files = rows.size() == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(rows.size());
    return parts.isEmpty() ? files + QLatin1Char('.')
                           : files + QStringLiteral(": ") + parts.join(QStringLiteral(", ")) + QLatin1Char('.');
}

std::optional<QList<Step>> PlanRun(QWidget *parent, const Rename::RunRequest &request, Platform::Dialogs &dialogs,
                                   Rename::RunTiming timing)
{
    // The run's own messages are kept back: its closing message is the
    // table; any other (no files, no folder, an error report) is passed on.
    Platform::ScriptedDialogs quiet;
    // The progress box is up from here until the function returns and its destructor hides it.
    ProgressBox progress(parent);
    // The run reports to the progress box and the scripted dialogs, so every message it shows is
    // recorded rather than displayed.
    Rename::SimpleRunView view(progress, quiet);

    Rename::RenameRun run(timing);
    // The run's real code plans the steps, so the preview lists what a run would do.
    run.SetPreview(true);
    // "Cancel" stops the plan between two files and stops the ExifTool
    // programs reading dates; a reader started after that is stopped too,
    // until the plan has returned.
    bool cancelled = false;
    // After a cancel, this timer repeats the stop every 20 ms until Start returns, catching date
    // readers started after the first stop.
    QTimer stopper;
    stopper.setInterval(20);
    auto stop = [&] {
        run.RecordStop();
        Rename::StopExifToolSessions();
        Rename::StopWaitingProcesses();
    };
    QObject::connect(&stopper, &QTimer::timeout, stop);
    // The flag keeps a second "canceled" signal from stopping and restarting the timer again. The
    // box is hidden at once so the cancel shows right away.
    QObject::connect(&progress.Box(), &QProgressDialog::canceled, [&] {
        if (cancelled)
            return;
        cancelled = true;
        stop();
        stopper.start();
        progress.Box().hide();
    });
    // Returns only when the run has ended, whether fully planned or stopped.
    const Rename::RunResult result = run.Start(request, view);
    // No more stop calls once Start has returned.
    stopper.stop();
    // A cancelled plan returns without passing on any of the run's recorded messages.
    if (cancelled)
        return std::nullopt;

    QList<Platform::ScriptedDialogs::Shown> shown = quiet.History();
    // When the run ends Done, its last message is the closing summary, which the table replaces.
    // Every other message is replayed through `dialogs` in the order it came.
    if (result.end == Rename::RunEnd::Done && !shown.isEmpty())
        shown.removeLast();
    for (const Platform::ScriptedDialogs::Shown &message : std::as_const(shown))
        dialogs.MessageBox(message.text, message.buttons, message.icon, message.title);
    // A run that did not end Done gives no preview, after its messages have been shown.
    if (result.end != Rename::RunEnd::Done)
        return std::nullopt;
    return result.items;
}

} // namespace Preview

// All child widgets are parented to the dialog, which deletes them.
PreviewDialog::PreviewDialog(QList<PreviewRow> rows, QWidget *parent)
    : QDialog(parent),
      m_rows(std::move(rows)),
      m_counts(new QLabel(this)),
      m_problemsFirst(new QCheckBox(QStringLiteral("Show problems first"), this)),
      m_table(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("PreviewDialog"));
    setWindowTitle(QStringLiteral("Preview New Names"));

    m_counts->setObjectName(QStringLiteral("PreviewCounts"));
    m_counts->setText(Preview::CountsText(m_rows));
    m_counts->setWordWrap(true);
    m_problemsFirst->setObjectName(QStringLiteral("ProblemsFirst"));
    const bool anyProblem = std::any_of(m_rows.cbegin(), m_rows.cend(), [](const PreviewRow &r) { return r.problem; });
    // Disabled when no row is a problem, since the order could not change.
    m_problemsFirst->setEnabled(anyProblem);

    m_table->setObjectName(QStringLiteral("PreviewTable"));
    QStringList headers;
    for (const Preview::Column &column : Preview::Columns())
        headers << column.header;
    m_table->setHeaderLabels(headers);
    m_table->setRootIsDecorated(false);
    m_table->setUniformRowHeights(true);
    // Sorting stays off so the rows keep the order Fill gives them: list order, or problems first.
    m_table->setSortingEnabled(false);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setTextElideMode(Qt::ElideLeft); // the name matters more than the start of its folder
    // Off so each column keeps the resize mode Columns() gives it.
    m_table->header()->setStretchLastSection(false);
    for (int k = 0; k < Preview::Columns().size(); ++k)
        m_table->header()->setSectionResizeMode(k, Preview::Columns()[k].resize);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *start = buttons->addButton(QStringLiteral("Start Renaming"), QDialogButtonBox::AcceptRole);
    start->setObjectName(QStringLiteral("StartRenaming"));
    QPushButton *close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("Close"));
    close->setDefault(true); // Return does not start a run by accident
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_problemsFirst, &QCheckBox::toggled, this, &PreviewDialog::Fill);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_counts);
    layout->addWidget(m_problemsFirst);
    layout->addWidget(m_table, 1);
    layout->addWidget(buttons);

    // Runs once the columns are set up; it runs again on each toggle of the check box.
    Fill();
    // Wide enough for two paths, never more than the screen gives.
    QSize size(860, 520);
    // Without a parent, the primary screen is used. An available area of 1280×720 bounds the size
    // at 1152×648, leaving 860×520; 800×600 bounds it at 720×540, giving 720×520.
    if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    resize(size);
}

// Rebuilds the whole table from m_rows on every call.
void PreviewDialog::Fill()
{
    // Works on a copy, so unchecking the box brings back list order.
    QList<PreviewRow> rows = m_rows;
    if (m_problemsFirst->isChecked())
        std::stable_partition(rows.begin(), rows.end(), [](const PreviewRow &r) { return r.problem; });
    const QIcon warning = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    // A light red on a light desktop, a dark red under a dark palette: the
    // text keeps the palette's colour and stays readable either way.
    const QBrush problemBack(Platform::ForPalette(QColor(255, 228, 225), palette()));
    // Deletes the previous items before the new ones go in.
    m_table->clear();
    QList<QTreeWidgetItem *> items;
    for (const PreviewRow &row : std::as_const(rows)) {
        auto *item = new QTreeWidgetItem;
        for (int k = 0; k < Preview::Columns().size(); ++k) {
            const Preview::Column &column = Preview::Columns()[k];
            item->setText(k, column.text(row));
            // The tooltip carries the full text, since cells are elided from the left.
            item->setToolTip(k, item->text(k));
            if (!row.problem)
                continue;
            item->setBackground(k, problemBack);
            if (column.marksProblem) {
                item->setIcon(k, warning);
                QFont bold = item->font(k);
                bold.setBold(true);
                item->setFont(k, bold);
            }
        }
        items << item;
    }
    // Added in one call; the table takes ownership of the items.
    m_table->addTopLevelItems(items);
}

PreviewDialog *PreviewDialog::Show(QWidget *window, const Rename::RunRequest &request, Platform::Dialogs &dialogs,
                                   Rename::RunTiming timing, std::function<void()> startRun)
{
    // The plan runs first and blocks this call until it ends or is cancelled.
    const std::optional<QList<Rename::Step>> outcomes = Preview::PlanRun(window, request, dialogs, timing);
    if (!outcomes)
        return nullptr;
    auto *dialog = new PreviewDialog(Preview::Rows(*outcomes), window);
    // The dialog deletes itself once closed, so the returned pointer is good only until then.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // The run starts once the preview has closed, from the window's own
    // event loop, with the settings it previewed: they could not change
    // while the preview covered the window.
    QObject::connect(dialog, &QDialog::accepted, window,
                     [window, startRun = std::move(startRun)] { QTimer::singleShot(0, window, startRun); });
    // open() returns at once and leaves the dialog window-modal over `window`. On accept, startRun
    // is queued on `window` with a zero timer, so it runs after the dialog has closed and the
    // handler has returned, and not at all if `window` is gone.
    dialog->open();
    return dialog;
}
