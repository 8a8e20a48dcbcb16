// SPDX-License-Identifier: GPL-3.0-or-later
// The window program's command line: its options, the toolkit's options, "--"
// before paths, and a start without a desktop. The real `ferrowyn` is run
// where no window is needed.

#include "app/window/WindowArguments.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

using Bytes = QList<QByteArray>;

namespace {

struct Ran {
    // Defaults mark a run that never finished. Run returns them unchanged when the 30-second wait
    // runs out, so a hung program fails the exitCode and status checks instead of passing with
    // zero.
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString out;
    QString err;
};

// Runs the window program with no display: no X, no Wayland, no platform chosen.
Ran Run(const QStringList &arguments, const QList<QPair<QString, QString>> &extra = {})
{
    // Starts from the test's own environment and removes each variable through which the toolkit
    // or session could find or pick a display, so the child starts as it would on a machine
    // without a desktop. `extra` is applied after the removal, which lets a caller put DISPLAY
    // back with a chosen value.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        env.remove(QString::fromLatin1(name));
    for (const auto &[name, value] : extra)
        env.insert(name, value);
    QProcess process;
    process.setProcessEnvironment(env);
    // FERROWYN_WINDOW is a macro holding the program to run, so it must be defined when this test
    // is built.
    process.start(QStringLiteral(FERROWYN_WINDOW), arguments);
    Ran ran;
    // On timeout the child is killed and waited for again so it does not outlive the test, and the
    // returned Ran keeps its defaults.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return ran;
    }
    ran.exitCode = process.exitCode();
    ran.status = process.exitStatus();
    // Both streams are read only after the program has exited, and are decoded with the local
    // 8-bit codec.
    ran.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    ran.err = QString::fromLocal8Bit(process.readAllStandardError());
    return ran;
}

} // namespace

class TestFerrowyn : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the parser the words after the program's name. It then names what the parser
    // must report: the paths, the options handed on to the toolkit (without the program's name,
    // which parses adds back) and the outcome.
    void parses_data()
    {
        QTest::addColumn<Bytes>("arguments"); // after the program's name
        QTest::addColumn<Bytes>("paths");
        QTest::addColumn<Bytes>("toolkit");  // after the program's name
        QTest::addColumn<QString>("result"); // "help", "version", an error's start, or ""

        // A lone "-" is taken as a path, not as an option.
        QTest::newRow("paths") << Bytes{"a.jpg", "/p/b c.jpg", "-"} << Bytes{"a.jpg", "/p/b c.jpg", "-"} << Bytes{}
                               << "";
        QTest::newRow("--help") << Bytes{"a.jpg", "--help"} << Bytes{"a.jpg"} << Bytes{} << "help";
        QTest::newRow("-h") << Bytes{"-h"} << Bytes{} << Bytes{} << "help";
        QTest::newRow("--version") << Bytes{"--version"} << Bytes{} << Bytes{} << "version";
        // The message quotes the option without its leading dashes, so "--bogus" shows as 'bogus'.
        QTest::newRow("unknown") << Bytes{"--bogus", "a.jpg"} << Bytes{} << Bytes{} << "Unknown option 'bogus'.";
        // A file name that starts with a dash counts as an option unless it comes after "--".
        QTest::newRow("a dashed name before --") << Bytes{"-x.jpg"} << Bytes{} << Bytes{} << "Unknown option";
        // After the first "--" every word is a path, including "--help", a toolkit option, a
        // second "--" and a name that is not text. Only that first "--" is dropped.
        QTest::newRow("after --") << Bytes{"a.jpg", "--", "--help", "-style", "--", "\xff.jpg"}
                                  << Bytes{"a.jpg", "--help", "-style", "--", "\xff.jpg"} << Bytes{} << "";
        // Toolkit options are pulled out wherever they stand, along with the value of a two-word
        // one such as "-style fusion" or an "=" form. They keep their order, and the remaining
        // words are paths.
        QTest::newRow("toolkit options") << Bytes{"-style", "fusion", "a.jpg", "-reverse", "-platform=offscreen"}
                                         << Bytes{"a.jpg"}
                                         << Bytes{"-style", "fusion", "-reverse", "-platform=offscreen"} << "";
        // The value after a toolkit option is passed on as raw bytes even when it is not text.
        QTest::newRow("a value that is not text")
            << Bytes{"-qwindowtitle", "\xfe", "b.jpg"} << Bytes{"b.jpg"} << Bytes{"-qwindowtitle", "\xfe"} << "";
        // Control characters in an unknown option appear in the message as escapes, ESC as \x1b
        // and newline as \x0a, so they print as visible text.
        QTest::newRow("an escape in an option")
            << Bytes{"--\x1b[2J\n"} << Bytes{} << Bytes{} << "Unknown option '\\x1b[2J\\x0a'.";
        // A toolkit option that needs a value but ends the list is an error, and no paths are
        // reported.
        QTest::newRow("a missing value") << Bytes{"a.jpg", "-style"} << Bytes{} << Bytes{} << "Missing value";
    }

    void parses()
    {
        QFETCH(Bytes, arguments);
        QFETCH(Bytes, paths);
        QFETCH(Bytes, toolkit);
        QFETCH(QString, result);
        const WindowArguments args = ParseWindowArguments(Bytes{"/usr/bin/ferrowyn"} + arguments);
        // help and version are checked on every row, so each error row also proves that neither
        // flag was set.
        QCOMPARE(args.help, result == QLatin1String("help"));
        QCOMPARE(args.version, result == QLatin1String("version"));
        if (result == QLatin1String("help") || result == QLatin1String("version"))
            return;
        // For error rows only the start of the message is compared, so a row may give just the
        // opening words. On failure the actual message is printed.
        QVERIFY2(result.isEmpty() ? args.error.isEmpty() : args.error.startsWith(result), qPrintable(args.error));
        if (!result.isEmpty())
            return;
        // Paths and toolkit lists are compared only when parsing succeeded.
        QCOMPARE(args.paths, paths);
        QCOMPARE(args.toolkit, Bytes{"/usr/bin/ferrowyn"} + toolkit);
    }

    void namesThePlatformAskedFor()
    {
        // The platform is read from both the one-dash two-word form and the two-dash "=" form.
        // After "--" the same words are paths, so no platform is named.
        QCOMPARE(ParseWindowArguments({"f", "-platform", "offscreen"}).platform, QStringLiteral("offscreen"));
        QCOMPARE(ParseWindowArguments({"f", "--platform=xcb"}).platform, QStringLiteral("xcb"));
        QCOMPARE(ParseWindowArguments({"f", "--", "-platform", "xcb"}).platform, QString());
    }

    // None of these needs a display.
    void helpAndVersion()
    {
        // Each help spelling is run with a path after it. The program must still print usage and
        // exit with 0 without opening a window, which could not work with no display here.
        for (const char *option : {"--help", "-h"}) {
            const Ran ran = Run({QString::fromLatin1(option), QStringLiteral("a.jpg")});
            QCOMPARE(ran.status, QProcess::NormalExit);
            QCOMPARE(ran.exitCode, 0);
            QVERIFY2(ran.out.startsWith(QStringLiteral("Usage: ferrowyn [--per-file] [--] [PATH...]\n")),
                     qPrintable(ran.out));
            QVERIFY(ran.out.contains(QStringLiteral("--version")));
            QVERIFY(ran.out.contains(QStringLiteral("ferrowyn-cli")));
            QVERIFY(!ran.out.contains(QStringLiteral("--platform"))); // the toolkit's options are not listed
            QCOMPARE(ran.err, QString());
        }
        // The version output must be this one exact line, with FERROWYN_VERSION taken from the
        // build.
        const Ran ran = Run({QStringLiteral("--version")});
        QCOMPARE(ran.exitCode, 0);
        QCOMPARE(ran.out, QStringLiteral("ferrowyn " FERROWYN_VERSION "\n"));
    }

    void unknownOptionIsBadUsage()
    {
        const Ran ran = Run({QStringLiteral("--bogus"), QStringLiteral("a.jpg")});
        QCOMPARE(ran.status, QProcess::NormalExit);
        // Bad usage exits with 2 and writes only to standard error: the prefixed message, a blank
        // line, then the usage.
        QCOMPARE(ran.exitCode, 2);
        QVERIFY2(ran.err.startsWith(QStringLiteral("ferrowyn: Unknown option 'bogus'.\n\nUsage: ferrowyn")),
                 qPrintable(ran.err));
        QCOMPARE(ran.out, QString());
    }

    // Without a display the window program says so in one line and exits
    // with 2, whether no display is named or the one named does not answer.
    void withoutADesktop_data()
    {
        QTest::addColumn<QString>("display");
        // An empty value leaves DISPLAY removed. The second row sets a display name that no server
        // answers.
        QTest::newRow("no DISPLAY") << QString();
        QTest::newRow("a DISPLAY that does not answer") << QStringLiteral(":4093");
    }

    void withoutADesktop()
    {
        QFETCH(QString, display);
        QList<QPair<QString, QString>> extra;
        if (!display.isEmpty())
            extra << qMakePair(QStringLiteral("DISPLAY"), display);
        // The outcome must be the same with no path and with one path, so the message and exit
        // code do not depend on the arguments.
        for (const QStringList &arguments : {QStringList{}, QStringList{QStringLiteral("a.jpg")}}) {
            const Ran ran = Run(arguments, extra);
            QCOMPARE(ran.status, QProcess::NormalExit);
            QCOMPARE(ran.exitCode, 2);
            // The whole of standard error must be NoDesktopMessage() plus one newline, so no other
            // line may appear there.
            QCOMPARE(ran.err, NoDesktopMessage() + QLatin1Char('\n'));
            QVERIFY(ran.err.contains(QStringLiteral("desktop session")));
            QVERIFY(ran.err.contains(QStringLiteral("ferrowyn-cli")));
            QCOMPARE(ran.out, QString());
        }
    }
};

// QTEST_GUILESS_MAIN runs this test process without a GUI application, so neither the parser
// checks nor the launched runs need a display here.
QTEST_GUILESS_MAIN(TestFerrowyn)
#include "tst_ferrowyn.moc"
