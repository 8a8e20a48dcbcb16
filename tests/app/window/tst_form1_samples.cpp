// SPDX-License-Identifier: GPL-3.0-or-later
// The sample files: the scrambled record and "Load Sample/Example Files".

#include "app/samples/SampleFiles.h"
#include "filelist/AddFiles.h"
#include "platform/RuntimeError.h"
#include "support/TestPhotos.h"
#include "tst_form1_fixture.h"

#include "app/undo/UndoDialog.h"

#include <QProcess>

#include <unistd.h>

// The closing message of a run that changed something and found every date.
inline QString DoneTakenBack() { return QStringLiteral("Done.\r\n\r\n") + QLatin1String(UndoDialog::ClosingLine); }

using Platform::CodePage;
using TestSupport::FormFixture;

namespace {

const QString Key = QStringLiteral("wrenfold");

bool Touch(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

} // namespace

class TestForm1Samples : public QObject {
    Q_OBJECT

    FormFixture f;

    QString Sample(const QString &name) const { return f.programFolder + QStringLiteral("/Samples/") + name; }

    void MakeSamples(const QStringList &names)
    {
        QVERIFY(QDir().mkpath(f.programFolder + QStringLiteral("/Samples")));
        for (const QString &name : names)
            QVERIFY(Touch(Sample(name)));
    }

    void Load() { QTest::mouseClick(f.Button("PushButton7"), Qt::LeftButton); }

private Q_SLOTS:
    void init() { f.Reset(); }

    void scrambleRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<CodePage>("cp");
        QString every1252;
        for (int code = 1; code <= 255; ++code)
            every1252 += Platform::Decode(QByteArray(1, static_cast<char>(code)), CodePage::Windows1252);
        QTest::newRow("empty") << "" << CodePage::Utf8;
        QTest::newRow("path") << "/opt/ferrowyn/Samples/IMG_2041.jpg|/opt/ferrowyn/Samples/b.jpg" << CodePage::Utf8;
        QTest::newRow("every Windows-1252 code") << every1252 << CodePage::Windows1252;
        QTest::newRow("UTF-8 letters") << "/home/zoë/Фото/写真 ∑.jpg" << CodePage::Utf8;
        QTest::newRow("controls and escapes") << "a\x01\x1b[2J\x7f|..|\t" << CodePage::Utf8;
    }

    void scrambleRoundTrip()
    {
        QFETCH(QString, text);
        QFETCH(CodePage, cp);
        const QString scrambled = SampleFiles::ScrambleText(text, Key, cp);
        QCOMPARE(scrambled.size(), Platform::Encode(text, cp).size());
        for (const QChar ch : scrambled)
            QVERIFY(ch.unicode() >= 1 && ch.unicode() <= 255);
        if (!text.isEmpty())
            QVERIFY(scrambled != text);
        QCOMPARE(SampleFiles::UnscrambleText(scrambled, Key, cp), text);
    }

    void scrambleWorkedExample()
    {
        // "a" (97) + "w" (119) = 216; "~" (126) + "r" (114) = 240; 255 + "e" (101) = 356 - 255 = 101.
        QCOMPARE(SampleFiles::ScrambleText(QStringLiteral("a~\u00ff"), Key, CodePage::Windows1252),
                 QString::fromLatin1("\xd8\xf0\x65"));
        // Code 0 comes back as 255.
        const QString zero = SampleFiles::ScrambleText(QString(QChar(0)), Key, CodePage::Windows1252);
        QCOMPARE(SampleFiles::UnscrambleText(zero, Key, CodePage::Windows1252), QStringLiteral("\u00ff"));
    }

    void scrambleLimit()
    {
        const QString longest(32766, QLatin1Char('a'));
        QCOMPARE(SampleFiles::ScrambleText(longest, Key).size(), 32766);
        QCOMPARE(SampleFiles::UnscrambleText(SampleFiles::ScrambleText(longest, Key), Key), longest);
        try {
            SampleFiles::ScrambleText(longest + QLatin1Char('a'), Key);
            QFAIL("32,767 characters were scrambled");
        } catch (const Platform::RuntimeError &e) {
            QCOMPARE(e.Number(), 6);
        }
        // The limit counts the bytes of the code page: 16,384 two-byte letters are too many.
        QVERIFY_THROWS_EXCEPTION(Platform::RuntimeError, SampleFiles::ScrambleText(QString(16384, QChar(0xe9)), Key));
    }

    void aTooLongSampleListIsReportedAndStartUpGoesOn()
    {
        QStringList names;
        for (int i = 0; i < 400; ++i)
            names << QStringLiteral("%1-a-rather-long-sample-photo-name-to-fill-the-list-quickly.jpg")
                         .arg(i, 4, 10, QLatin1Char('0'));
        MakeSamples(names);
        f.Open();
        const QStringList reports = f.dialogs->MessageTexts();
        QCOMPARE(reports.size(), 2);
        QVERIFY(reports[0].startsWith(QStringLiteral("Overflow\r\nin Tolvane2021/08/31.Form1.Form_Load at line 106")));
        QVERIFY(reports[1].contains(QStringLiteral("at line 124")));
        QCOMPARE(f.Stored("Snapshot"), QString());
        QCOMPARE(f.Text("Text2")->text(), QStringLiteral("(YYYY)-(MM)-(DD)-(HH)_(NN)_(SS)"));
    }

    void loadingTwiceAddsOnceAndAsksTwice()
    {
        MakeSamples({"b.jpg", "a.jpg", "c d.jpg"});
        f.Open();
        f.form->FileList().Add(QStringLiteral("/mine.jpg"));
        f.form->FileList().Add(Sample(QStringLiteral("A.JPG"))); // differs in letter case only
        // The record is read back from the settings file.
        QVERIFY(!f.Stored("Snapshot").isEmpty());
        QCOMPARE(f.store->WritesOf("Snapshot").size(), 1);
        Load();
        const QStringList expected{"/mine.jpg", Sample("A.JPG"), Sample("a.jpg"), Sample("b.jpg"), Sample("c d.jpg")};
        QCOMPARE(f.Items(), expected);
        f.dialogs->QueueAnswer(Platform::Answer::Ok);
        f.dialogs->QueueAnswer(Platform::Answer::Yes);
        Load();
        QCOMPARE(f.Items(), expected);
        // The second press tells that the three samples were listed already, then asks again.
        const QString question = QString::fromLatin1(SampleFiles::OpenFolderQuestion);
        QCOMPARE(f.dialogs->MessageTexts(), QStringList({question, FileListing::AlreadyListedMessage(3), question}));
        for (const auto &box : f.dialogs->History()) {
            QCOMPARE(box.buttons, box.text == question ? Platform::Buttons::YesNo : Platform::Buttons::Ok);
            QCOMPARE(box.icon, Platform::Icon::None);
            QCOMPARE(box.title, QStringLiteral("Ferrowyn"));
        }
        // No on the first question, Yes on the second: the folder opened once.
        QCOMPARE(f.opened, QList<QUrl>{QUrl::fromLocalFile(f.programFolder + QStringLiteral("/Samples/"))});
    }

    void renamedSamplesAreSkipped()
    {
        MakeSamples({"a.jpg", "b.jpg"});
        f.Open();
        QVERIFY(QFile::rename(Sample("a.jpg"), Sample("2019-06-15-14_03_22.jpg")));
        Load();
        QCOMPARE(f.Items(), QStringList{Sample("b.jpg")});
        QCOMPARE(f.dialogs->MessageTexts().size(), 1);
        // The record is not refreshed by a later start.
        f.form.reset();
        f.Open();
        Load();
        QCOMPARE(f.Items(), QStringList{Sample("b.jpg")});
    }

    void emptySampleFolder_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("empty folder") << true;
        QTest::newRow("no folder") << false;
    }

    void emptySampleFolder()
    {
        QFETCH(bool, folder);
        if (folder)
            MakeSamples({});
        f.Open();
        QCOMPARE(f.store->WritesOf("Snapshot"), QStringList({"", ""}));
        Load();
        QCOMPARE(f.Items(), QStringList());
        QCOMPARE(f.dialogs->MessageTexts().size(), 1);
        // Written twice again at the next start.
        f.form.reset();
        f.Open();
        QCOMPARE(f.store->WritesOf("Snapshot"), QStringList({"", "", "", ""}));
    }

    // An installed program's samples sit in a folder the user cannot write,
    // where no sample could be renamed. The first load copies them into the
    // user's data folder and lists the copies, which a run then renames; the
    // record works on as before. Root ignores permissions: as root the case
    // runs again as nobody.
    void samplesThatCannotBeWrittenAreCopied()
    {
        FERROWYN_AS_NOBODY_WHEN_ROOT();
        qputenv("TEMP", QFile::encodeName(f.dir->path()));
        const QString own = f.programFolder + QStringLiteral("/Samples");
        QVERIFY(QDir().mkpath(own));
        QVERIFY(TestSupport::MakeDatedPhoto(Sample("a.jpg"), "2019:06:15 14:03:22"));
        QVERIFY(TestSupport::MakeDatedPhoto(Sample("b.jpg"), "2020:01:02 03:04:05"));
        f.Open();
        QVERIFY(QFile::setPermissions(own, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                               | QFile::ReadOther | QFile::ExeOther));
        QVERIFY(!QFileInfo(own).isWritable());

        const QString copies = f.dataFolder + QStringLiteral("/Quenwick/Ferrowyn/Samples");
        f.dialogs->QueueAnswer(Platform::Answer::Yes);
        Load();
        QCOMPARE(f.Items(), QStringList({copies + "/a.jpg", copies + "/b.jpg"}));
        QCOMPARE(f.opened, QList<QUrl>{QUrl::fromLocalFile(copies + QLatin1Char('/'))});
        QCOMPARE(QFileInfo(copies + "/a.jpg").lastModified(), QFileInfo(Sample("a.jpg")).lastModified());

        QTest::mouseClick(f.Option("Option2"), Qt::LeftButton);
        QTest::mouseClick(f.Button("PushButton2"), Qt::LeftButton);
        QCOMPARE(f.dialogs->MessageTexts().last(),
                 QStringLiteral("Done.\r\n\r\n2 renamed, 0 copied, 0 already "
                                "named, 0 without a date, 0 failed, 0 not processed.\r\n\r\n")
                     + QLatin1String(UndoDialog::ClosingLine));
        QCOMPARE(TestSupport::Entries(copies), QStringList({"2019-06-15-14_03_22.jpg", "2020-01-02-03_04_05.jpg"}));
        QCOMPARE(TestSupport::Entries(own), QStringList({"a.jpg", "b.jpg"}));

        // As before: the renamed samples are not found under their recorded
        // names, and the copy is not made again.
        QTest::mouseClick(f.Button("PushButton6"), Qt::LeftButton);
        Load();
        QCOMPARE(f.Items(), QStringList());
        QCOMPARE(TestSupport::Entries(copies), QStringList({"2019-06-15-14_03_22.jpg", "2020-01-02-03_04_05.jpg"}));
        QCOMPARE(TestSupport::Entries(f.dataFolder + QStringLiteral("/Quenwick/Ferrowyn")), QStringList{"Samples"});
    }

    // The same choice through the check of the folder, as root may see it.
    void theLoadingFolder()
    {
        const QString own = f.programFolder + QStringLiteral("/Samples");
        MakeSamples({"a.jpg", "b.jpg"});
        const QString copies = f.dir->filePath(QStringLiteral("data/Samples"));
        auto writable = [](const QString &) { return true; };
        auto readOnly = [](const QString &) { return false; };
        QCOMPARE(SampleFiles::LoadingFolder(f.programFolder, copies, writable), own);
        QCOMPARE(SampleFiles::LoadingFolder(f.programFolder, QString(), readOnly), own);
        QCOMPARE(SampleFiles::LoadingFolder(f.programFolder, copies, readOnly), copies);
        QCOMPARE(TestSupport::Entries(copies), QStringList({"a.jpg", "b.jpg"}));
        QVERIFY(QFile::remove(copies + QStringLiteral("/a.jpg")));
        QCOMPARE(SampleFiles::LoadingFolder(f.programFolder, copies, readOnly), copies);
        QCOMPARE(TestSupport::Entries(copies), QStringList{"b.jpg"}); // made once only
        QCOMPARE(TestSupport::Entries(f.dir->filePath(QStringLiteral("data"))), QStringList{"Samples"});
    }

    // Whose samples a run may rename in place: the user's own folder only.
    // An installed program's folder is not, even for root who may write
    // there, nor is a folder of another user.
    void theUsersOwnFolder()
    {
        QVERIFY(SampleFiles::IsUsersOwnFolder(f.dir->path()));
        QVERIFY(!SampleFiles::IsUsersOwnFolder(QStringLiteral("/usr/share")));
        QVERIFY(!SampleFiles::IsUsersOwnFolder(f.dir->filePath(QStringLiteral("missing"))));
        const QString link = f.dir->filePath(QStringLiteral("installed"));
        QVERIFY(QFile::link(QStringLiteral("/usr/share"), link));
        QVERIFY(!SampleFiles::IsUsersOwnFolder(link));
        if (::geteuid() != 0)
            return;
        const QString others = f.dir->filePath(QStringLiteral("others"));
        QVERIFY(QDir().mkpath(others));
        QVERIFY(TestSupport::ChownToNobody({others}));
        QVERIFY(!SampleFiles::IsUsersOwnFolder(others));
    }

    void hostileSnapshot()
    {
        // Not written by the scrambler: codes above 255, "|" runs and paths that are not there.
        f.Preset(QStringLiteral("Snapshot"), QStringLiteral("\u4e2d\u0100||/nope|\u0001"));
        f.Open();
        Load();
        QCOMPARE(f.Items(), QStringList());
        QCOMPARE(f.dialogs->MessageTexts().size(), 1); // the question, no error
    }
};

QTEST_MAIN(TestForm1Samples)
#include "tst_form1_samples.moc"
