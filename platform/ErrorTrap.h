// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Dialogs.h"
#include "platform/RuntimeError.h"

#include <QString>

#include <exception>
#include <utility>

namespace Platform {

// Where error reports ask to be sent.
inline constexpr char SupportAddress[] = "support@quenwick.example";
// The title of the error report's message box.
inline constexpr char ErrorReportTitle[] = "Application Error";

// The report-and-continue error trap of the larger handlers.
//
// A procedure labels its steps with line numbers and runs each through Step()
// or Test(). When a step raises, the standard error report is shown and the
// procedure goes on with the next step; values the step was to set keep their
// old values as long as the step assigns them only at its end. A test that
// raises counts as passed, so the steps it guards run.
class ErrorTrap {
public:
    ErrorTrap(Dialogs &dialogs, QString module, QString procedure,
              QString project = QStringLiteral("Tolvane2021/08/31"));

    // Runs `step`; returns false when it raised (after the report).
    template <class F>
    bool Step(int line, F &&step)
    {
        try {
            std::forward<F>(step)();
            return true;
        } catch (const RuntimeError &e) {
            Report(e.Description(), line);
        } catch (const std::exception &e) {
            Report(QString::fromUtf8(e.what()), line);
        }
        return false;
    }

    // Evaluates `test`; a test that raises is reported and taken as true.
    template <class F>
    bool Test(int line, F &&test)
    {
        try {
            return std::forward<F>(test)();
        } catch (const RuntimeError &e) {
            Report(e.Description(), line);
        } catch (const std::exception &e) {
            Report(QString::fromUtf8(e.what()), line);
        }
        return true;
    }

    void Report(const QString &description, int line);

    // "in <project>.<module>.<procedure> "
    QString Location() const;
    static QString ReportText(const QString &description, const QString &location, int line);

private:
    Dialogs &m_dialogs;
    QString m_module;
    QString m_procedure;
    QString m_project;
};

} // namespace Platform
