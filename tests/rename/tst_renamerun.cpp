#include "platform/ExifTool.h"
#include "rename/RenameRun.h"
#include "support/TestPhotos.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Rename;
using TestSupport::Entries;

namespace {

const QString Stamp = QStringLiteral("2019-06-15-14_03_22");
const QString Taken = QStringLiteral("2019:06:15 14:03:22");

// A bar that can start a second run in the middle of the first one.
class ReentrantBar : public Platform::MemoryProgressBar {
public:
    std::function<void()> onCaption;
    void SetText(const QString &text) override
    {
        MemoryProgressBar::SetText(text);
        if (onCaption)
            onCaption();
    }
};

} // namespace

class TestRenameRun : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QTemporaryDir> m_temp; // TEMP: private run folders are made here
    Platform::ScriptedDialogs m_dialogs;
    ReentrantBar m_bar;
    std::unique_ptr<SimpleRunView> m_view;
    RenameRun m_run{RunTiming{0.0, 5}};

    QString P(const QString &name) const { return m_dir->filePath(name); }

    void Photo(const QString &name, const QString &taken = Taken)
    {
        QVERIFY(TestSupport::MakeDatedPhoto(P(name), taken));
        m_view->list.Add(P(name));
    }

    QString LastMessage() const { return m_dialogs.MessageTexts().value(m_dialogs.MessageTexts().size() - 1); }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(!TestSupport::RealExifTool().isEmpty(), "exiftool must be installed"); }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_temp = std::make_unique<QTemporaryDir>();
        qputenv("TEMP", QFile::encodeName(m_temp->path()));
        qunsetenv("FERROWYN_EXIFTOOL");
        m_dialogs.ClearHistory();
        m_bar.onCaption = nullptr;
        m_view = std::make_unique<SimpleRunView>(m_bar, m_dialogs);
    }

    void cleanup()
    {
        // Whatever happened, the run left no files of its own behind.
        QCOMPARE(Entries(m_temp->path()), QStringList());
        QVERIFY(!m_run.Busy());
        QVERIFY(!m_view->busyPointer);
    }

    void inPlaceNumbersEqualDates()
    {
        m_view->option1 = false;
        m_view->option2 = true;
        Photo("a.jpg");
        Photo("b.jpg");
        Photo("c.jpg");
        Photo(Stamp + "_7.jpg", "2020:01:02 03:04:05");
        const QStringList listed = m_view->list.Items();

        const RunResult result = m_run.Start(*m_view);

        QCOMPARE(result.end, RunEnd::Done);
        QCOMPARE(Entries(m_dir->path()),
                 QStringList({"2019-06-15-14_03_22.jpg", "2019-06-15-14_03_22_1.jpg", "2019-06-15-14_03_22_2.jpg",
                              "2020-01-02-03_04_05.jpg"}));
        QCOMPARE(LastMessage(), QStringLiteral("Done."));
        QCOMPARE(m_view->list.Items(), listed);
        QVERIFY(m_bar.Captions().contains(QStringLiteral("Processing: b.jpg")));
        QCOMPARE(m_bar.Text(), QStringLiteral("Progress Bar"));
        QCOMPARE(m_bar.Value(), 0.0);
    }

    void fileAlreadyNamedItsStamp()
    {
        // In place it is left alone; copied into its own folder it gets _1.
        m_view->option1 = false;
        m_view->option2 = true;
        Photo(Stamp + ".jpg");
        QCOMPARE(m_run.Start(*m_view).failed, QStringList());
        QCOMPARE(Entries(m_dir->path()), QStringList({Stamp + ".jpg"}));
        QCOMPARE(LastMessage(), QStringLiteral("Done."));

        m_view->option1 = true;
        m_view->option2 = false;
        m_view->text1 = m_dir->path();
        m_run.Start(*m_view);
        QCOMPARE(Entries(m_dir->path()), QStringList({Stamp + ".jpg", Stamp + "_1.jpg"}));
    }

    void copyKeepsOriginalsAndExtensionCase()
    {
        QVERIFY(QDir(m_dir->path()).mkdir("out"));
        m_view->text1 = P("out"); // typed without a trailing separator
        Photo("IMG_1.JPG");
        const RunResult result = m_run.Start(*m_view);
        QCOMPARE(result.end, RunEnd::Done);
        QCOMPARE(Entries(P("out")), QStringList({Stamp + ".JPG"}));
        QVERIFY(QFile::exists(P("IMG_1.JPG")));
    }

    void customFormat()
    {
        m_view->option1 = false;
        m_view->option2 = true;
        m_view->option3 = false;
        m_view->option4 = true;
        m_view->text2 = QStringLiteral("Trip (YYYY-MM-DD) HHhNN");
        Photo("a.jpg");
        m_run.Start(*m_view);
        QCOMPARE(Entries(m_dir->path()), QStringList({"Trip 2019-06-15 14h03.jpg"}));
    }

    void undatedFilesAreNamedAtTheEnd()
    {
        m_view->option1 = false;
        m_view->option2 = true;
        QVERIFY(TestSupport::MakePhoto(P("plain.jpg")));
        QVERIFY(TestSupport::MakePhoto(P("blank.jpg"), {{"DateTimeOriginal#", "    :  :     :  :  "}}));
        m_view->list.Add(P("plain.jpg"));
        m_view->list.Add(P("blank.jpg"));

        const RunResult result = m_run.Start(*m_view);

        QCOMPARE(result.undated, QStringList({P("plain.jpg"), P("blank.jpg")}));
        QCOMPARE(Entries(m_dir->path()), QStringList({"blank.jpg", "plain.jpg"}));
        QCOMPARE(LastMessage().split(QStringLiteral("\r\n")),
                 QStringList({"Done.", "", "These files:", "", P("plain.jpg"), P("blank.jpg"), "",
                              "were not renamed because there is no date taken associated with them."}));
    }

    void failuresGetTheirOwnSection()
    {
        // A name that points into a folder that is not there cannot be copied.
        QVERIFY(QDir(m_dir->path()).mkdir("out"));
        m_view->text1 = P("out");
        m_view->option3 = false;
        m_view->option4 = true;
        m_view->text2 = QStringLiteral("missing/YYYY");
        Photo("a.jpg");
        QVERIFY(TestSupport::MakePhoto(P("plain.jpg")));
        m_view->list.Add(P("plain.jpg"));

        const RunResult result = m_run.Start(*m_view);

        QCOMPARE(result.failed, QStringList({P("a.jpg")}));
        QCOMPARE(LastMessage().split(QStringLiteral("\r\n")),
                 QStringList({"Done.", "", "These files:", "", P("plain.jpg"), "",
                              "were not renamed because there is no date taken associated with them.", "",
                              "These files:", "", P("a.jpg"), "", "could not be renamed or copied."}));
        QCOMPARE(Entries(P("out")), QStringList());
    }

    void earlyEnds_data()
    {
        QTest::addColumn<bool>("addFile");
        QTest::addColumn<QString>("exifTool");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty list") << false << "" << int(RunEnd::NoFiles) << "No files added.";
        QTest::newRow("missing output folder")
            << true << "" << int(RunEnd::NoFolder) << "Folder does not exist. Please select another folder.";
        QTest::newRow("missing exiftool")
            << true << "/no/such/exiftool" << int(RunEnd::CannotStart) << Platform::ExifToolMissingMessage();
    }

    void earlyEnds()
    {
        QFETCH(bool, addFile);
        QFETCH(QString, exifTool);
        QFETCH(int, end);
        QFETCH(QString, message);
        if (addFile)
            Photo("a.jpg");
        if (!exifTool.isEmpty()) {
            qputenv("FERROWYN_EXIFTOOL", QFile::encodeName(exifTool));
            QVERIFY(QDir(m_dir->path()).mkdir("out"));
        }
        m_view->text1 = exifTool.isEmpty() ? P("nowhere") : P("out");
        const QStringList before = Entries(m_dir->path());

        const RunResult result = m_run.Start(*m_view);

        QCOMPARE(int(result.end), end);
        QCOMPARE(m_dialogs.MessageTexts(), QStringList({message}));
        QCOMPARE(Entries(m_dir->path()), before);
        if (!exifTool.isEmpty())
            QCOMPARE(Entries(P("out")), QStringList());
    }

    void eachItemRenamesOnlyItsOwnFile()
    {
        m_view->option1 = false;
        m_view->option2 = true;
        Photo("IMG_1.JPG", "2001:01:01 01:01:01");
        Photo("IMG_10.JPG", "2010:10:10 10:10:10");
        m_run.Start(*m_view);
        QCOMPARE(Entries(m_dir->path()), QStringList({"2001-01-01-01_01_01.JPG", "2010-10-10-10_10_10.JPG"}));
    }

    void secondStartWhileBusyDoesNothing()
    {
        m_view->option1 = false;
        m_view->option2 = true;
        Photo("a.jpg");
        std::optional<RunEnd> inner;
        m_bar.onCaption = [&] {
            if (!inner) {
                inner = m_run.Start(*m_view).end;
            }
        };
        QCOMPARE(m_run.Start(*m_view).end, RunEnd::Done);
        QCOMPARE(inner, std::optional<RunEnd>(RunEnd::AlreadyRunning));
        QCOMPARE(m_dialogs.MessageTexts(), QStringList({"Done."}));
        QCOMPARE(Entries(m_dir->path()), QStringList({Stamp + ".jpg"}));
    }

    void runsOnDefaultTiming()
    {
        RenameRun run; // half-second pause, 100 ms polls
        m_view->option1 = false;
        m_view->option2 = true;
        Photo("a.jpg");
        QCOMPARE(run.Start(*m_view).end, RunEnd::Done);
        QCOMPARE(Entries(m_dir->path()), QStringList({Stamp + ".jpg"}));
    }
};

QTEST_MAIN(TestRenameRun)
#include "tst_renamerun.moc"
