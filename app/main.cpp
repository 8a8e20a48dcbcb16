// ferrowyn: the main window. Paths given on the command line are added to
// the list as a drop adds them, so a file manager's "Open with" works.

#include "app/CommandLinePaths.h"
#include "app/Form1.h"
#include "platform/QtDialogs.h"
#include "platform/Settings.h"

#include <QApplication>
#include <QDir>

#include <cstdlib>
#include <memory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ferrowyn"));
    QCoreApplication::setApplicationVersion(QStringLiteral(FERROWYN_VERSION));

    // QApplication has taken its own options out of argv; the rest are
    // read as bytes, so that a name that is not valid text is not mistaken
    // for another file's.
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QByteArray(argv[i]);
    const CommandLinePaths given = ReadCommandLinePaths(arguments, QDir::currentPath());

    auto settings = std::make_unique<Platform::IniSettingsStore>();
    Platform::QtDialogs dialogs;
    // Closing the window ends the program at once, also in the middle of a
    // run; every setting was written when it changed, so only the file's
    // pending write is flushed.
    Form1 window(Form1Services::Desktop(dialogs, *settings, [&settings] {
        settings.reset();
        std::_Exit(0);
    }));
    // A settings file that could not be read, or a value cut to length, is
    // told once, after the window has started on what could be read.
    settings->SetNoticeHandler(
        [&dialogs](const QString &notice) { static_cast<Platform::Dialogs &>(dialogs).MessageBox(notice); });
    window.show();
    window.AddPaths(given.paths, given.unusable);
    return app.exec();
}
