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
#include <optional>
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

// What a preview shows for each listed file, in list order: as text, or as
// tab-separated lines for scripts.
QString PreviewText(const QList<Rename::ItemOutcome> &items, const QList<QByteArray> &notHandled, bool tsv)
{
    using Rename::ItemOutcome;
    QString text;
    for (const ItemOutcome &item : items) {
        const QString source = Cli::ShowName(item.source);
        const QString target = Cli::ShowName(item.target);
        switch (item.kind) {
        case ItemOutcome::Renamed:
        case ItemOutcome::Copied:
            text += tsv ? QStringLiteral("%1\t%2\t%3\n").arg(item.kind == ItemOutcome::Renamed ? "rename" : "copy",
                                                             source, target)
                        : QStringLiteral("%1 -> %2\n").arg(source, target);
            break;
        case ItemOutcome::Unchanged:
            text += tsv ? QStringLiteral("unchanged\t%1\t%1\n").arg(source)
                        : QStringLiteral("%1: keeps its name\n").arg(source);
            break;
        case ItemOutcome::Undated:
            text += tsv ? QStringLiteral("undated\t%1\t\n").arg(source) : QStringLiteral("%1: no date\n").arg(source);
            break;
        case ItemOutcome::Failed:
            text += tsv ? QStringLiteral("fail\t%1\t\n").arg(source)
                        : QStringLiteral("%1: could not be renamed or copied\n").arg(source);
            break;
        }
    }
    for (const QByteArray &path : notHandled)
        text += tsv ? QStringLiteral("not-text\t%1\t\n").arg(Cli::ShowName(path))
                    : QStringLiteral("%1: name is not valid text\n").arg(Cli::ShowName(path));
    return tsv ? text : text + QLatin1Char('\n');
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

    const Cli::CliArguments args = Cli::ParseCliArguments(rawArguments);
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
    // the program at the next such point, and a run's journal then says that
    // the run was stopped.
    Rename::RenameRun *running = nullptr;
    Cli::EndOnSignals([&running] {
        if (running)
            running->RecordStop();
    });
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
        Rename::RenameRun run({}, args.perFile ? Rename::Engine::PerFile : Rename::Engine::Fast);
        run.SetPreview(args.dryRun);
        // Every rename and copy goes into the run's journal, for --undo; a
        // preview moves nothing and keeps none.
        std::optional<Rename::JournalRecorder> recorder;
        if (!args.dryRun) {
            recorder.emplace();
            run.SetRecorder(&*recorder);
        }
        running = &run;
        result = run.Start(view);
        running = nullptr;
    }

    const bool done = result.end == Rename::RunEnd::Done;
    if (done && args.dryRun)
        ConsoleStream::Out().Write(PreviewText(result.items, notHandled, args.tsv));
    // Messages go to standard output after a run, to standard error when it
    // could not start; tab-separated lines keep standard output to themselves.
    ConsoleStream &out = done && !args.tsv ? ConsoleStream::Out() : ConsoleStream::Err();
    if (done) {
        // The run's closing message, with each name shown safely.
        if (!args.tsv)
            out.Write(Cli::ConsoleText(Rename::RenameRun::DoneMessage(
                          Cli::ShowNames(result.undated), Cli::ShowNames(result.failed),
                          Cli::ShowNames(result.notProcessed),
                          Rename::RenameRun::CountsLine(result, Cli::ShowName(result.outputFolder))))
                      + QLatin1Char('\n'));
    } else {
        for (const QString &message : dialogs.Messages())
            out.Write(Cli::ConsoleText(message) + QLatin1Char('\n'));
    }
    if (!notHandled.isEmpty() && !args.tsv)
        out.Write(NotHandledSection(notHandled));
    if (skippedNames > 0)
        out.Write(QStringLiteral("\n%1\n").arg(Cli::ConsoleText(FileListing::SkippedNamesMessage(skippedNames))));
    if (!done)
        return CannotRun;
    const bool allHandled = notHandled.isEmpty() && skippedNames == 0;
    return result.undated.isEmpty() && result.failed.isEmpty() && allHandled ? AllDone : SomeNotRenamed;
}
