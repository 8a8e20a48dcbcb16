// SPDX-License-Identifier: GPL-3.0-or-later
// ferrowyn: the main window. Paths given on the command line are added to
// the list as a drop adds them, so a file manager's "Open with" works.

#include "app/CommandLinePaths.h"
#include "app/window/Form1.h"
#include "app/window/WindowArguments.h"
#include "platform/Memory.h"
#include "platform/QtDialogs.h"
#include "platform/Settings.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Exit status for bad usage and for a start without a desktop.
constexpr int CannotRun = 2;

void Print(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

bool IsSet(const char *name) { return !qEnvironmentVariableIsEmpty(name); }

// While the application object looks for a display, what the toolkit says is
// held back: when it finds none, the program says so in its own words; when
// it finds one, the messages are passed on.
struct HeldMessage {
    QtMsgType type;
    QByteArray file, function, category;
    int line;
    QString text;
};
QList<HeldMessage> g_held;
QtMessageHandler g_previousHandler = nullptr;

void HoldMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg && g_previousHandler) {
        g_previousHandler(type, context, text);
        return;
    }
    g_held.append({type, context.file, context.function, context.category, context.line, text});
}

void ReleaseMessages(bool show)
{
    qInstallMessageHandler(g_previousHandler);
    if (show)
        for (const HeldMessage &m : std::as_const(g_held)) {
            const QMessageLogContext context(m.file.constData(), m.line, m.function.constData(),
                                             m.category.constData());
            if (g_previousHandler)
                g_previousHandler(m.type, context, m.text);
            else
                Print(stderr, m.text + QLatin1Char('\n'));
        }
    g_held.clear();
}

} // namespace

int main(int argc, char *argv[])
{
    Platform::ReturnLargeBlocksWhenFreed();
    // The bytes as given: a name that is not valid text must not be
    // mistaken for another file's.
    QList<QByteArray> raw;
    for (int i = 0; i < argc; ++i)
        raw << QByteArray(argv[i]);
    const WindowArguments args = ParseWindowArguments(raw);
    // None of these needs a display.
    if (args.help) {
        Print(stdout, WindowUsageText());
        return 0;
    }
    if (args.version) {
        Print(stdout, QStringLiteral("ferrowyn %1\n").arg(QStringLiteral(FERROWYN_VERSION)));
        return 0;
    }
    if (!args.error.isEmpty()) {
        Print(stderr, QStringLiteral("ferrowyn: %1\n\n%2").arg(args.error, WindowUsageText()));
        return CannotRun;
    }

    // Without a desktop the toolkit would abort. When no platform was asked
    // for, a missing display is told in one line; an X display that is named
    // but does not answer is found by letting the toolkit fall back to no
    // screen at all, and told the same way.
    const bool platformChosen = !args.platform.isEmpty() || IsSet("QT_QPA_PLATFORM");
    bool fallBack = false;
    if (!platformChosen && !IsSet("WAYLAND_DISPLAY")) {
        if (!IsSet("DISPLAY")) {
            Print(stderr, NoDesktopMessage() + QLatin1Char('\n'));
            return CannotRun;
        }
        fallBack = true;
        qputenv("QT_QPA_PLATFORM", "xcb;offscreen");
        g_previousHandler = qInstallMessageHandler(HoldMessage);
    }

    // The application object sees only the toolkit's options.
    std::vector<QByteArray> toolkitBytes(args.toolkit.begin(), args.toolkit.end());
    std::vector<char *> toolkitArgv;
    for (QByteArray &a : toolkitBytes)
        toolkitArgv.push_back(a.data());
    toolkitArgv.push_back(nullptr);
    int toolkitArgc = int(toolkitBytes.size());
    QApplication app(toolkitArgc, toolkitArgv.data());
    if (fallBack) {
        const bool noDisplay = QGuiApplication::platformName() == QLatin1String("offscreen");
        ReleaseMessages(!noDisplay);
        // Programs started from the window choose their own platform.
        qunsetenv("QT_QPA_PLATFORM");
        if (noDisplay) {
            Print(stderr, NoDesktopMessage() + QLatin1Char('\n'));
            return CannotRun;
        }
    }
    QCoreApplication::setApplicationName(QStringLiteral("ferrowyn"));
    QCoreApplication::setApplicationVersion(QStringLiteral(FERROWYN_VERSION));
    // Lets the desktop (Wayland in particular) match the window to its menu entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quenwick.Ferrowyn"));

    const CommandLinePaths given = ReadCommandLinePaths(args.paths, QDir::currentPath());

    auto settings = std::make_unique<Platform::IniSettingsStore>();
    Platform::QtDialogs dialogs;
    // Closing the window ends the program (in the middle of a run, once the
    // user has agreed to stop it); every setting was written when it
    // changed, so only the file's pending write is flushed.
    Form1Services services = Form1Services::Desktop(dialogs, *settings, [&settings] {
        settings.reset();
        std::_Exit(0);
    });
    services.perFile = args.perFile;
    Form1 window(std::move(services));
    // From here on every box and picker belongs to the window, centred over it.
    dialogs.SetParent(&window);
    // A settings file that could not be read, or a value cut to length, is
    // told once, after the window has started on what could be read.
    settings->SetNoticeHandler(
        [&dialogs](const QString &notice) { static_cast<Platform::Dialogs &>(dialogs).MessageBox(notice); });
    window.show();
    window.AddPaths(given.paths, given.unusable);
    return app.exec();
}
