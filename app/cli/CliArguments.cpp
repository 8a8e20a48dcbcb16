#include "app/cli/CliArguments.h"

namespace Cli {

QString UsageText()
{
    return QStringLiteral(
        "Usage: ferrowyn-cli [--output DIR | --in-place] [--format TEXT] PHOTO...\n"
        "\n"
        "Renames photos after the moment each was taken, read by ExifTool.\n"
        "\n"
        "  --output DIR    copy each dated photo into DIR under its new name (the default)\n"
        "  --in-place      rename each dated photo in its own folder\n"
        "  --format TEXT   custom name format; YYYY MM DD HH NN SS stand for the year,\n"
        "                  month, day, hour, minute and second; ( and ) are removed.\n"
        "                  Without it names read YYYY-MM-DD-HH_NN_SS.\n"
        "  --help          show this text\n"
        "  --version       show the version\n"
        "\n"
        "A taken name gets _1, _2, ... before the extension; no file is ever replaced.\n"
        "Exit status: 0 all done, 1 some photos undated or not renamed, 2 bad usage,\n"
        "missing output folder or missing ExifTool.\n");
}

CliArguments ParseCliArguments(const QStringList &arguments)
{
    CliArguments args;
    bool outputGiven = false;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        auto value = [&](const QString &name) {
            if (i + 1 >= arguments.size()) {
                args.error = QStringLiteral("%1 needs a value").arg(name);
                return QString();
            }
            return arguments[++i];
        };
        if (optionsEnded || !arg.startsWith(QLatin1String("--"))) {
            args.paths << arg;
        } else if (arg == QLatin1String("--")) {
            optionsEnded = true;
        } else if (arg == QLatin1String("--help")) {
            args.help = true;
        } else if (arg == QLatin1String("--version")) {
            args.version = true;
        } else if (arg == QLatin1String("--in-place")) {
            args.inPlace = true;
        } else if (arg == QLatin1String("--output")) {
            args.outputFolder = value(arg);
            outputGiven = true;
        } else if (arg == QLatin1String("--format")) {
            args.format = value(arg);
            args.customFormat = true;
        } else {
            args.error = QStringLiteral("unknown option %1").arg(arg);
        }
        if (!args.error.isEmpty())
            return args;
    }
    if (args.help || args.version)
        return args;
    if (args.inPlace && outputGiven)
        args.error = QStringLiteral("--output and --in-place exclude each other");
    else if (!args.inPlace && !outputGiven)
        args.error = QStringLiteral("say where the results go: --output DIR or --in-place");
    else if (args.paths.isEmpty())
        args.error = QStringLiteral("no photos given");
    return args;
}

} // namespace Cli
