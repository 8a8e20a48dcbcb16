// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Dialogs.h"
#include "rename/RenameRun.h"

#include <QDialog>
#include <QHeaderView>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QTreeWidget;

// One row of the preview: a listed file and what the run would do with it.
struct PreviewRow {
    int item = 0;         // 1-based place in the list
    QString current;      // the listed path
    QString newName;      // the new name; with its folder when the folder changes; empty when none
    QString outcome;      // "renamed", "copied", "keeps its name", "no date", ...
    bool problem = false; // no date, could not be renamed or copied, not text

    bool operator==(const PreviewRow &) const = default;
};

namespace Preview {

// A column of the preview's table: a new column is one more entry of
// Columns() (with, where it shows more of the plan, a field of PreviewRow).
struct Column {
    QString header;
    QHeaderView::ResizeMode resize;
    QString (*text)(const PreviewRow &row);
    bool marksProblem; // a problem row's warning icon and bold text go here
};
const QList<Column> &Columns();

// The rows for the run's planned outcomes, in list order.
QList<PreviewRow> Rows(const QList<Rename::Step> &outcomes);

// The counts shown above the table, e.g. "5 files: 3 renamed, 1 keeps its
// name, 1 no date."
QString CountsText(const QList<PreviewRow> &rows);

// Plans the run with the very code of a run (a preview touches nothing),
// showing the progress of reading the dates in a box with "Cancel". nullopt
// when the user cancelled, or when the run could not start (its message,
// such as "No files added.", is then shown through `dialogs`).
std::optional<QList<Rename::Step>> PlanRun(QWidget *parent, const Rename::RunRequest &request,
                                           Platform::Dialogs &dialogs, Rename::RunTiming timing);

} // namespace Preview

// "Preview New Names": the table of the new names, the counts above it, and
// "Start Renaming" (accepts the dialog) and "Close".
class PreviewDialog : public QDialog {
    Q_OBJECT

public:
    PreviewDialog(QList<PreviewRow> rows, QWidget *parent = nullptr);

    const QList<PreviewRow> &Rows() const { return m_rows; }

    // Plans the run, then opens the preview over `window` without waiting;
    // "Start Renaming" closes it and calls `startRun` once the preview is
    // gone. Nothing is opened when the plan was cancelled or could not be made.
    static PreviewDialog *Show(QWidget *window, const Rename::RunRequest &request, Platform::Dialogs &dialogs,
                               Rename::RunTiming timing, std::function<void()> startRun);

private:
    void Fill();

    QList<PreviewRow> m_rows;
    QLabel *m_counts;
    QCheckBox *m_problemsFirst;
    QTreeWidget *m_table;
};
