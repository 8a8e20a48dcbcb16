// ferrowyn-cli: the rename run from the command line.

#include "app/cli/CliArguments.h"
#include "app/cli/Console.h"
#include "app/cli/ProcessSetup.h"
#include "app/cli/UndoCommand.h"
#include "filelist/AddFiles.h"
#include "platform/ErrorTrap.h"
#include "platform/FileSystem.h"
#include "rename/Journal.h"
#include "rename/RenameRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace {

enum ExitStatus { AllDone = 0, SomeNotRenamed = 1, CannotRun = 2 };

using Cli::ConsoleStream;

int Fail(const QString &message)
{
    ConsoleStream::Err().Write(QStringLiteral("ferrowyn-cli: %1\n").arg(Cli::ConsoleText(message)));
    return CannotRun;
}

// The bytes of the current folder, empty when it cannot be read.
QByteArray CurrentFolderBytes()
{
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    return error ? QByteArray() : QByteArray::fromStdString(current.native());
}

QByteArray AbsoluteBytes(const QByteArray &path, const QByteArray &currentFolder)
{
    return path.startsWith('/') ? path : currentFolder + '/' + path;
}

// The closing section for arguments that were never acted on.
QString NotHandledSection(const QList<QByteArray> &paths)
{
    QString text = QStringLiteral("\nThese files:\n");
    for (const QByteArray &path : paths)
        text += QLatin1Char('\n') + Cli::ShowName(path);
    return text + QStringLiteral("\n\nwere not handled because their names are not valid text.\n");
}

} // namespace

int main(int argc, char *argv[])
{
    Cli::OpenMissingStandardFiles();
    Cli::SurviveBrokenPipes();
    // The bytes as given: the application object decodes them, and bytes
    // that are not text do not survive that.
    QList<QByteArray> rawArguments;
    for (int i = 0; i < argc; ++i)
        rawArguments << QByteArray(argv[i]);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ferrowyn-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(FERROWYN_VERSION));

    Cli::CliArguments args = Cli::ParseCliArguments(rawArguments);
    if (args.help) {
        ConsoleStream::Out().Write(Cli::UsageText());
        return AllDone;
    }
    if (args.version) {
        ConsoleStream::Out().Write(QStringLiteral("ferrowyn-cli %1\n").arg(QStringLiteral(FERROWYN_VERSION)));
        return AllDone;
    }
    if (!args.error.isEmpty())
        return Fail(args.error + QStringLiteral("\n\n") + Cli::UsageText());
    if (args.undo)
        return Cli::UndoCommand(args.undoFile);
    if (args.listRuns)
        return Cli::ListRunsCommand();

    // A relative path is only as good as the current folder's name: Qt makes
    // it absolute with the decoded folder name, which may be another folder.
    const QByteArray currentFolder = CurrentFolderBytes();
    const bool currentFolderIsText = Cli::IsTextName(currentFolder) && !currentFolder.isEmpty();
    if (!args.inPlace && !QDir::isAbsolutePath(args.outputFolder) && !currentFolderIsText)
        return Fail(QStringLiteral("the current folder's name is not valid text: give --output as a full path"));
    QList<QByteArray> notHandled;
    for (const QByteArray &path : args.notText)
        notHandled << AbsoluteBytes(path, currentFolder);
    QStringList paths;
    for (const QString &path : args.paths) {
        if (QDir::isAbsolutePath(path) || currentFolderIsText)
            paths << QFileInfo(path).absoluteFilePath();
        else
            notHandled << AbsoluteBytes(QFile::encodeName(path), currentFolder);
    }

    // From here on the folder scan and the run let events run: a signal ends
    // the program at the next such point.
    Cli::EndOnSignals();
    Cli::ConsoleDialogs dialogs;
    Rename::RunResult result;
    int skippedNames = 0;
    {
        Cli::ConsoleProgressBar bar(ConsoleStream::Err());
        Rename::SimpleRunView view(bar, dialogs);
        // The list, in the order of the arguments: a folder's tree as "Add All
        // JPG File(s) In Folder" scans it, a file as a drop adds it. A run
        // takes full paths, as the window's list holds them.
        Platform::ErrorTrap trap(dialogs, QStringLiteral("Form1"), QStringLiteral("PushButton4_Click"));
        for (const QString &path : paths) {
            const int attributes = Platform::FileAttributes(path);
            if (attributes >= 0 && (attributes & Platform::AttrDirectory)) {
                const auto scan = FileListing::AddFolderTree(view.list, path, args.extension, dialogs, &trap);
                skippedNames += scan.skippedNames;
            } else {
                view.list.Add(path);
            }
        }
        view.option1 = !args.inPlace;
        view.option2 = args.inPlace;
        view.option3 = !args.customFormat;
        view.option4 = args.customFormat;
        view.text1 = args.outputFolder;
        view.text2 = args.format;
        Rename::RenameRun run;
        // Every rename and copy goes into the run's journal, for --undo.
        Rename::JournalRecorder recorder;
        run.SetRecorder(&recorder);
        result = run.Start(view);
    }

    const bool done = result.end == Rename::RunEnd::Done;
    ConsoleStream &out = done ? ConsoleStream::Out() : ConsoleStream::Err();
    if (done) {
        // The run's closing message, with each name shown safely.
        out.Write(Cli::ConsoleText(Rename::RenameRun::DoneMessage(Cli::ShowNames(result.undated),
                                                                  Cli::ShowNames(result.failed)))
                  + QLatin1Char('\n'));
    } else {
        for (const QString &message : dialogs.Messages())
            out.Write(Cli::ConsoleText(message) + QLatin1Char('\n'));
    }
    if (!notHandled.isEmpty())
        out.Write(NotHandledSection(notHandled));
    if (skippedNames > 0)
        out.Write(QStringLiteral("\n%1\n").arg(Cli::ConsoleText(FileListing::SkippedNamesMessage(skippedNames))));
    if (!done)
        return CannotRun;
    const bool allHandled = notHandled.isEmpty() && skippedNames == 0;
    return result.undated.isEmpty() && result.failed.isEmpty() && allHandled ? AllDone : SomeNotRenamed;
}
