// ferrowyn: the main window. Paths given on the command line are added to
// the list as a drop adds them, so a file manager's "Open with" works.

#include "app/Form1.h"
#include "platform/QtDialogs.h"
#include "platform/Settings.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cstdlib>
#include <memory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ferrowyn"));
    QCoreApplication::setApplicationVersion(QStringLiteral(FERROWYN_VERSION));

    // QApplication has taken its own options out of argv. A name whose bytes
    // do not survive decoding would stand for a different file: left out.
    QStringList paths;
    int unusable = 0;
    for (int i = 1; i < argc; ++i) {
        const QByteArray bytes(argv[i]);
        if (bytes.isEmpty())
            continue;
        if (QFile::encodeName(QFile::decodeName(bytes)) != bytes) {
            ++unusable;
            continue;
        }
        paths << QDir::current().absoluteFilePath(QFile::decodeName(bytes));
    }

    auto settings = std::make_unique<Platform::IniSettingsStore>();
    Platform::QtDialogs dialogs;
    // Closing the window ends the program at once, also in the middle of a
    // run; every setting was written when it changed, so only the file's
    // pending write is flushed.
    Form1 window(Form1Services::Desktop(dialogs, *settings, [&settings] {
        settings.reset();
        std::_Exit(0);
    }));
    window.show();
    window.AddPaths(paths, unusable);
    return app.exec();
}
