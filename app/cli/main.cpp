// SPDX-License-Identifier: GPL-3.0-or-later
// ferrowyn-cli: the rename run from the command line.

#include "app/cli/CliArguments.h"
#include "app/cli/Console.h"
#include "app/cli/ProcessSetup.h"
#include "app/cli/UndoCommand.h"
#include "filelist/AddFiles.h"
#include "platform/ErrorTrap.h"
#include "platform/ExifTool.h"
#include "platform/FileSystem.h"
#include "platform/Memory.h"
#include "rename/ClockShifts.h"
#include "rename/RenameRun.h"
#include "rename/journal/Journal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <optional>
#include <system_error>

namespace {

enum ExitStatus {
    AllDone = 0,
    SomeNotRenamed = 1,
    CannotRun = 2,
    Stopped = 130, // by a signal, as a shell reports it
};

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

// A reason as the end of a line: " (reason)", or nothing.
QString Because(const QString &reason)
{
    return reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(Cli::ConsoleText(reason));
}

// The reasons known for files that were left undated or could not be
// renamed or copied, one line each.
QString ReasonsSection(const Rename::RunResult &result)
{
    QString text;
    for (const Rename::Step &item : result.items)
        if (const QString why = result.reasons.value(item.source); !why.isEmpty())
            text += QStringLiteral("%1: %2\n").arg(Cli::ShowName(item.source), Cli::ConsoleText(why));
    return text.isEmpty() ? text : QStringLiteral("\nWhy:\n") + text;
}

// Writes what a preview shows for each listed file, in list order: as
// text, or as tab-separated lines for scripts. Written in pieces, so that a
// long list's preview is never held whole.
void WritePreview(ConsoleStream &out, const QList<Rename::Step> &items, const QHash<QString, QString> &reasons,
                  const QList<QByteArray> &notHandled, bool tsv)
{
    using Rename::Step;
    constexpr qsizetype Piece = 32768;
    QString text;
    for (const Step &item : items) {
        if (text.size() >= Piece) {
            if (!out.Write(text))
                return;
            text.clear();
        }
        const QString source = Cli::ShowName(item.source);
        const QString target = Cli::ShowName(item.target);
        switch (item.kind) {
        case Step::Renamed:
        case Step::Copied:
            text +=
                tsv ? QStringLiteral("%1\t%2\t%3\n").arg(item.kind == Step::Renamed ? "rename" : "copy", source, target)
                    : QStringLiteral("%1 -> %2\n").arg(source, target);
            // Its companions, each on an indented line under it.
            for (const Rename::Member &member : item.companions)
                if (member.target != member.source)
                    text += tsv ? QStringLiteral("companion\t%1\t%2\n")
                                      .arg(Cli::ShowName(member.source), Cli::ShowName(member.target))
                                : QStringLiteral("    %1 -> %2\n")
                                      .arg(Cli::ShowName(member.source), Cli::ShowName(member.target));
            break;
        case Step::Unchanged:
            text += tsv ? QStringLiteral("unchanged\t%1\t%1\n").arg(source)
                        : QStringLiteral("%1: keeps its name\n").arg(source);
            break;
        case Step::Undated:
            text += tsv ? QStringLiteral("undated\t%1\t\n").arg(source)
                        : QStringLiteral("%1: no date%2\n").arg(source, Because(reasons.value(item.source)));
            break;
        case Step::Failed:
            text += tsv ? QStringLiteral("fail\t%1\t\n").arg(source)
                        : QStringLiteral("%1: could not be renamed or copied%2\n")
                              .arg(source, Because(reasons.value(item.source)));
            break;
        }
    }
    for (const QByteArray &path : notHandled)
        text += tsv ? QStringLiteral("not-text\t%1\t\n").arg(Cli::ShowName(path))
                    : QStringLiteral("%1: name is not valid text\n").arg(Cli::ShowName(path));
    if (!tsv)
        text += QLatin1Char('\n');
    out.Write(text);
}

} // namespace

int main(int argc, char *argv[])
{
    Platform::ReturnLargeBlocksWhenFreed();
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
    if (!args.inPlace && !args.listCameras && !QDir::isAbsolutePath(args.outputFolder) && !currentFolderIsText)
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

    // From here on the folder scan and the run let events run. A signal
    // stops a run before its next photo, which then prints its report, the
    // photos not processed listed; a second signal, or one during the scan,
    // ends the program at once (a run's journal then says it was stopped).
    Rename::RenameRun *running = nullptr;
    int signals = 0;
    Cli::EndOnSignals([&running, &signals] {
        if (running && ++signals == 1) {
            // The photo whose date is being read is left as it is.
            running->RequestStop(false);
            Cli::StopReadingDates();
            return true;
        }
        if (running)
            running->RecordStop();
        return false;
    });
    Cli::ConsoleDialogs dialogs;
    Rename::RunResult result;
    int skippedNames = 0, alreadyListed = 0;
    QStringList skipped, unreadable, special;
    {
        Cli::ConsoleProgressBar bar(ConsoleStream::Err());
        Rename::SimpleRunView view(bar, dialogs);
        FileListing::MemoryFileList list;
        // The list, in the order of the arguments: a folder's tree as "Add All
        // JPG File(s) In Folder" scans it, a file as a drop adds it. A run
        // takes full paths, as the window's list holds them.
        Platform::ErrorTrap trap(dialogs, QStringLiteral("Form1"), QStringLiteral("PushButton4_Click"));
        // The output folder is not scanned, so that copies are never taken
        // for photos on the next run over the same tree.
        const QStringList excluded = args.inPlace || args.listCameras ? QStringList()
                                                  : QStringList{QFileInfo(args.outputFolder).absoluteFilePath()};
        // ".jpg" and "*.jpg" are taken as "jpg".
        const QString extension = FileListing::NormalizeExtension(args.extension);
        for (const QString &path : paths) {
            const int attributes = Platform::FileAttributes(path);
            if (attributes >= 0 && (attributes & Platform::AttrDirectory)) {
                const auto scan = FileListing::AddFolderTree(list, path, extension, dialogs, &trap,
                                                             Platform::HostCodePage(), excluded);
                skippedNames += scan.skippedNames;
                alreadyListed += scan.alreadyListed;
                skipped << scan.skipped;
                unreadable << scan.unreadable;
            } else if (Platform::IsSpecialFile(path)) {
                // Never opened: reading a FIFO or a device can block for ever.
                special << path;
            } else {
                // A photo named twice would be copied twice.
                FileListing::ScanResult added;
                FileListing::AddIfNotListed(list, path, added);
                alreadyListed += added.alreadyListed;
            }
        }
        // The run's request, from the arguments.
        Rename::RunRequest request;
        request.paths = list.TakeItems();
        request.destination = args.inPlace ? Rename::Destination::InPlace : Rename::Destination::Folder;
        request.outputFolder = args.outputFolder;
        request.format = Rename::FixNameFormat(!args.customFormat, args.customFormat, args.format);
        request.engine = args.perFile ? Rename::Engine::PerFile : Rename::Engine::Fast;
        request.companions = args.companions;
        request.burstOrder = args.burstListOrder ? Rename::BurstOrder::List : Rename::BurstOrder::Shot;
        request.shifts = args.shifts;
        // The cameras, listed or checked against the offsets given for them.
        const bool byCamera = std::any_of(args.shifts.cbegin(), args.shifts.cend(),
                                          [](const Rename::ClockShift &shift) { return !shift.camera.isEmpty(); });
        if (args.listCameras || byCamera) {
            const std::optional<QString> exifTool = Platform::FindExifTool();
            if (!exifTool || !Platform::ExifToolRuns(*exifTool))
                return Fail(Platform::ExifToolMissingMessage());
            const QList<Rename::CameraSummary> cameras = Rename::ListCameras(request.paths, *exifTool);
            if (args.listCameras) {
                QString lines;
                for (const Rename::CameraSummary &camera : cameras)
                    lines += QStringLiteral("%1\t%2\t%3\t%4\n")
                                 .arg(camera.name, QString::number(camera.count), camera.first, camera.last);
                ConsoleStream::Out().Write(lines);
                return AllDone;
            }
            for (const Rename::ClockShift &shift : std::as_const(request.shifts))
                if (!shift.camera.isEmpty()
                    && std::none_of(cameras.cbegin(), cameras.cend(),
                                    [&](const Rename::CameraSummary &c) { return c.name == shift.camera; }))
                    return Fail(QStringLiteral("--shift: no listed photo was taken with the camera \"%1\"; "
                                               "--list-cameras shows their names")
                                    .arg(shift.camera));
        }
        Rename::RenameRun run;
        run.SetPreview(args.dryRun);
        // Every rename and copy goes into the run's journal, for --undo; a
        // preview moves nothing and keeps none.
        std::optional<Rename::JournalRecorder> recorder;
        if (!args.dryRun) {
            recorder.emplace();
            run.SetRecorder(&*recorder);
        }
        running = &run;
        result = run.Start(request, view);
        running = nullptr;
    }

    const bool done = result.end == Rename::RunEnd::Done;
    if (done && args.dryRun)
        WritePreview(ConsoleStream::Out(), result.items, result.reasons, notHandled, args.tsv);
    // Messages go to standard output after a run, to standard error when it
    // could not start; tab-separated lines keep standard output to themselves.
    ConsoleStream &out = done && !args.tsv ? ConsoleStream::Out() : ConsoleStream::Err();
    if (done) {
        // The run's closing message, with each name shown safely.
        if (!args.tsv) {
            out.Write(
                Cli::ConsoleText(Rename::RenameRun::DoneMessage(
                    Cli::ShowNames(result.undated), Cli::ShowNames(result.failed), Cli::ShowNames(result.notProcessed),
                    Rename::RenameRun::CountsLine(result, Cli::ShowName(result.outputFolder))))
                + QLatin1Char('\n'));
            if (!args.dryRun)
                out.Write(ReasonsSection(result));
        }
    } else {
        for (const QString &message : dialogs.Messages())
            out.Write(Cli::ConsoleText(message) + QLatin1Char('\n'));
    }
    if (!notHandled.isEmpty() && !args.tsv)
        out.Write(NotHandledSection(notHandled));
    if (!special.isEmpty())
        out.Write(QLatin1Char('\n') + FileListing::SpecialFilesMessage(Cli::ShowNames(special), QStringLiteral("\n"))
                  + QLatin1Char('\n'));
    if (!unreadable.isEmpty())
        out.Write(QStringLiteral("\n%1\n").arg(Cli::ConsoleText(FileListing::UnreadableFoldersMessage(unreadable))));
    if (skippedNames > 0)
        out.Write(
            QStringLiteral("\n%1\n").arg(Cli::ConsoleText(FileListing::SkippedNamesMessage(skippedNames, skipped))));
    if (alreadyListed > 0)
        out.Write(QStringLiteral("\n%1\n").arg(FileListing::AlreadyListedMessage(alreadyListed)));
    if (!done)
        return CannotRun;
    if (signals > 0)
        return Stopped;
    const bool allHandled = notHandled.isEmpty() && skippedNames == 0 && unreadable.isEmpty() && special.isEmpty();
    return result.undated.isEmpty() && result.failed.isEmpty() && allHandled ? AllDone : SomeNotRenamed;
}
