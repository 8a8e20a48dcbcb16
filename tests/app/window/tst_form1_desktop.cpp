// SPDX-License-Identifier: GPL-3.0-or-later
// The real program on a real X display (Xvfb), looked at and driven from
// outside with xdotool: what only a desktop shows. The titles its dialogs
// carry, where they open, and a closing message longer than the screen.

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

const QSize Screen(1280, 720);
// Where the test puts the main window: away from the screen's centre, so a
// dialog centred on the screen is told apart from one centred on the window.
const QPoint WindowPlace(560, 60);

struct Window {
    QString id;
    QString name;
    QRect rect;
};

// A button's centre in the window: the layout in twips, 15 to a pixel.
QPoint Twips(int x, int y) { return QPoint(qRound(x / 15.0), qRound(y / 15.0)); }

} // namespace

class TestForm1Desktop : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QProcess m_xvfb;
    QProcess m_program;
    QString m_display;
    Window m_main;
    QStringList m_undated;

    QString Xdo(const QStringList &arguments) { return TestSupport::XdoTool(m_display, arguments); }

    QList<Window> Windows()
    {
        QList<Window> windows;
        const QStringList ids = Xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                     QStringLiteral("--name"), QStringLiteral(".*")})
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &id : ids) {
            Window w;
            w.id = id;
            w.name = Xdo({QStringLiteral("getwindowname"), id});
            QMap<QString, int> values;
            for (const QString &line :
                 Xdo({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id}).split(QLatin1Char('\n'))) {
                const QStringList pair = line.split(QLatin1Char('='));
                if (pair.size() == 2)
                    values[pair[0]] = pair[1].toInt();
            }
            w.rect = QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
                           values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT")));
            if (w.rect.size() != Screen) // the root window
                windows << w;
        }
        return windows;
    }

    QString XvfbLog() const
    {
        QFile log(m_dir->filePath(QStringLiteral("xvfb.log")));
        return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.read(4000)) : QString();
    }

    // The first visible window other than the main one, once it shows.
    std::optional<Window> WaitForDialog(int ms = 15000)
    {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            for (const Window &w : Windows())
                if (w.id != m_main.id && !w.name.isEmpty())
                    return w;
            QTest::qWait(100);
        }
        return std::nullopt;
    }

    bool WaitUntilGone(const QString &id, int ms = 15000)
    {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            bool shown = false;
            for (const Window &w : Windows())
                shown = shown || w.id == id;
            if (!shown)
                return true;
            QTest::qWait(100);
        }
        return false;
    }

    void Click(QPoint inWindow)
    {
        Xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), m_main.id, QString::number(inWindow.x()),
             QString::number(inWindow.y()), QStringLiteral("click"), QStringLiteral("1")});
    }

    void Press(const Window &dialog, const QString &key)
    {
        Xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog.id});
        Xdo({QStringLiteral("key"), key});
    }

    // Centred over the main window. Without a window manager the toolkit
    // allows for a title bar it cannot measure: 10 pixels across, 40 down.
    bool CentredOverWindow(const QRect &dialog) const
    {
        const QPoint d = dialog.center() - m_main.rect.center();
        return qAbs(d.x()) <= 15 && qAbs(d.y()) <= 45;
    }

private Q_SLOTS:
    void initTestCase()
    {
        for (const char *tool : {"Xvfb", "xdotool", "xdpyinfo"})
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                     "Xvfb, xdotool and xdpyinfo are needed (tools/setup.sh installs them)");
        QVERIFY2(!TestSupport::RealExifTool().isEmpty(), "exiftool must be installed");
        m_dir = std::make_unique<QTemporaryDir>();
        // A display of its own, which does not reset when its last client
        // leaves: every xdotool call is a client of its own, and a server
        // that is resetting refuses the program's connection. The usual
        // numbers, which -displayfd would take, can be held by X servers of
        // other sessions on this machine whose /tmp this test does not see
        // but whose socket names it shares: a client would reach their
        // server. A random number far above the usual ones, and a server
        // that answers, is ours.
        QString answer;
        for (int attempt = 0; attempt < 5 && m_display.isEmpty(); ++attempt) {
            const int number = QRandomGenerator::global()->bounded(1000, 30000);
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
                continue;
            if (m_xvfb.state() != QProcess::NotRunning) {
                m_xvfb.kill();
                m_xvfb.waitForFinished();
            }
            m_xvfb.start(
                QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("exec Xvfb :%1 -screen 0 %2x%3x24 -nolisten tcp -noreset 2>'%4'")
                                           .arg(number)
                                           .arg(Screen.width())
                                           .arg(Screen.height())
                                           .arg(m_dir->filePath(QStringLiteral("xvfb.log")))});
            const QString display = QStringLiteral(":%1").arg(number);
            QDeadlineTimer deadline(15000);
            while (!deadline.hasExpired() && m_xvfb.state() != QProcess::NotRunning) {
                QProcess probe;
                probe.setProcessChannelMode(QProcess::MergedChannels);
                probe.start(QStringLiteral("xdpyinfo"), {QStringLiteral("-display"), display});
                if (probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit
                    && probe.exitCode() == 0) {
                    m_display = display;
                    break;
                }
                answer = QString::fromLocal8Bit(probe.readAll()).left(400);
                QTest::qWait(100);
            }
        }
        // A sandbox can let the server start and still keep clients from
        // reaching it: then there is no desktop here to test on.
        if (m_display.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no X server of its own answers here: %1 %2").arg(answer, XvfbLog())));

        // Photos without a date whose long names wrap over many lines.
        QString folder = m_dir->filePath(QStringLiteral("photos"));
        for (int level = 0; level < 5; ++level)
            folder += QLatin1Char('/')
                      + QStringLiteral("a folder with a long name that wraps %1 ").arg(level).repeated(3);
        QVERIFY(QDir().mkpath(folder));
        for (int i = 1; i <= 6; ++i) {
            m_undated << folder + QStringLiteral("/undated photo number %1.jpg").arg(i);
            QVERIFY(TestSupport::MakePhoto(m_undated.last()));
        }

        // Settings of its own: rename in place, the pickers open in the test's folder.
        const QString config = m_dir->filePath(QStringLiteral("config/Quenwick"));
        QVERIFY(QDir().mkpath(config));
        QFile settings(config + QStringLiteral("/Ferrowyn.conf"));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[General]\nOption1=False\nOption2=True\n");
        settings.close();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // X itself, so that a display the toolkit cannot use is told in the
        // toolkit's own words (the program's fall-back is tested elsewhere).
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir->filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("TEMP"), m_dir->path());
        m_program.setProcessEnvironment(env);
        m_program.setProcessChannelMode(QProcess::MergedChannels);
        m_program.setWorkingDirectory(m_dir->path());
        m_program.start(QStringLiteral(FERROWYN_WINDOW), m_undated);

        // A loaded machine can take its time; a program that ended or a
        // window of another size is told with what was seen.
        QDeadlineTimer deadline(60000);
        QList<Window> seen;
        while (m_main.id.isEmpty() && !deadline.hasExpired() && m_program.state() != QProcess::NotRunning) {
            seen = Windows();
            for (const Window &w : std::as_const(seen))
                if (w.name == QLatin1String("Ferrowyn") && w.rect.size() == QSize(536, 587))
                    m_main = w;
            QTest::qWait(100);
        }
        if (m_main.id.isEmpty()) {
            QStringList windows;
            for (const Window &w : std::as_const(seen))
                windows << QStringLiteral("\"%1\" %2x%3").arg(w.name).arg(w.rect.width()).arg(w.rect.height());
            m_program.kill();
            m_program.waitForFinished();
            QFAIL(qPrintable(QStringLiteral("the window did not show; program %1 (exit %2), windows seen: [%3], "
                                            "its output:\n%4\nXvfb (%6) on %7 printed:\n%5")
                                 .arg(m_program.exitStatus() == QProcess::NormalExit ? QStringLiteral("ended")
                                                                                     : QStringLiteral("killed"))
                                 .arg(m_program.exitCode())
                                 .arg(windows.join(QStringLiteral(", ")), QString::fromLocal8Bit(m_program.readAll()),
                                      XvfbLog(),
                                      m_xvfb.state() == QProcess::NotRunning
                                          ? QStringLiteral("ended, exit %1").arg(m_xvfb.exitCode())
                                          : QStringLiteral("running"),
                                      m_display)));
        }
        Xdo({QStringLiteral("windowmove"), QStringLiteral("--sync"), m_main.id, QString::number(WindowPlace.x()),
             QString::number(WindowPlace.y())});
        auto mainPlace = [this] {
            for (const Window &w : Windows())
                if (w.id == m_main.id)
                    return w.rect.topLeft();
            return QPoint(-1, -1);
        };
        QTRY_COMPARE_WITH_TIMEOUT(mainPlace(), WindowPlace, 15000);
        m_main.rect.moveTopLeft(WindowPlace);
    }

    void cleanupTestCase()
    {
        m_program.kill();
        m_program.waitForFinished();
        m_xvfb.terminate();
        m_xvfb.waitForFinished();
    }

    // Each dialog carries exactly its own title and opens over the window.
    void dialogs_data()
    {
        QTest::addColumn<QPoint>("button");
        QTest::addColumn<QString>("title");
        QTest::newRow("extension box") << Twips(4080 + 1920, 2750 + 202) << "Ferrowyn";
        QTest::newRow("file picker") << Twips(120 + 1920, 2750 + 202)
                                     << "Add File(s) - Hold Ctrl to select multiple files";
        QTest::newRow("output folder picker")
            << Twips(120 + 480 + 5880 + 360, 5850 + 510 + 300 + 172) << "Please select folder:";
    }

    void dialogs()
    {
        QFETCH(QPoint, button);
        QFETCH(QString, title);
        Click(button);
        const std::optional<Window> dialog = WaitForDialog();
        QVERIFY2(dialog, "no dialog showed");
        const auto close = qScopeGuard([&] {
            Press(*dialog, QStringLiteral("Escape"));
            QVERIFY(WaitUntilGone(dialog->id));
        });
        QCOMPARE(dialog->name, title);
        QVERIFY2(CentredOverWindow(dialog->rect), qPrintable(QStringLiteral("dialog at %1,%2 %3x%4, window at %5,%6")
                                                                 .arg(dialog->rect.x())
                                                                 .arg(dialog->rect.y())
                                                                 .arg(dialog->rect.width())
                                                                 .arg(dialog->rect.height())
                                                                 .arg(m_main.rect.x())
                                                                 .arg(m_main.rect.y())));
    }

    // The closing message of a run whose undated photos have long names is
    // taller than the screen as a plain message box; it is shown in a box
    // that fits the screen, and Return or Escape closes it.
    void longClosingMessage_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("Return") << "Return";
        QTest::newRow("Escape") << "Escape";
    }

    void longClosingMessage()
    {
        QFETCH(QString, key);
        Click(Twips(120 + 3900, 7780 + 202)); // "Start Renaming"
        const std::optional<Window> box = WaitForDialog(60000);
        QVERIFY2(box, "no closing message showed");
        QCOMPARE(box->name, QStringLiteral("Ferrowyn"));
        QVERIFY2(QRect(QPoint(0, 0), Screen).contains(box->rect), qPrintable(QStringLiteral("box at %1,%2 %3x%4")
                                                                                 .arg(box->rect.x())
                                                                                 .arg(box->rect.y())
                                                                                 .arg(box->rect.width())
                                                                                 .arg(box->rect.height())));
        QVERIFY2(CentredOverWindow(box->rect), qPrintable(QStringLiteral("box at %1,%2 %3x%4")
                                                              .arg(box->rect.x())
                                                              .arg(box->rect.y())
                                                              .arg(box->rect.width())
                                                              .arg(box->rect.height())));
        Press(*box, key);
        QVERIFY2(WaitUntilGone(box->id), "the box stayed open");
        // Nothing was renamed: every photo is still there.
        for (const QString &path : std::as_const(m_undated))
            QVERIFY(QFile::exists(path));
    }
};

QTEST_GUILESS_MAIN(TestForm1Desktop)
#include "tst_form1_desktop.moc"
