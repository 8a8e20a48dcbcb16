// SPDX-License-Identifier: GPL-3.0-or-later
// Opens a settings store as the window does at start-up, so that tests can
// run it as an unprivileged user (root reads any file):
//   settings_helper FILE           reads Text2 and writes it back unchanged
//   settings_helper FILE VALUE     the same, then stores VALUE under Text2
// Prints each notice on a line of its own, then the value Text2 read.
#include "platform/Settings.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || args.size() > 3)
        return 2;
    Platform::IniSettingsStore store(args[1]);
    const QString text2 = store.Read(QStringLiteral("Text2"), QStringLiteral("(YYYY)"));
    store.Write(QStringLiteral("Text2"), text2);
    if (args.size() == 3)
        store.Write(QStringLiteral("Text2"), args[2]);
    for (const QString &notice : store.TakeNotices())
        std::printf("notice: %s\n", qPrintable(notice));
    std::printf("Text2: %s\n", qPrintable(text2));
    return 0;
}
