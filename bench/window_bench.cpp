// SPDX-License-Identifier: GPL-3.0-or-later
// Times one "Start Renaming" of the real window on the offscreen platform:
// every photo of FOLDER (*.jpg, in name order) renamed in place. Prints the
// run's seconds, the time from pressing Start to the window's first repaint
// and the longest time the window's events waited during the run.
// Usage: ferrowyn-window-bench FOLDER [--per-file]   (bench/window_bench.sh runs it)

#include "app/window/Form1.h"
#include "platform/Dialogs.h"
#include "platform/Settings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// Notes when the window or one of its controls paints.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(const QElapsedTimer &clock) : m_clock(clock) {}
    qint64 firstPaintAfter = -1; // ms on the clock; -1: none yet
    qint64 armedAt = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && armedAt >= 0 && firstPaintAfter < 0)
            firstPaintAfter = m_clock.elapsed();
        return QObject::eventFilter(watched, event);
    }

private:
    const QElapsedTimer &m_clock;
};

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: ferrowyn-window-bench FOLDER [--per-file]\n");
        return 2;
    }
    const QDir folder(args[1]);
    const bool perFile = args.contains(QStringLiteral("--per-file"));

    QTemporaryDir home;
    Platform::ScriptedDialogs dialogs;
    Platform::IniSettingsStore settings(home.filePath(QStringLiteral("settings.ini")));
    Form1Services services;
    services.dialogs = &dialogs;
    services.settings = &settings;
    services.programFolder = home.path();
    services.journalFolder = home.filePath(QStringLiteral("journal"));
    services.perFile = perFile;
    Form1 form(services);
    form.show();
    form.findChild<QRadioButton *>(QStringLiteral("Option2"))->click();
    const QStringList names = folder.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    for (const QString &name : names)
        form.FileList().Add(folder.filePath(name));

    QElapsedTimer clock;
    clock.start();
    PaintWatch watch(clock);
    app.installEventFilter(&watch);
    // The longest wait of a 5 ms timer: how long the window's events waited.
    qint64 lastTick = -1, longestWait = 0;
    bool running = false;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (running && lastTick >= 0)
            longestWait = std::max(longestWait, now - lastTick);
        lastTick = now;
    });
    tick.start(5);
    qint64 started = 0, ended = 0;
    QTimer::singleShot(50, [&] {
        started = clock.elapsed();
        watch.armedAt = started;
        running = true;
        lastTick = started;
        form.findChild<QPushButton *>(QStringLiteral("PushButton2"))->click();
        running = false;
        ended = clock.elapsed();
        app.quit();
    });
    app.exec();

    const QStringList messages = dialogs.MessageTexts();
    const QString last = messages.isEmpty() ? QString() : messages.last();
    std::printf(
        "window (%s): %lld photos in %.2f s; first repaint %lld ms after Start; longest wait for events %lld ms\n",
        perFile ? "per-file" : "fast", static_cast<long long>(names.size()), (ended - started) / 1000.0,
        static_cast<long long>(watch.firstPaintAfter < 0 ? -1 : watch.firstPaintAfter - started),
        static_cast<long long>(longestWait));
    std::printf("closing message's last line: %s\n", qPrintable(last.section(QStringLiteral("\r\n"), -1)));
    return 0;
}
