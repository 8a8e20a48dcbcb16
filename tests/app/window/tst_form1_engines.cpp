// SPDX-License-Identifier: GPL-3.0-or-later
// The window's run against the command line's on one mixed folder, renamed
// in place and copied, with each engine: the same trees (names and
// contents), the same lists and the same closing message.

#include "app/undo/UndoDialog.h"
#include "platform/QtDialogs.h"
#include "support/TestPhotos.h"
#include "tst_form1_fixture.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>

using TestSupport::FormFixture;

namespace {

using TestSupport::CopyTree;
using TestSupport::Snapshot;

const QStringList Mixed = {"a.jpg",        "b.JPG",       "c.jpeg",      "2019-06-15-14_03_22.jpg",
                           "d.jpg",        "undated.jpg", "zero.jpg",    "created.jpg",
                           "exif/xmp.jpg", "exif/e.jpg",  ".hidden.jpg", "sub/s.jpg",
                           "notes.txt",    "missing.jpg"};

struct Outcome {
    QString message; // as shown, paths relative to the copy
    QStringList files;
};

} // namespace

class TestForm1Engines : public QObject {
    Q_OBJECT

    FormFixture f;
    QTemporaryDir m_fixture;
    QTemporaryDir m_temp;

    QString F(const QString &name) const { return m_fixture.filePath("photos/" + name); }

    // The window's run on a fresh copy of the fixture.
    Outcome WindowRun(const QString &copy, bool perFile, bool inPlace)
    {
        CopyTree(m_fixture.filePath("photos"), copy);
        QDir().mkpath(copy + "/out");
        f.Reset();
        if (perFile)
            f.Preset("Engine", "PerFile");
        f.Open();
        QTest::mouseClick(f.Option(inPlace ? "Option2" : "Option1"), Qt::LeftButton);
        f.Text("Text1")->setText(copy + "/out");
        for (const QString &item : Mixed)
            f.form->FileList().Add(copy + QLatin1Char('/') + item);
        QTest::mouseClick(f.Button("PushButton2"), Qt::LeftButton);
        const QStringList messages = f.dialogs->MessageTexts();
        Outcome outcome;
        outcome.message = messages.isEmpty() ? QStringLiteral("no message")
                                             : Platform::QtDialogs::ShownText(messages.last()).replace(copy + '/', "");
        // The window alone ends its message with how to take the run back.
        const QString takeBack = QStringLiteral("\n\n") + QLatin1String(UndoDialog::ClosingLine);
        if (outcome.message.endsWith(takeBack))
            outcome.message.chop(takeBack.size());
        else
            outcome.message += QStringLiteral(" (without the line on taking it back)");
        outcome.files = Snapshot(copy);
        f.form.reset();
        return outcome;
    }

    // ferrowyn-cli on a fresh copy, the same items in the same order.
    Outcome CliRun(const QString &copy, bool perFile, bool inPlace)
    {
        CopyTree(m_fixture.filePath("photos"), copy);
        QDir().mkpath(copy + "/out");
        QStringList args = inPlace ? QStringList{"--in-place"} : QStringList{"--output", copy + "/out"};
        if (perFile)
            args << "--per-file";
        args << "--";
        for (const QString &item : Mixed)
            args << copy + QLatin1Char('/') + item;
        QProcess cli;
        cli.start(QStringLiteral(FERROWYN_CLI), args);
        cli.waitForFinished(120000);
        Outcome outcome;
        outcome.message = QString::fromUtf8(cli.readAllStandardOutput()).trimmed().replace(copy + '/', "");
        outcome.files = Snapshot(copy);
        return outcome;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!TestSupport::RealExifTool().isEmpty(), "exiftool must be installed");
        qputenv("TEMP", QFile::encodeName(m_temp.path()));
        QVERIFY(TestSupport::MakeMixedFolder(F(QString())));
    }

    void windowAsCommandLine_data()
    {
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("in place") << true;
        QTest::newRow("copy") << false;
    }

    void windowAsCommandLine()
    {
        QFETCH(bool, inPlace);
        QTemporaryDir work;
        const Outcome windowPerFile = WindowRun(work.filePath("window-per-file"), true, inPlace);
        const Outcome windowFast = WindowRun(work.filePath("window-fast"), false, inPlace);
        const Outcome cliPerFile = CliRun(work.filePath("cli-per-file"), true, inPlace);
        const Outcome cliFast = CliRun(work.filePath("cli-fast"), false, inPlace);

        // Something happened, and something was left for every list.
        QVERIFY(windowPerFile.files != Snapshot(m_fixture.filePath("photos")));
        QVERIFY2(windowPerFile.message.contains("were not renamed because there is no date")
                     && windowPerFile.message.contains("could not be renamed or copied."),
                 qPrintable(windowPerFile.message));
        QCOMPARE(windowFast.files, windowPerFile.files);
        QCOMPARE(windowFast.message, windowPerFile.message);
        // The output folder is shown as each was given it (the window's text, the command line's argument).
        QCOMPARE(cliPerFile.files, windowPerFile.files);
        QCOMPARE(cliPerFile.message, windowPerFile.message);
        QCOMPARE(cliFast.files, windowPerFile.files);
        QCOMPARE(cliFast.message, windowPerFile.message);
    }
};

QTEST_MAIN(TestForm1Engines)
#include "tst_form1_engines.moc"
