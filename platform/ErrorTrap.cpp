// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ErrorTrap.h"

namespace Platform {

ErrorTrap::ErrorTrap(Dialogs &dialogs, QString module, QString procedure, QString project)
    : m_dialogs(dialogs), m_module(std::move(module)), m_procedure(std::move(procedure)), m_project(std::move(project))
{
}

// For project "P", module "M" and procedure "Run" this gives "in P.M.Run "; the trailing space
// lets ReportText append "at line" straight after it.
QString ErrorTrap::Location() const { return QStringLiteral("in %1.%2.%3 ").arg(m_project, m_module, m_procedure); }

QString ErrorTrap::ReportText(const QString &description, const QString &location, int line)
{
    // The description comes first, then a line break, then the location with the line number, and
    // last the request to send a screenshot to SupportAddress.
    return description + QStringLiteral("\r\n") + location + QStringLiteral("at line ") + QString::number(line)
           + QStringLiteral("\r\rPlease email screenshot of this message to ") + QLatin1String(SupportAddress);
}

void ErrorTrap::Report(const QString &description, int line)
{
    // Step and Test call this when a step raises, and they return only after this call, so the
    // warning box with its single OK button comes before the next step.
    m_dialogs.MessageBox(ReportText(description, Location(), line), Buttons::Ok, Icon::Warning,
                         QString::fromLatin1(ErrorReportTitle));
}

} // namespace Platform
