// ferrowyn-cli: the rename run from the command line.

#include "app/cli/CliArguments.h"
#include "app/cli/Console.h"
#include "platform/TempFolder.h"
#include "rename/DateReader.h"
#include "rename/FileRoutines.h"
#include "rename/RenameRun.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

enum ExitStatus { AllDone = 0, SomeNotRenamed = 1, CannotRun = 2 };

int g_signalPipe[2] = {-1, -1};

void OnSignal(int signal)
{
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

// Ctrl+C or a termination request ends the program at the next point where
// the run lets events run, without leaving the run's private folder behind.
void EndOnSignals()
{
    if (::pipe(g_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        Rename::StopWaitingProcesses();
        Platform::RemovePrivateTempFolders();
        std::fputs("\nferrowyn-cli: stopped\n", stderr);
        std::_Exit(130);
    });
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, OnSignal);
}

int Fail(const QString &message)
{
    std::fprintf(stderr, "ferrowyn-cli: %s\n", qPrintable(Cli::ConsoleText(message)));
    return CannotRun;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ferrowyn-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(FERROWYN_VERSION));

    const Cli::CliArguments args = Cli::ParseCliArguments(app.arguments().mid(1));
    if (args.help) {
        std::fputs(qPrintable(Cli::UsageText()), stdout);
        return AllDone;
    }
    if (args.version) {
        std::printf("ferrowyn-cli %s\n", FERROWYN_VERSION);
        return AllDone;
    }
    if (!args.error.isEmpty())
        return Fail(args.error + QStringLiteral("\n\n") + Cli::UsageText());
    for (const QString &path : args.paths)
        if (Main::FolderExists(path))
            return Fail(QStringLiteral("%1 is a folder; list the photos themselves").arg(path));

    EndOnSignals();
    Cli::ConsoleDialogs dialogs;
    Rename::RunResult result;
    {
        Cli::ConsoleProgressBar bar(stderr);
        Rename::SimpleRunView view(bar, dialogs);
        // A run takes full paths, as the window's list holds them.
        for (const QString &path : args.paths)
            view.list.Add(QFileInfo(path).absoluteFilePath());
        view.option1 = !args.inPlace;
        view.option2 = args.inPlace;
        view.option3 = !args.customFormat;
        view.option4 = args.customFormat;
        view.text1 = args.outputFolder;
        view.text2 = args.format;
        Rename::RenameRun run;
        result = run.Start(view);
    }

    std::FILE *out = result.end == Rename::RunEnd::Done ? stdout : stderr;
    for (const QString &message : dialogs.Messages())
        std::fprintf(out, "%s\n", qPrintable(Cli::ConsoleText(message)));
    if (result.end != Rename::RunEnd::Done)
        return CannotRun;
    return result.undated.isEmpty() && result.failed.isEmpty() ? AllDone : SomeNotRenamed;
}
