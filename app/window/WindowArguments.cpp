// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/WindowArguments.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFile>

#include <set>

namespace {

// An argument that can only be a path or an option's value is handed to the
// parser as a mark holding its index, so that its bytes can be found again
// (decoding loses those that are not text). The mark is a lone surrogate,
// which decoding bytes never yields.
const QChar Mark(0xD800);

QString Marked(qsizetype index) { return Mark + QString::number(index) + Mark; }

qsizetype MarkedIndex(const QString &text)
{
    if (text.size() < 3 || text.front() != Mark || text.back() != Mark)
        return -1;
    return text.mid(1, text.size() - 2).toLongLong();
}

// The toolkit's own options: the application object takes them.
const char *const ToolkitOptionsWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry", "geometry", "qwindowicon",
    "icon",     "qwindowtitle",       "title",         "session", "display",         "name",     "visual",
    "style",    "stylesheet",         "qmljsdebugger",
};
const char *const ToolkitFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync", "testability"};

// Control characters of an argument, shown in a message, as \xNN: an escape
// sequence in a name must not reach the terminal.
QString Escaped(const QString &text)
{
    QString shown;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f))
            shown += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

struct Options {
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this text.")};
    QCommandLineOption version{QStringLiteral("version"), QStringLiteral("Show the version.")};
    QCommandLineOption perFile{QStringLiteral("per-file"),
                               QStringLiteral("Read each photo's date with its own ExifTool run right before "
                                              "the photo moves, with the half-second pause (slower; photos of the same "
                                              "second are then numbered in list order).")};
    QList<QCommandLineOption> toolkit;

    Options()
    {
        for (const char *name : ToolkitOptionsWithValue)
            toolkit << QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        for (const char *name : ToolkitFlags)
            toolkit << QCommandLineOption(QString::fromLatin1(name), QString());
        for (QCommandLineOption &option : toolkit)
            option.setFlags(QCommandLineOption::HiddenFromHelp);
    }

    void AddTo(QCommandLineParser &parser) const
    {
        // The toolkit's options are written with one dash (-style fusion).
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.setApplicationDescription(
            QStringLiteral("Renames photos after the moment each was taken: the window. Without a desktop "
                           "session, use ferrowyn-cli."));
        parser.addOptions({help, version, perFile});
        parser.addOptions(toolkit);
        parser.addPositionalArgument(
            QStringLiteral("PATH"),
            QStringLiteral("A photo or a folder that starts out in the list, as if dropped on it: a photo is "
                           "listed whatever its name, a folder with every file of it and its sub-folders."),
            QStringLiteral("[PATH...]"));
    }
};

} // namespace

WindowArguments ParseWindowArguments(const QList<QByteArray> &arguments)
{
    WindowArguments args;
    if (arguments.isEmpty())
        return args;
    args.toolkit << arguments.first();

    // Arguments after the first "--" and those that do not look like an
    // option are marked; the others go to the parser as text.
    qsizetype end = arguments.size();
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (arguments[i] == "--") {
            end = i;
            break;
        }
    QStringList decoded{QFile::decodeName(arguments.first())};
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QByteArray &a = arguments[i];
        const bool option = i < end && a.startsWith('-') && a != "-";
        decoded << (option || i == end ? QFile::decodeName(a) : Marked(i));
    }

    QCommandLineParser parser;
    const Options options;
    options.AddTo(parser);
    if (!parser.parse(decoded)) {
        args.error = Escaped(parser.errorText());
        return args;
    }
    args.help = parser.isSet(options.help);
    args.version = parser.isSet(options.version);
    args.perFile = parser.isSet(options.perFile);

    std::set<qsizetype> positional;
    for (const QString &value : parser.positionalArguments())
        if (const qsizetype index = MarkedIndex(value); index > 0) {
            positional.insert(index);
            args.paths << arguments[index];
        }
    // Everything else before "--" is a toolkit option or its value.
    for (qsizetype i = 1; i < end; ++i)
        if (!positional.count(i))
            args.toolkit << arguments[i];

    for (const QCommandLineOption &option : options.toolkit)
        if (option.names().first() == QLatin1String("platform") && parser.isSet(option)) {
            const QString value = parser.value(option);
            const qsizetype index = MarkedIndex(value);
            args.platform = index > 0 ? QFile::decodeName(arguments[index]) : value;
        }
    return args;
}

QString WindowUsageText()
{
    QCommandLineParser parser;
    Options().AddTo(parser);
    QString text = parser.helpText();
    text.remove(0, text.indexOf(QLatin1Char('\n')) + 1);
    return QStringLiteral("Usage: ferrowyn [--per-file] [--] [PATH...]\n") + text
           + QStringLiteral("\n\"--\" ends the options: every argument after it is a photo or a folder.\n"
                            "The toolkit's own options (-style NAME, -platform NAME, -display NAME, ...) are taken\n"
                            "as well.\n");
}

QString NoDesktopMessage()
{
    return QStringLiteral("ferrowyn: the window needs a desktop session (no display found); ferrowyn-cli "
                          "renames photos without one.");
}
