// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/ErrorTrap.h"

#include <QTest>

using namespace Platform;

// Runs ErrorTrap and the code-page helpers against ScriptedDialogs, so no window opens and every
// shown message can be read back from History() and compared.
class TestErrorTrap : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A Step whose lambda throws RuntimeError returns false and shows one message, and later Steps
    // still run; the number given to Step is the line the message reports.
    void failingStepIsReportedAndTheNextRuns()
    {
        ScriptedDialogs dialogs;
        ErrorTrap trap(dialogs, QStringLiteral("Form1"), QStringLiteral("PushButton2_Click"));
        QString value = QStringLiteral("old");
        QStringList ran;
        // ran records which steps got to their end; the step at 102 never adds to it.
        trap.Step(100, [&] { ran << "100"; });
        const bool ok = trap.Step(102, [&] {
            const QString fresh = QStringLiteral("new");
            throw RuntimeError(ErrPermissionDenied, QStringLiteral("Permission denied"));
            value = fresh; // never reached: the value keeps what it held
        });
        trap.Step(104, [&] { ran << "104"; });

        QVERIFY(!ok);
        QCOMPARE(ran, QStringList({"100", "104"}));
        QCOMPARE(value, QStringLiteral("old"));
        // One failed step gives exactly one dialog, a warning with only an Ok button.
        QCOMPARE(dialogs.History().size(), 1);
        const auto &shown = dialogs.History().first();
        QCOMPARE(shown.title, QStringLiteral("Application Error"));
        QCOMPARE(shown.icon, Icon::Warning);
        QCOMPARE(shown.buttons, Buttons::Ok);
        // The text is the error's message, CR LF, then where it happened as
        // qualifier.form.procedure with the step number, then the support request; the separators
        // are pinned exactly.
        QCOMPARE(shown.text,
                 QStringLiteral("Permission denied\r\nin Tolvane2021/08/31.Form1.PushButton2_Click at line 102"
                                "\r\rPlease email screenshot of this message to ")
                     + QLatin1String(SupportAddress));
    }

    void failingTestRunsWhatItGuards()
    {
        ScriptedDialogs dialogs;
        // A third constructor argument replaces the qualifier that the two-argument form in the
        // test above puts before the form name.
        ErrorTrap trap(dialogs, QStringLiteral("AddFolder"), QStringLiteral("GetSubDirectories2016"),
                       QStringLiteral("Brennick2021/08/31"));
        bool guardedRan = false;
        // Test answers true when its predicate throws, after showing the error, so the guarded
        // branch runs; Step reports the same failure as false.
        if (trap.Test(110, []() -> bool { throw RuntimeError(ErrPathNotFound, QStringLiteral("Path not found")); }))
            guardedRan = true;
        QVERIFY(guardedRan);
        QVERIFY(dialogs.History().first().text.contains(
            QStringLiteral("in Brennick2021/08/31.AddFolder.GetSubDirectories2016 at line 110")));
        // A test that does not raise answers as it evaluates, and shows nothing.
        QVERIFY(!trap.Test(112, [] { return false; }));
        QCOMPARE(dialogs.History().size(), 1);
    }

    // Calls go through the Dialogs base reference; queued answers and inputs are used in order,
    // and once the queue is empty the test expects MessageBox to answer No and InputBox to give
    // nullopt.
    void scriptedDialogsAnswerFromTheQueue()
    {
        ScriptedDialogs scripted;
        Dialogs &dialogs = scripted;
        scripted.QueueAnswer(Answer::Yes);
        scripted.QueueInput(QStringLiteral("jpg"));
        QCOMPARE(dialogs.MessageBox(QStringLiteral("Sure?"), Buttons::YesNo), Answer::Yes);
        QCOMPARE(dialogs.MessageBox(QStringLiteral("Sure?"), Buttons::YesNo), Answer::No);
        QCOMPARE(dialogs.InputBox(QStringLiteral("Extension"), QString(), QStringLiteral("jpg")),
                 std::optional<QString>(QStringLiteral("jpg")));
        QCOMPARE(dialogs.InputBox(QStringLiteral("Extension"), QString(), QStringLiteral("jpg")), std::nullopt);
        // Each shown dialog is recorded with the application title as its title.
        QCOMPARE(scripted.History().first().title, ApplicationTitle());
        QCOMPARE(ApplicationTitle(), QStringLiteral("Ferrowyn"));
    }

    // Each row pairs a text with its Windows-1252 bytes; the last row's letters have no place in
    // that code page and each becomes one '?'.
    void codePageRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes1252");
        QTest::newRow("ascii") << "IMG_1.jpg" << QByteArray("IMG_1.jpg");
        QTest::newRow("latin-1 letter") << QStringLiteral("caf\u00e9") << QByteArray("caf\xe9");
        QTest::newRow("euro and en dash") << QStringLiteral("\u20ac\u2013") << QByteArray("\x80\x96");
        QTest::newRow("greek turns into ?") << QStringLiteral("\u03b1\u03b2") << QByteArray("??");
    }

    // UTF-8 must round-trip every row; decoding the Windows-1252 bytes is checked only where
    // nothing was replaced, since '?' cannot decode back to the original letters.
    void codePageRoundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes1252);
        QCOMPARE(Encode(text, CodePage::Windows1252), bytes1252);
        QCOMPARE(Decode(Encode(text, CodePage::Utf8), CodePage::Utf8), text);
        if (!bytes1252.contains('?'))
            QCOMPARE(Decode(bytes1252, CodePage::Windows1252), text);
    }
};

// QTEST_GUILESS_MAIN builds a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestErrorTrap)
#include "tst_errortrap.moc"
