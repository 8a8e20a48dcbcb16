// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's standard streams: progress kept and written in pieces
// when it goes to a file or pipe, at once on a terminal, never out of order.
#include "app/cli/Console.h"

#include <QScopeGuard>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

using Cli::ConsoleStream;

namespace {

// Everything readable at `fd` now, without waiting.
QByteArray Available(int fd)
{
    QByteArray bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, n);
    return bytes;
}

} // namespace

class TestConsole : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void progressIsKeptOnlyWhenNoTerminalReads_data()
    {
        QTest::addColumn<bool>("terminal");
        QTest::newRow("file") << false;
        QTest::newRow("terminal") << true;
    }

    void progressIsKeptOnlyWhenNoTerminalReads()
    {
        QFETCH(bool, terminal);
        int reader = -1, writer = -1;
        if (terminal) {
            reader = ::posix_openpt(O_RDWR | O_NOCTTY);
            if (reader < 0)
                QSKIP("no pseudo-terminal here");
            QVERIFY(::grantpt(reader) == 0 && ::unlockpt(reader) == 0);
            writer = ::open(::ptsname(reader), O_RDWR | O_NOCTTY);
        } else {
            // A file: it holds whatever is written, however much.
            char name[] = "/tmp/tst_console-XXXXXX";
            writer = ::mkstemp(name);
            reader = ::open(name, O_RDONLY);
            ::unlink(name);
        }
        QVERIFY(writer >= 0 && reader >= 0);
        ::fcntl(reader, F_SETFL, O_NONBLOCK);
        std::FILE *file = ::fdopen(writer, "w");
        QVERIFY(file);
        const auto closeAll = qScopeGuard([&] {
            std::fclose(file);
            ::close(reader);
        });
        {
            ConsoleStream stream(file);
            QCOMPARE(stream.IsTerminal(), terminal);
            QVERIFY(stream.WriteSoon(QStringLiteral("[ 50%] Processing: a.jpg\n")));
            QTest::qWait(50);
            QCOMPARE(Available(reader).isEmpty(), !terminal);
            // Anything written at once comes after what was kept.
            QVERIFY(stream.Write(QStringLiteral("report\n")));
            QTest::qWait(50);
            const QByteArray shown = Available(reader).replace("\r\n", "\n");
            QVERIFY2(shown.endsWith(terminal ? "report\n" : "[ 50%] Processing: a.jpg\nreport\n"), shown.constData());
            if (terminal)
                return;
            // A long run's progress is written as it grows, not only at the end.
            const QString line = QStringLiteral("[ 75%] Processing: %1.jpg\n").arg(QString(100, QLatin1Char('x')));
            for (int i = 0; i < 1000; ++i)
                stream.WriteSoon(line);
            const qsizetype written = Available(reader).size();
            QVERIFY2(written >= 64 * 1024 && written < 1000 * line.size(), QByteArray::number(written).constData());
            QVERIFY(stream.Flush());
            QCOMPARE(written + Available(reader).size(), 1000 * line.size());
        }
    }
};

QTEST_GUILESS_MAIN(TestConsole)
#include "tst_console.moc"
