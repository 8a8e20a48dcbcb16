// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// A file name as the window's tables and reports show it: each control
// character (a line end, an escape) as "\n", "\r", "\t" or "\xNN", so that a
// name is one line and cannot pass for another or for the text around it.
inline QString ShownName(const QString &name)
{
    QString shown;
    shown.reserve(name.size());
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u == u'\n')
            shown += QLatin1String("\\n");
        else if (u == u'\r')
            shown += QLatin1String("\\r");
        else if (u == u'\t')
            shown += QLatin1String("\\t");
        else if (u < 0x20 || (u >= 0x7f && u < 0xa0) || u == 0x2028 || u == 0x2029)
            shown += QStringLiteral("\\x%1").arg(static_cast<uint>(u), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}
