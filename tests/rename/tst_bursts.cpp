// SPDX-License-Identifier: GPL-3.0-or-later
// Photos of one second numbered in shooting order: by sub-second, then list
// order, in the fast run, its preview and copies alike; in list order when
// asked and in the per-file run. Camera clock offsets put two cameras' photos
// in one order.
#include "rename/RenameRun.h"
#include "support/TestPhotos.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Rename;

Q_DECLARE_METATYPE(Rename::Engine)
Q_DECLARE_METATYPE(Rename::BurstOrder)

namespace {

const QString Second = QStringLiteral("2019:06:15 14:03:22");
const QString Stamp = QStringLiteral("2019-06-15-14_03_22");

// The photos the rows list: name, and the tags exiftool writes.
QList<std::pair<QString, QMap<QString, QString>>> Photos()
{
    auto shot = [](const char *subSecond) {
        return QMap<QString, QString>{{"DateTimeOriginal", Second}, {"SubSecTimeOriginal", subSecond}};
    };
    return {
        {"a.jpg", shot("90")},
        {"b.jpg", shot("5")}, // .5, not .05
        {"c.jpg", shot("10")},
        {"tie1.jpg", shot("50")},
        {"tie2.jpg", shot("500")},
        {"none.jpg", {{"DateTimeOriginal", Second}}},
        // The fraction in the date when there is no tag (written raw).
        {"fraction.jpg", {{"DateTimeOriginal#", Second + ".30"}}},
        // An XMP packet leaves the sub-second to ExifTool.
        {"xmp.jpg", {{"DateTimeOriginal", Second}, {"SubSecTimeOriginal", "70"}, {"XMP-xmp:Label", "x"}}},
        // Hostile tag bytes are no sub-second: the start of the second.
        {"odd.jpg", {{"DateTimeOriginal", Second}, {"SubSecTimeOriginal#", "..\x01\xff"}}},
        {Stamp + ".jpg", shot("95")}, // already named
    };
}

} // namespace

class TestBursts : public QObject {
    Q_OBJECT

    QTemporaryDir m_fixture;
    QTemporaryDir m_temp;

    RunResult Run(const QString &folder, const QStringList &items, Engine engine, BurstOrder order, bool inPlace,
                  bool preview)
    {
        Platform::ScriptedDialogs dialogs;
        Platform::MemoryProgressBar bar;
        SimpleRunView view(bar, dialogs);
        RunRequest request;
        for (const QString &item : items)
            request.paths << folder + QLatin1Char('/') + item;
        request.destination = inPlace ? Destination::InPlace : Destination::Folder;
        request.outputFolder = folder + "/out";
        request.engine = engine;
        request.burstOrder = order;
        RenameRun run(RunTiming{0.0, 5});
        run.SetPreview(preview);
        return run.Start(request, view);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!TestSupport::RealExifTool().isEmpty(), "exiftool must be installed");
        qputenv("TEMP", QFile::encodeName(m_temp.path()));
        for (const auto &[name, tags] : Photos())
            QVERIFY(TestSupport::MakePhoto(m_fixture.filePath(name), tags));
    }

    void order_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<Engine>("engine");
        QTest::addColumn<BurstOrder>("order");
        QTest::addColumn<QStringList>("names"); // each item's new name, "" for its own
        const QString s = Stamp;
        auto n = [&](int number) { return s + (number ? "_" + QString::number(number) : QString()) + ".jpg"; };
        const QStringList burst = {"a.jpg", "b.jpg", "c.jpg"};
        for (bool inPlace : {true, false}) {
            const QByteArray mode = inPlace ? "in place: " : "copies: ";
            QTest::newRow((mode + "by sub-second").constData())
                << burst << Engine::Fast << BurstOrder::Shot << QStringList{n(2), n(1), n(0)};
            QTest::newRow((mode + "list order when asked").constData())
                << burst << Engine::Fast << BurstOrder::List << QStringList{n(0), n(1), n(2)};
            QTest::newRow((mode + "the per-file run keeps list order").constData())
                << burst << Engine::PerFile << BurstOrder::Shot << QStringList{n(0), n(1), n(2)};
            // .9, the ExifTool's .7, the date's .3, and none: the start of the second.
            QTest::newRow((mode + "fraction, ExifTool's tag, none and odd bytes").constData())
                << QStringList{"a.jpg", "xmp.jpg", "fraction.jpg", "none.jpg", "odd.jpg"} << Engine::Fast
                << BurstOrder::Shot << QStringList{n(4), n(3), n(2), n(0), n(1)};
            QTest::newRow((mode + "ties in list order").constData())
                << QStringList{"tie2.jpg", "a.jpg", "tie1.jpg"} << Engine::Fast << BurstOrder::Shot
                << QStringList{n(0), n(2), n(1)};
            // A photo that takes its raw file along keeps the number its
            // group was found free under; the others share the rest.
            QTest::newRow((mode + "a photo with a raw file").constData())
                << burst << Engine::Fast << BurstOrder::Shot << QStringList{n(0), n(2), n(1)};
            // Renaming in place, a photo already named keeps its name.
            QTest::newRow((mode + "a photo already named").constData())
                << QStringList{"a.jpg", s + ".jpg", "c.jpg"} << Engine::Fast << BurstOrder::Shot
                << (inPlace ? QStringList{n(2), QString(), n(1)} : QStringList{n(1), n(2), n(0)});
        }
    }

    // The preview names what the run then does; the run takes those names.
    void order()
    {
        QFETCH(QStringList, items);
        QFETCH(Engine, engine);
        QFETCH(BurstOrder, order);
        QFETCH(QStringList, names);
        const bool inPlace = QByteArray(QTest::currentDataTag()).startsWith("in place");
        QTemporaryDir work;
        TestSupport::CopyTree(m_fixture.path(), work.path());
        QVERIFY(QDir().mkpath(work.filePath("out")));
        if (!items.contains(Stamp + ".jpg")) // its name is taken only where it is listed
            QVERIFY(QFile::remove(work.filePath(Stamp + ".jpg")));
        const QString folder = inPlace ? work.path() : work.filePath("out");
        const bool raw = QByteArray(QTest::currentDataTag()).endsWith("a raw file");
        if (raw) {
            QFile file(work.filePath("a.CR2"));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("raw") == 3);
        }

        const RunResult preview = Run(work.path(), items, engine, order, inPlace, true);
        const RunResult real = Run(work.path(), items, engine, order, inPlace, false);
        QCOMPARE(real.end, RunEnd::Done);
        QCOMPARE(preview.items, real.items);
        QStringList got;
        for (const Step &step : real.items) {
            got << (step.kind == Step::Unchanged ? QString() : QFileInfo(step.target).fileName());
            if (step.kind != Step::Unchanged)
                QCOMPARE(QFileInfo(step.target).path(), folder);
            QVERIFY2(QFile::exists(step.target), qPrintable(step.target));
        }
        QCOMPARE(got, names);
        if (raw)
            QVERIFY(QFile::exists(folder + "/" + Stamp + ".CR2"));
    }

    // Two cameras of one day, the second an hour off: its offset puts the
    // merged day in shooting order, bursts by sub-second across cameras;
    // the other camera's photos and a camera not named keep their dates.
    void clockShifts_data()
    {
        QTest::addColumn<QStringList>("shifts");
        QTest::addColumn<QStringList>("names"); // of a1, b1, b2, c1 in list order
        QTest::newRow("none") << QStringList()
                              << QStringList{"2019-06-15-14_03_22_1.jpg", "2019-06-15-15_03_22.jpg",
                                             "2019-06-15-15_03_22_1.jpg", "2019-06-15-14_03_22.jpg"};
        QTest::newRow("the second camera's clock")
            << QStringList{"Acme Two #0042=-1:00:00"}
            << QStringList{"2019-06-15-14_03_22_2.jpg", "2019-06-15-14_03_22_1.jpg", "2019-06-15-14_03_22_3.jpg",
                           "2019-06-15-14_03_22.jpg"};
        QTest::newRow("every other photo") << QStringList{"Acme Two #0042=-1:00:00", "+1d 0:00"}
                                           << QStringList{"2019-06-16-14_03_22_1.jpg", "2019-06-15-14_03_22.jpg",
                                                          "2019-06-15-14_03_22_1.jpg", "2019-06-16-14_03_22.jpg"};
    }

    void clockShifts()
    {
        QFETCH(QStringList, shifts);
        QFETCH(QStringList, names);
        QTemporaryDir work;
        auto photo = [&](const char *name, const char *model, const char *serial, const char *time, const char *sub) {
            QMap<QString, QString> tags{{"Make", "Acme"},
                                        {"Model", model},
                                        {"DateTimeOriginal", QStringLiteral("2019:06:15 ") + time},
                                        {"SubSecTimeOriginal", sub}};
            if (*serial)
                tags.insert("SerialNumber", serial);
            return TestSupport::MakePhoto(work.filePath(name), tags);
        };
        // Camera One (no serial) at 14:03:22.50 and .10; camera Two, an hour
        // ahead, at .30 and .70 of the same second.
        QVERIFY(photo("a1.jpg", "One", "", "14:03:22", "50") && photo("c1.jpg", "One", "", "14:03:22", "10")
                && photo("b1.jpg", "Two", "0042", "15:03:22", "30") && photo("b2.jpg", "Two", "0042", "15:03:22", "70"));
        RunRequest request;
        for (const char *name : {"a1.jpg", "b1.jpg", "b2.jpg", "c1.jpg"})
            request.paths << work.filePath(name);
        request.destination = Destination::InPlace;
        for (const QString &text : shifts)
            request.shifts << *ParseClockShift(text);
        Platform::ScriptedDialogs dialogs;
        Platform::MemoryProgressBar bar;
        SimpleRunView view(bar, dialogs);
        RenameRun run(RunTiming{0.0, 5});
        const RunResult result = run.Start(request, view);
        QCOMPARE(result.end, RunEnd::Done);
        QStringList got;
        for (const Step &step : result.items)
            got << QFileInfo(step.target).fileName();
        QCOMPARE(got, names);
    }
};

QTEST_GUILESS_MAIN(TestBursts)
#include "tst_bursts.moc"
