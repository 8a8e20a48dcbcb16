// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/CliArguments.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFile>

namespace Cli {

namespace {

// An argument that is not text is handed to the parser as its decoded text
// followed by a mark holding its index, so that it can be told apart from a
// real argument that decodes the same. The mark is a lone surrogate, which
// decoding bytes never yields.
const QChar Mark(0xD800);

// Example: bytes at argv index 3 become their decoded text, a mark, "3", a mark. The index counts
// the program name, so ParseCliArguments can fetch the raw bytes again with
// arguments.value(index).
QString Marked(const QByteArray &argument, qsizetype index)
{
    return QFile::decodeName(argument) + Mark + QString::number(index) + Mark;
}

// The index of the argument that a marked text stands for, -1 when the text
// carries no mark.
qsizetype MarkedIndex(const QString &text)
{
    // Only the first mark pair is read: text before it, such as the decoded name, is ignored, and
    // the digits between the two marks give the index, 3 for name + mark + "3" + mark.
    const qsizetype start = text.indexOf(Mark);
    if (start < 0)
        return -1;
    const qsizetype end = text.indexOf(Mark, start + 1);
    return text.mid(start + 1, end - start - 1).toLongLong();
}

// The text without its marks, for messages.
QString Unmarked(QString text)
{
    // Removes each mark pair together with the digits between them, so a parser message quoting x
    // + mark + "3" + mark shows just x; a mark with no partner is removed alone. The search
    // restarts after each removal because the text has shifted.
    for (qsizetype start = text.indexOf(Mark); start >= 0; start = text.indexOf(Mark)) {
        const qsizetype end = text.indexOf(Mark, start + 1);
        text.remove(start, end < 0 ? 1 : end - start + 1);
    }
    return text;
}

// Every option the tool accepts, built anew for each parser so that UsageText and
// ParseCliArguments describe and accept the same set. Options with a default (--ext,
// --burst-order, --format-output) report it through QCommandLineParser::value when absent while
// isSet stays false, and the checks below rely on that difference.
struct Options {
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this text.")};
    QCommandLineOption version{QStringLiteral("version"), QStringLiteral("Show the version.")};
    QCommandLineOption output{QStringLiteral("output"),
                              QStringLiteral("Copy each dated photo into the folder DIR under its new name."),
                              QStringLiteral("DIR")};
    QCommandLineOption inPlace{QStringLiteral("in-place"),
                               QStringLiteral("Rename each dated photo in its own folder.")};
    QCommandLineOption format{QStringLiteral("format"),
                              QStringLiteral("Custom name format: YYYY MM DD HH NN SS (in capitals) stand for the "
                                             "year, month, day, hour, minute and second, and one of them is "
                                             "needed; ( and ) are removed; each / is a folder step, made where "
                                             "missing. Without it names read YYYY-MM-DD-HH_NN_SS."),
                              QStringLiteral("TEXT")};
    QCommandLineOption extension{QStringLiteral("ext"),
                                 QStringLiteral("In folders, list the files whose names end in .EXT (any letter "
                                                "case; * for every file). Default: jpg."),
                                 QStringLiteral("EXT"), QStringLiteral("jpg")};
    QCommandLineOption perFile{QStringLiteral("per-file"),
                               QStringLiteral("Read each photo's date with its own ExifTool run right before it "
                                              "moves, with a half-second pause (the window's \"Engine\" setting "
                                              "\"PerFile\" does the same). Without it "
                                              "every date is read first: in-process where that gives ExifTool's "
                                              "answer, else by one ExifTool kept running. Both give the same names, "
                                              "but for photos of the same second: read one by one, they are "
                                              "numbered in list order, whatever --burst-order says.")};
    QCommandLineOption companions{QStringLiteral("companions"),
                                  QStringLiteral("Rename or copy each photo's companion files with it under its new "
                                                 "name: its raw file (cr2, nef, arw, dng, ...), sidecars (NAME.xmp, "
                                                 "NAME.EXT.xmp), .aae and .thm files of the same base name in its "
                                                 "folder. The default.")};
    QCommandLineOption noCompanions{QStringLiteral("no-companions"),
                                    QStringLiteral("Rename or copy the listed files alone, leaving companion files "
                                                   "as they are.")};
    QCommandLineOption burstOrder{QStringLiteral("burst-order"),
                                  QStringLiteral("How photos that get the same name are numbered: \"shot\" "
                                                 "by the fraction of the second each was taken at "
                                                 "(SubSecTimeOriginal, else the fraction in the date; none counts "
                                                 "as the start of the second), then in list order; \"list\" in "
                                                 "list order. A photo already named so keeps its name. Default: shot."),
                                  QStringLiteral("ORDER"), QStringLiteral("shot")};
    QCommandLineOption shift{QStringLiteral("shift"),
                             QStringLiteral("Move the dates of the photos of CAMERA (as --list-cameras names it; "
                                            "without CAMERA= every other photo) by OFFSET before they name the "
                                            "photos: [+|-][DAYSd ]H:MM[:SS], such as +1:00:00, -0:05 or "
                                            "+1d 02:00:00. The photos themselves are not changed. May be given "
                                            "once per camera."),
                             QStringLiteral("[CAMERA=]OFFSET")};
    QCommandLineOption listCameras{QStringLiteral("list-cameras"),
                                   QStringLiteral("Print the cameras of the photos PATH names, one a line: its "
                                                  "name, a tab, the number of photos, the first and the last "
                                                  "date, tab-separated. Renames nothing.")};
    QCommandLineOption dryRun{QStringLiteral("dry-run"),
                              QStringLiteral("Show, for every listed file in list order, its new path (or why it "
                                             "would not get one) and the closing message the run would show; "
                                             "touch nothing. It reads every date first, also with --per-file "
                                             "(the names are the same).")};
    QCommandLineOption formatOutput{QStringLiteral("format-output"),
                                    QStringLiteral("With --dry-run: \"text\", lines for people, or \"tsv\": one line "
                                                   "per file, KIND<tab>OLD<tab>NEW, KIND one of rename, copy, "
                                                   "unchanged, undated, fail, not-text; control characters in names "
                                                   "escaped as \\xNN."),
                                    QStringLiteral("FORMAT"), QStringLiteral("text")};
    QCommandLineOption undo{QStringLiteral("undo"),
                            QStringLiteral("Take back the latest run not yet undone, or the run of the journal "
                                           "FILE given after it: newest action first, never replacing a file.")};
    QCommandLineOption listRuns{QStringLiteral("list-runs"),
                                QStringLiteral("List the recorded runs, newest first, with their time, counts and "
                                               "state (done, stopped, interrupted, running, undone).")};

    // The order given to addOptions is the order of the options in the help text; the positional
    // PATH collects every argument that is not an option.
    void AddTo(QCommandLineParser &parser) const
    {
        parser.setApplicationDescription(
            QStringLiteral("Renames photos after the moment each was taken, read by ExifTool.\n"
                           "One of --output and --in-place is required: it says where the results go."));
        parser.addOptions(
            {output, inPlace, format, extension, perFile, companions, noCompanions, burstOrder, shift, dryRun,
             formatOutput, undo, listRuns, listCameras, help, version});
        parser.addPositionalArgument(
            QStringLiteral("PATH"),
            QStringLiteral("A photo, taken whatever its name; or a folder, scanned with all its sub-folders, "
                           "level by level, for the files that --ext names (leaving out names that start with "
                           "\"~\" and dot-files their owner may write). The list keeps the order of the "
                           "arguments."),
            QStringLiteral("PATH..."));
    }
};

} // namespace

// The same round trip that ParseCliArguments uses to decide which arguments must be marked.
bool IsTextName(const QByteArray &bytes) { return QFile::encodeName(QFile::decodeName(bytes)) == bytes; }

QString UsageText()
{
    // This parser only renders the help text; nothing is parsed with it.
    QCommandLineParser parser;
    Options().AddTo(parser);
    // The generated first line names the program as it was called and shows
    // every option as optional; this one says what is required.
    QString text = parser.helpText();
    // Drops the generated first line through its newline; without a newline indexOf gives -1 and
    // nothing is removed.
    text.remove(0, text.indexOf(QLatin1Char('\n')) + 1);
    // The hand-written synopsis lists the four modes that ParseCliArguments tells apart: renaming,
    // camera listing, undo and run listing.
    return QStringLiteral("Usage: ferrowyn-cli (--output DIR | --in-place) [--format TEXT] [--ext EXT]\n"
                          "                   [--per-file] [--no-companions] [--burst-order shot|list]\n"
                          "                   [--shift [CAMERA=]OFFSET]...\n"
                          "                   [--dry-run [--format-output tsv]] PATH...\n"
                          "       ferrowyn-cli --list-cameras [--ext EXT] PATH...\n"
                          "       ferrowyn-cli --undo [FILE]\n"
                          "       ferrowyn-cli --list-runs\n\n")
           + text
           + QStringLiteral("\n"
                            "A taken name gets _1, _2, ... before the extension; no file is ever replaced.\n"
                            "\"--\" ends the options: every argument after it is a photo or a folder.\n"
                            "A name whose bytes are not valid text is never acted on: an argument is listed\n"
                            "as not handled, names inside a folder are counted as skipped.\n"
                            "When the arguments yield no file at all, the program says \"No files added.\"\n"
                            "\n"
                            "Exit status: 0 all done; 1 some photos undated, not renamed, not handled or\n"
                            "skipped; 2 bad usage, no files, missing output folder, or an ExifTool that is\n"
                            "missing or does not run; 130 stopped by a signal (the report is printed, the\n"
                            "photos not processed listed; a second signal ends the program at once).\n"
                            "With --undo: 0 the whole run taken back; 1 some actions left as they are;\n"
                            "2 nothing done (no run to undo, already undone, still going); 130 stopped by a\n"
                            "signal between two actions (run --undo again for the rest).\n");
}

CliArguments ParseCliArguments(const QList<QByteArray> &arguments)
{
    QStringList decoded;
    // An argument that round-trips is passed as plain text and any other is passed marked with its
    // index, so a positional value or an option value can later be traced back to its original
    // bytes.
    for (qsizetype i = 0; i < arguments.size(); ++i)
        decoded << (IsTextName(arguments[i]) ? QFile::decodeName(arguments[i]) : Marked(arguments[i], i));

    CliArguments args;
    QCommandLineParser parser;
    const Options options;
    options.AddTo(parser);
    // A parse failure, such as an unknown option or an option missing its value, ends here with
    // every other field at its default.
    if (!parser.parse(decoded)) {
        args.error = Unmarked(parser.errorText());
        return args;
    }
    // --help and --version are honoured before any rule below, so they win over otherwise
    // conflicting options.
    args.help = parser.isSet(options.help);
    args.version = parser.isSet(options.version);
    if (args.help || args.version)
        return args;

    // Undo and run listing form their own mode: they exclude each other and every renaming option,
    // --undo takes at most one journal file and --list-runs none. The count check comes before the
    // text check, so two journal files report the count; no journal leaves undoFile empty through
    // rest.value(0).
    args.undo = parser.isSet(options.undo);
    args.listRuns = parser.isSet(options.listRuns);
    if (args.undo || args.listRuns) {
        const QStringList rest = parser.positionalArguments();
        if (args.undo && args.listRuns)
            args.error = QStringLiteral("--undo and --list-runs exclude each other");
        else if (parser.isSet(options.inPlace) || parser.isSet(options.output) || parser.isSet(options.format)
                 || parser.isSet(options.extension) || parser.isSet(options.perFile) || parser.isSet(options.dryRun)
                 || parser.isSet(options.formatOutput) || parser.isSet(options.companions)
                 || parser.isSet(options.noCompanions) || parser.isSet(options.burstOrder)
                 || parser.isSet(options.shift) || parser.isSet(options.listCameras))
            args.error = QStringLiteral("--undo and --list-runs take no other options");
        else if (rest.size() > (args.undo ? 1 : 0))
            args.error = args.undo ? QStringLiteral("--undo takes at most one journal file")
                                   : QStringLiteral("--list-runs takes no arguments");
        else if (!rest.isEmpty() && MarkedIndex(rest.first()) >= 0)
            args.error = QStringLiteral("the journal file's name is not valid text");
        else
            args.undoFile = rest.value(0);
        // Returning here keeps the renaming checks below from applying to this mode.
        return args;
    }

    // Shift values are parsed for both remaining modes; camera listing refuses --shift outright
    // below, so badShift matters only when renaming.
    args.listCameras = parser.isSet(options.listCameras);
    QString badShift;
    for (const QString &text : parser.values(options.shift)) {
        // A marked value cannot be a valid offset, so it counts as unparseable without reaching
        // ParseClockShift.
        const std::optional<Rename::ClockShift> shift = MarkedIndex(text) < 0 ? Rename::ParseClockShift(text)
                                                                               : std::nullopt;
        // The first unparseable value stops the loop, and its message replaces any repeat message
        // found earlier.
        if (!shift) {
            badShift = QStringLiteral("--shift takes [CAMERA=]OFFSET, OFFSET as [+|-][DAYSd ]H:MM[:SS] "
                                      "(such as +1:00:00), at most 36500 days");
            break;
        }
        // A repeated camera, the empty camera meaning every photo, is reported but does not stop
        // the loop, and the shift is still appended; with several repeats the last message found
        // stays.
        for (const Rename::ClockShift &earlier : std::as_const(args.shifts))
            if (earlier.camera == shift->camera)
                badShift = shift->camera.isEmpty() ? QStringLiteral("--shift for every photo is given twice")
                                                   : QStringLiteral("--shift names a camera twice");
        args.shifts << *shift;
    }
    // Camera listing splits the positionals into text paths and the raw bytes of non-text ones.
    // Only the first failing rule is reported: any renaming option, then a marked or empty --ext,
    // then no paths at all. Non-text arguments alone still count as paths given, so they can be
    // reported as not handled.
    if (args.listCameras) {
        for (const QString &value : parser.positionalArguments()) {
            if (MarkedIndex(value) < 0)
                args.paths << value;
            else
                args.notText << arguments.value(MarkedIndex(value));
        }
        // Without --ext this is the parser's default, jpg.
        args.extension = parser.value(options.extension);
        if (parser.isSet(options.inPlace) || parser.isSet(options.output) || parser.isSet(options.format)
            || parser.isSet(options.perFile) || parser.isSet(options.dryRun) || parser.isSet(options.formatOutput)
            || parser.isSet(options.burstOrder) || parser.isSet(options.shift) || parser.isSet(options.companions)
            || parser.isSet(options.noCompanions))
            args.error = QStringLiteral("--list-cameras takes only --ext and the photos and folders");
        else if (MarkedIndex(args.extension) >= 0 || args.extension.isEmpty())
            args.error = QStringLiteral("--ext needs an extension, such as jpg, or * for every file");
        else if (args.paths.isEmpty() && args.notText.isEmpty())
            args.error = QStringLiteral("no photos or folders given");
        return args;
    }

    // outputGiven comes from isSet rather than from the folder text, so an --output with an empty
    // value still counts as a destination given.
    args.inPlace = parser.isSet(options.inPlace);
    const bool outputGiven = parser.isSet(options.output);
    args.outputFolder = parser.value(options.output);
    // customFormat likewise follows isSet, so an empty --format still counts as a custom format.
    args.customFormat = parser.isSet(options.format);
    args.format = parser.value(options.format);
    args.extension = parser.value(options.extension);
    args.perFile = parser.isSet(options.perFile);
    // Companion files are on unless --no-companions is given; --companions takes part only in the
    // conflict check below.
    args.companions = !parser.isSet(options.noCompanions);
    const QString burstOrder = parser.value(options.burstOrder);
    // Any value other than list leaves burstListOrder false, and one that is neither shot nor list
    // is refused below; tsv is chosen from --format-output the same way.
    args.burstListOrder = burstOrder == QLatin1String("list");
    args.dryRun = parser.isSet(options.dryRun);
    const QString outputFormat = parser.value(options.formatOutput);
    args.tsv = outputFormat == QLatin1String("tsv");
    // As in camera listing, marked positionals go to notText as their raw bytes, each list keeping
    // the order given.
    for (const QString &value : parser.positionalArguments()) {
        const qsizetype index = MarkedIndex(value);
        if (index < 0)
            args.paths << value;
        else
            args.notText << arguments.value(index);
    }

    // Only the first failing rule is reported, in this order: shift problems, non-text option
    // values, conflicting or unknown choices, an empty extension, the destination, and last the
    // lack of any path. --format-output is checked with isSet, so even an explicit text without
    // --dry-run is refused. Example: --in-place --output out with no paths reports the
    // --output/--in-place conflict, not the missing paths.
    if (!badShift.isEmpty())
        args.error = badShift;
    else if (MarkedIndex(args.outputFolder) >= 0)
        args.error = QStringLiteral("the folder given with --output is not valid text");
    else if (MarkedIndex(args.format) >= 0)
        args.error = QStringLiteral("the text given with --format is not valid text");
    else if (MarkedIndex(args.extension) >= 0)
        args.error = QStringLiteral("the extension given with --ext is not valid text");
    else if (parser.isSet(options.companions) && parser.isSet(options.noCompanions))
        args.error = QStringLiteral("--companions and --no-companions exclude each other");
    else if (burstOrder != QLatin1String("shot") && !args.burstListOrder)
        args.error = QStringLiteral("--burst-order is shot or list");
    else if (outputFormat != QLatin1String("text") && !args.tsv)
        args.error = QStringLiteral("--format-output is text or tsv");
    else if (parser.isSet(options.formatOutput) && !args.dryRun)
        args.error = QStringLiteral("--format-output goes with --dry-run");
    else if (args.extension.isEmpty())
        args.error = QStringLiteral("--ext needs an extension, such as jpg, or * for every file");
    else if (args.inPlace && outputGiven)
        args.error = QStringLiteral("--output and --in-place exclude each other");
    else if (!args.inPlace && !outputGiven)
        args.error = QStringLiteral("say where the results go: --output DIR or --in-place");
    else if (args.paths.isEmpty() && args.notText.isEmpty())
        args.error = QStringLiteral("no photos or folders given");
    // When every rule passes, error stays empty and the fields above describe the run.
    return args;
}

} // namespace Cli
