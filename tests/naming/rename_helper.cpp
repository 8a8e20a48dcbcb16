// Runs one file-mode rename and prints how many files were renamed, so that
// tests can run it as another user: rename_helper SOURCE TARGET exact|loose
#include "naming/FileNaming.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    const bool exact = args[3] == QLatin1String("exact");
    std::printf("%d\n", FileNaming::RenameFilesWild(args[1], args[2], exact, true, false, true));
    return 0;
}
