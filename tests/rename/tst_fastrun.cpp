// SPDX-License-Identifier: GPL-3.0-or-later
// The fast engine and the preview against the per-file run: the same names,
// the same undated and failed lists, the same closing message.
#include "rename/RenameRun.h"
#include "rename/dates/CompactDate.h"
#include "rename/journal/Journal.h"
#include "rename/journal/Undo.h"
#include "support/TestPhotos.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

using namespace Rename;

namespace {

using TestSupport::CopyTree;
using TestSupport::Snapshot;

// A bar that lets a test act when a caption shows.
class HookBar : public Platform::MemoryProgressBar {
public:
    std::function<void(const QString &)> onCaption;
    void SetText(const QString &text) override
    {
        MemoryProgressBar::SetText(text);
        if (onCaption)
            onCaption(text);
    }
};

struct Outcome {
    RunResult result;
    QStringList message;
    QStringList files;
    QString journal; // the run's journal file, when it kept one
};

} // namespace

class TestFastRun : public QObject {
    Q_OBJECT

    QTemporaryDir m_fixture; // the photos every run starts from
    QTemporaryDir m_temp;

    QString F(const QString &name) const { return m_fixture.filePath("photos/" + name); }

    // A fresh copy of the fixture, with an empty output folder.
    void Prepare(const QString &copy)
    {
        CopyTree(m_fixture.filePath("photos"), copy);
        QDir().mkpath(copy + "/out");
    }

    // One run over a copy of the fixture; paths in the results are made
    // relative to the copy so that runs can be compared.
    Outcome Run(const QString &copy, Engine engine, bool preview, bool inPlace, const QStringList &items,
                const QString &vanishing = QString(), const QString &format = QString(), bool journal = false,
                BurstOrder order = BurstOrder::Shot)
    {
        Platform::ScriptedDialogs dialogs;
        HookBar bar;
        SimpleRunView view(bar, dialogs);
        RunRequest request;
        for (const QString &item : items)
            request.paths << copy + QLatin1Char('/') + item;
        request.destination = inPlace ? Destination::InPlace : Destination::Folder;
        request.outputFolder = copy + "/out";
        request.format = FixNameFormat(format.isEmpty(), !format.isEmpty(), format);
        if (!vanishing.isEmpty())
            bar.onCaption = [&](const QString &text) {
                if (text == "Processing: " + vanishing)
                    QFile::remove(copy + QLatin1Char('/') + vanishing);
            };
        request.engine = engine;
        request.burstOrder = order;
        RenameRun run(RunTiming{0.0, 5});
        run.SetPreview(preview);
        // With a journal the fast run plans ahead and then follows its plan.
        std::optional<JournalRecorder> recorder;
        if (journal) {
            recorder.emplace(copy + ".journal");
            run.SetRecorder(&*recorder);
        }
        Outcome outcome;
        outcome.result = run.Start(request, view);
        if (recorder)
            outcome.journal = recorder->Journal().FilePath();
        const QString prefix = copy + QLatin1Char('/');
        auto relative = [&](QStringList list) { return list.replaceInStrings(prefix, QString()); };
        outcome.result.undated = relative(outcome.result.undated);
        outcome.result.failed = relative(outcome.result.failed);
        for (Step &item : outcome.result.items) {
            item.source.remove(0, prefix.size());
            item.target.replace(prefix, QString());
        }
        outcome.message = relative(dialogs.MessageTexts());
        outcome.files = Snapshot(copy);
        return outcome;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!TestSupport::RealExifTool().isEmpty(), "exiftool must be installed");
        qputenv("TEMP", QFile::encodeName(m_temp.path()));
        QVERIFY(TestSupport::MakeMixedFolder(F(QString())));
        // Dates as a camera or an editor may have written them, raw: the
        // run keeps short Latin-1 dates in place and others aside.
        QDir().mkpath(F("dates"));
        for (auto [name, date] : OddDates())
            QVERIFY(TestSupport::MakePhoto(F("dates/" + name), {{"DateTimeOriginal#", date}}));
    }

private:
    static QList<std::pair<QString, QString>> OddDates()
    {
        return {{"short.jpg", "2019:05:04 12:34:56"},
                {"longest-kept-in-place.jpg", "2019:05:04 12:34:56.123"},
                {"one-longer.jpg", "2019:05:04 12:34:56.1234"},
                {"latin1.jpg", QString::fromUtf8("2019:05:04 12:34:56 \u00e9")},
                {"wide.jpg", QString::fromUtf8("2019:05:04 12:34:56 \u4e2d\u6587")},
                {"escapes.jpg", "2019:05:04 12:34:56\x1b[31m\t"},
                {"long.jpg", "2019:05:04 12:34:56 " + QString(300, QLatin1Char('x'))}};
    }

    // The lists every comparison runs on; a file removed in the middle of a
    // run is no matter for a preview.
    void Rows(bool withVanishing)
    {
        QTest::addColumn<bool>("inPlace");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("vanishing");
        QTest::addColumn<QString>("format");
        const QStringList mixed = {"a.jpg",        "b.JPG",       "c.jpeg",      "2019-06-15-14_03_22.jpg",
                                   "d.jpg",        "undated.jpg", "zero.jpg",    "created.jpg",
                                   "exif/xmp.jpg", "exif/e.jpg",  ".hidden.jpg", "sub/s.jpg",
                                   "notes.txt",    "missing.jpg"};
        for (bool inPlace : {true, false}) {
            const char *mode = inPlace ? "in place: " : "copy: ";
            QTest::newRow(QByteArray(mode).append("mixed folder").constData())
                << inPlace << mixed << QString() << QString();
            QTest::newRow(QByteArray(mode).append("a file listed twice").constData())
                << inPlace << QStringList{"a.jpg", "d.jpg", "a.jpg"} << QString() << QString();
            // The second item is the first one's new name: it holds the
            // renamed photo only once the first item is done.
            QTest::newRow(QByteArray(mode).append("a later item is an earlier one's new name").constData())
                << inPlace << QStringList{"d.jpg", "2020-01-02-03_04_05.jpg", "out/2020-01-02-03_04_05.jpg"}
                << QString() << QString();
            // Folders from the format: made where missing, a name taken
            // inside one numbered; a second item lands in a folder the first made.
            QTest::newRow(QByteArray(mode).append("folders from the format").constData())
                << inPlace << mixed << QString() << QStringLiteral("YYYY/MM//DD-HH_NN_SS");
            QStringList odd;
            for (auto [name, date] : OddDates())
                odd << "dates/" + name;
            QTest::newRow(QByteArray(mode).append("dates of every length and kind").constData())
                << inPlace << odd << QString() << QString();
            QTest::newRow(QByteArray(mode).append("a name in a folder that is there").constData())
                << inPlace << QStringList{"a.jpg", "d.jpg"} << QString() << QStringLiteral("sub/YYYY");
            if (withVanishing)
                QTest::newRow(QByteArray(mode).append("a file vanishes before its turn").constData())
                    << inPlace << QStringList{"a.jpg", "b.JPG", "d.jpg"} << QStringLiteral("b.JPG") << QString();
        }
    }

    // Both engines on copies of the fixture, with or without a journal:
    // the same results, message and trees.
    void CompareWithPerFile(bool journal)
    {
        QFETCH(bool, inPlace);
        QFETCH(QStringList, items);
        QFETCH(QString, vanishing);
        QFETCH(QString, format);
        QTemporaryDir work;
        Prepare(work.filePath("per-file"));
        Prepare(work.filePath("fast"));
        // Photos of one second in list order, as the per-file run numbers them.
        const Outcome perFile = Run(work.filePath("per-file"), Engine::PerFile, false, inPlace, items, vanishing,
                                    format, journal);
        const Outcome fast = Run(work.filePath("fast"), Engine::Fast, false, inPlace, items, vanishing, format,
                                 journal, BurstOrder::List);

        QCOMPARE(fast.result.end, RunEnd::Done);
        QCOMPARE(fast.result.items, perFile.result.items);
        QCOMPARE(fast.result.undated, perFile.result.undated);
        QCOMPARE(fast.result.failed, perFile.result.failed);
        QCOMPARE(fast.message, perFile.message);
        QCOMPARE(fast.files, perFile.files);
        QVERIFY(fast.files != Snapshot(m_fixture.filePath("photos")));
        if (!journal)
            return;

        // Renaming in place, each rename made as planned is only marked made
        // on the line written ahead for it; the undo takes the whole run back.
        QFile file(fast.journal);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        const auto renamed = std::count_if(fast.result.items.cbegin(), fast.result.items.cend(),
                                           [](const Step &item) { return item.kind == Step::Renamed; });
        if (inPlace)
            QCOMPARE(std::count_if(lines.cbegin(), lines.cend(),
                                   [](const QByteArray &line) { return line.startsWith("made\t"); }),
                     renamed);
        const UndoResult undone = UndoRun(fast.journal, QFileInfo(fast.journal).path());
        QVERIFY(undone.allUndone);
        Prepare(work.filePath("original"));
        QStringList original = Snapshot(work.filePath("original"));
        if (!vanishing.isEmpty())
            original.removeIf([&](const QString &entry) { return entry.startsWith(vanishing); });
        QCOMPARE(Snapshot(work.filePath("fast")), original);
    }

private Q_SLOTS:
    void sameAsPerFile_data() { Rows(true); }

    void sameAsPerFile() { CompareWithPerFile(false); }

    // The same with a journal, the way the window and the command line run:
    // the fast run then plans first and follows its plan.
    void sameAsPerFileWithAJournal_data() { Rows(true); }
    void sameAsPerFileWithAJournal() { CompareWithPerFile(true); }

    // A preview names exactly what the run right after it does, and touches nothing.
    void previewNamesWhatTheRunDoes_data() { Rows(false); }

    void previewNamesWhatTheRunDoes()
    {
        QFETCH(bool, inPlace);
        QFETCH(QStringList, items);
        QFETCH(QString, format);
        QTemporaryDir work;
        const QString copy = work.filePath("photos");
        Prepare(copy);
        const QStringList before = Snapshot(copy);
        const Outcome preview = Run(copy, Engine::Fast, true, inPlace, items, QString(), format);
        QCOMPARE(preview.files, before);
        QCOMPARE(TestSupport::Entries(copy + "/out"), QStringList());
        QCOMPARE(TestSupport::Entries(m_temp.path()), QStringList());

        const Outcome real = Run(copy, Engine::Fast, false, inPlace, items, QString(), format);
        QCOMPARE(preview.result.items, real.result.items);
        QCOMPARE(preview.result.undated, real.result.undated);
        QCOMPARE(preview.result.failed, real.result.failed);
        QCOMPARE(preview.message, real.message);
    }

    // Each photo's date is kept small: given back exactly, whatever its
    // length or characters, through copies and moves.
    void aKeptDateIsTheDateGiven_data()
    {
        QTest::addColumn<std::optional<QString>>("date");
        QTest::newRow("no date") << std::optional<QString>();
        QTest::newRow("empty") << std::optional<QString>(QString());
        QTest::newRow("a NUL inside") << std::optional<QString>(QString::fromLatin1("2019:05\0:04", 11));
        for (auto [name, date] : OddDates())
            QTest::newRow(qPrintable(name)) << std::optional<QString>(date);
    }

    void aKeptDateIsTheDateGiven()
    {
        QFETCH(std::optional<QString>, date);
        const CompactDate kept(date);
        QVERIFY(kept.Value() == date);
        QVERIFY(kept.Holds(date));
        QVERIFY(!kept.Holds(date ? std::optional<QString>(*date + "0") : std::optional<QString>(QString())));
        QVERIFY(!kept.Holds(date ? std::nullopt : std::optional<QString>("2019:05:04 12:34:56")));

        QList<CompactDate> copies;
        for (int i = 0; i < 100; ++i)
            copies.append(i % 2 ? kept : CompactDate(std::optional<QString>(QString(40, QLatin1Char('y')))));
        CompactDate moved(std::move(copies[1]));
        copies[0] = moved;
        copies[2] = std::move(copies[3]);
        QVERIFY(moved.Value() == date);
        QVERIFY(copies[0].Value() == date);
        QVERIFY(copies[2].Value() == date);
        QVERIFY(copies.last().Value() == date);
    }
};

QTEST_GUILESS_MAIN(TestFastRun)
#include "tst_fastrun.moc"
