// SPDX-License-Identifier: GPL-3.0-or-later
// The real program on an X display of its own (Xvfb) with a window manager
// (openbox), at the scale factors desktops use: the window opens inside the
// screen and "Start Renaming", laid out at the bottom, is there to click.
// With FERROWYN_SHOTS=FOLDER a screenshot of each is saved there.

#include "support/TestPhotos.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRect>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace {

// The size of the virtual screen handed to Xvfb (at 24-bit depth), and the bounds that the main
// window and its message box must both fit inside.
const QSize Screen(1600, 1000);

} // namespace

// One Xvfb server and one openbox are started for the whole run in initTestCase and stopped in
// cleanupTestCase; each data row launches the program against that display, finds its windows
// through xdotool and clicks inside them.
class TestForm1Screens : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QProcess m_xvfb;
    QProcess m_manager;
    // Stays empty until xdpyinfo gets an answer from the started server; initTestCase skips every
    // case when it is still empty.
    QString m_display;

    // Passes m_display along so that each xdotool call goes to this test's server, never to the
    // user's desktop.
    QString Xdo(const QStringList &arguments) { return TestSupport::XdoTool(m_display, arguments); }

    // The visible windows named `name`, with their places on the screen.
    QList<QPair<QString, QRect>> Windows(const QString &name)
    {
        QList<QPair<QString, QRect>> found;
        // The name is anchored with ^ and $ so that only windows titled exactly so match, and
        // --onlyvisible leaves out unmapped windows.
        const QStringList ids = Xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                     QStringLiteral("--name"), QStringLiteral("^%1$").arg(name)})
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &id : ids) {
            // getwindowgeometry --shell prints lines such as X=10, Y=40, WIDTH=800 and HEIGHT=600;
            // each one fills this map, and a missing key reads back as 0 through value().
            QMap<QString, int> v;
            for (const QString &line :
                 Xdo({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id}).split(QLatin1Char('\n'))) {
                const QStringList pair = line.split(QLatin1Char('='));
                // Lines that do not split into exactly two parts, such as the empty trailing one,
                // are ignored.
                if (pair.size() == 2)
                    v[pair[0]] = pair[1].toInt();
            }
            found << qMakePair(id, QRect(v.value(QStringLiteral("X")), v.value(QStringLiteral("Y")),
                                         v.value(QStringLiteral("WIDTH")), v.value(QStringLiteral("HEIGHT"))));
        }
        return found;
    }

    void Shot(const QString &name)
    {
        // Screenshots are optional: without the variable or the import tool, the method returns
        // quietly and the test goes on.
        const QString folder = qEnvironmentVariable("FERROWYN_SHOTS");
        if (folder.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty())
            return;
        QDir().mkpath(folder);
        // import grabs the root window of the test display, so the picture shows the frame and any
        // open box; its result is not checked.
        QProcess import;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        import.setProcessEnvironment(env);
        import.start(QStringLiteral("import"),
                     {QStringLiteral("-window"), QStringLiteral("root"), folder + QLatin1Char('/') + name});
        import.waitForFinished(20000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A single missing tool skips the whole case instead of failing it.
        for (const char *tool : {"Xvfb", "xdotool", "xdpyinfo", "xprop", "openbox"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed: placing a window needs Xvfb, xdotool, "
                                                "xdpyinfo, xprop and a window manager (openbox)")
                                     .arg(QLatin1String(tool))));
        m_dir = std::make_unique<QTemporaryDir>();
        // A display number of its own, far above the usual ones (see
        // tst_form1_desktop), with a server that does not reset.
        for (int attempt = 0; attempt < 5 && m_display.isEmpty(); ++attempt) {
            // Up to five random display numbers are tried; a number whose lock file already exists
            // belongs to another server and is passed over without starting anything.
            const int number = QRandomGenerator::global()->bounded(1000, 30000);
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
                continue;
            // A server from an earlier attempt that never answered is killed first, so m_xvfb
            // drives one process at a time.
            if (m_xvfb.state() != QProcess::NotRunning) {
                m_xvfb.kill();
                m_xvfb.waitForFinished();
            }
            // -nolisten tcp keeps the server local, and -noreset keeps its state when the last
            // client leaves, so the rows that follow reuse it.
            m_xvfb.start(QStringLiteral("Xvfb"),
                         {QStringLiteral(":%1").arg(number), QStringLiteral("-screen"), QStringLiteral("0"),
                          QStringLiteral("%1x%2x24").arg(Screen.width()).arg(Screen.height()),
                          QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
            const QString display = QStringLiteral(":%1").arg(number);
            QDeadlineTimer deadline(15000);
            // Probes every 100 ms for up to 15 seconds; the loop also ends if Xvfb exits, for
            // instance when another server won the number, and the next attempt picks a new one.
            while (!deadline.hasExpired() && m_xvfb.state() != QProcess::NotRunning) {
                QProcess probe;
                probe.start(QStringLiteral("xdpyinfo"), {QStringLiteral("-display"), display});
                if (probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit
                    && probe.exitCode() == 0) {
                    m_display = display;
                    break;
                }
                QTest::qWait(100);
            }
        }
        if (m_display.isEmpty())
            QSKIP("no X server of its own answers here");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        // With HOME in the temporary folder, openbox does not read the user's own configuration.
        env.insert(QStringLiteral("HOME"), m_dir->path());
        m_manager.setProcessEnvironment(env);
        m_manager.start(QStringLiteral("openbox"), {});
        QVERIFY(m_manager.waitForStarted());
        // The manager has taken the screen once it names itself on the root window.
        bool managed = false;
        QDeadlineTimer deadline(15000);
        // xprop prints "window id" only once the manager has set _NET_SUPPORTING_WM_CHECK; before
        // that, the program's window would not be framed or placed.
        while (!managed && !deadline.hasExpired()) {
            QProcess xprop;
            xprop.start(QStringLiteral("xprop"), {QStringLiteral("-display"), m_display, QStringLiteral("-root"),
                                                  QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
            xprop.waitForFinished(10000);
            managed = xprop.readAllStandardOutput().contains("window id");
            if (!managed)
                QTest::qWait(100);
        }
        if (!managed)
            QSKIP("openbox did not take the screen");
    }

    void cleanupTestCase()
    {
        // The manager is stopped before the server it draws on.
        m_manager.kill();
        m_manager.waitForFinished();
        m_xvfb.terminate();
        m_xvfb.waitForFinished();
    }

    // Each scale factor: the whole window, title bar and all, on the screen,
    // and a click where "Start Renaming" is laid out (its distance to the
    // bottom edge is fixed) presses it.
    void opensInsideTheScreen_data()
    {
        QTest::addColumn<QString>("scale");
        QTest::addColumn<bool>("dark");
        QTest::newRow("1") << "1" << false;
        QTest::newRow("1.5") << "1.5" << false;
        QTest::newRow("2") << "2" << false;
        QTest::newRow("1, dark") << "1" << true;
    }

    void opensInsideTheScreen()
    {
        QFETCH(QString, scale);
        QFETCH(bool, dark);
        // Each row gets its own home, config and data folders, named after the data tag, so that
        // settings one row writes cannot shape the window of the next.
        const QString home = m_dir->filePath(QStringLiteral("home-") + QString(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(home + QStringLiteral("/Desktop")));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // xcb forces the X11 backend, and QT_SCALE_FACTOR scales the whole window by the row's
        // factor.
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("TEMP"), m_dir->path());
        if (dark) {
            // A desktop with a dark scheme: GTK's dark theme through Qt's GTK platform theme.
            env.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("gtk3"));
            env.insert(QStringLiteral("GTK_THEME"), QStringLiteral("Adwaita:dark"));
        }
        QProcess program;
        program.setProcessEnvironment(env);
        // Merged channels let the failure message show both stdout and stderr of the program.
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(FERROWYN_WINDOW), {});
        // Kills the program on every way out of the function, a failed check included, so that no
        // stray window is left for the next row to find.
        const auto stop = qScopeGuard([&] {
            program.kill();
            program.waitForFinished();
        });
        QList<QPair<QString, QRect>> windows;
        QDeadlineTimer deadline(60000);
        // Polls every 200 ms for up to a minute, and stops early if the program has exited; the
        // failure message then carries its output.
        while (windows.isEmpty() && !deadline.hasExpired() && program.state() != QProcess::NotRunning) {
            QTest::qWait(200);
            windows = Windows(QStringLiteral("Ferrowyn"));
        }
        QVERIFY2(!windows.isEmpty(), qPrintable(QString::fromLocal8Bit(program.readAll())));
        // The geometry is read again because the first match may come before the manager moves the
        // window.
        QTest::qWait(1000); // the manager has framed and placed it
        windows = Windows(QStringLiteral("Ferrowyn"));
        const auto [id, client] = windows.first();
        // The title bar lies above the client area: at least a few pixels.
        const QRect screen(QPoint(0, 0), Screen);
        // A top edge of at least 10 pixels leaves room for the title bar inside the screen.
        QVERIFY2(screen.contains(client) && client.top() >= 10,
                 qPrintable(QStringLiteral("window at %1,%2 %3x%4")
                                .arg(client.x())
                                .arg(client.y())
                                .arg(client.width())
                                .arg(client.height())));
        Shot(QStringLiteral("scale-%1%2.png").arg(scale, dark ? QStringLiteral("-dark") : QString()));

        const double factor = scale.toDouble();
        // The point is horizontally centred and a fixed 55 units above the bottom edge, scaled: 55
        // px at 1, qRound(82.5) = 83 px at 1.5, and 110 px at 2. It is relative to the window,
        // because of --window below.
        const QPoint start(client.width() / 2, client.height() - qRound((587 - (519 + 13)) * factor));
        Xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), id, QString::number(start.x()),
             QString::number(start.y()), QStringLiteral("click"), QStringLiteral("1")});
        // "No files added." in a box of the program's.
        std::optional<QPair<QString, QRect>> box;
        QDeadlineTimer shown(20000);
        // Any visible window titled Ferrowyn other than the main one counts as the box; it is
        // polled for up to 20 seconds.
        while (!box && !shown.hasExpired()) {
            for (const auto &w : Windows(QStringLiteral("Ferrowyn")))
                if (w.first != id)
                    box = w;
            QTest::qWait(100);
        }
        QVERIFY2(box, "Start Renaming did not answer the click");
        QVERIFY(screen.contains(box->second));
        if (dark)
            Shot(QStringLiteral("scale-%1-dark-message.png").arg(scale));
        // The box is raised and closed with Return before the guard kills the program.
        Xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), box->first});
        Xdo({QStringLiteral("key"), QStringLiteral("Return")});
    }
};

// The test needs no window of its own; everything on the screen belongs to the launched program.
QTEST_GUILESS_MAIN(TestForm1Screens)
#include "tst_form1_screens.moc"
