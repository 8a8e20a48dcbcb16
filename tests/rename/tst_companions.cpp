// SPDX-License-Identifier: GPL-3.0-or-later
// Companion files (raw, sidecars, edits, thumbnails) go with their photo:
// which files they are, the names they get, and a run on real files that
// moves each group whole, in place and copying, with either engine, and an
// undo that takes the group back.
#include "rename/Companions.h"
#include "rename/RenameRun.h"
#include "rename/journal/Journal.h"
#include "rename/journal/Undo.h"
#include "support/TestPhotos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <optional>

using namespace Rename;

namespace {

using TestSupport::Snapshot;

const QString Taken = QStringLiteral("2019-06-15-14_03_22");

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && file.write(bytes) == bytes.size();
}

// The file names of a folder, sorted.
QStringList Names(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

struct Card {
    RunResult result;
    QStringList message;
    QString journal;
};

} // namespace

class TestCompanions : public QObject {
    Q_OBJECT

    QTemporaryDir m_temp;
    QTemporaryDir m_photo; // one dated photo every card copies

    // A card in `folder`: the dated photos `photos`, and every other name of
    // `others` as a small file of its own bytes.
    bool MakeCard(const QString &folder, const QStringList &photos, const QStringList &others)
    {
        if (!QDir().mkpath(folder))
            return false;
        for (const QString &photo : photos)
            if (!QFile::copy(m_photo.filePath("photo.jpg"), folder + QLatin1Char('/') + photo))
                return false;
        for (const QString &other : others)
            if (!WriteFile(folder + QLatin1Char('/') + other, "not a photo: " + other.toUtf8()))
                return false;
        return true;
    }

    Card Run(const QString &folder, const QStringList &listed, bool inPlace, Engine engine, bool companions = true,
             const QString &format = QString(), bool preview = false)
    {
        Platform::ScriptedDialogs dialogs;
        Platform::MemoryProgressBar bar;
        SimpleRunView view(bar, dialogs);
        RunRequest request;
        for (const QString &name : listed)
            request.paths << folder + QLatin1Char('/') + name;
        request.destination = inPlace ? Destination::InPlace : Destination::Folder;
        request.outputFolder = folder + QStringLiteral("/out");
        if (!inPlace)
            QDir().mkpath(request.outputFolder);
        request.format = FixNameFormat(format.isEmpty(), !format.isEmpty(), format);
        request.engine = engine;
        request.companions = companions;
        RenameRun run(RunTiming{0.0, 5});
        run.SetPreview(preview);
        std::optional<JournalRecorder> recorder;
        if (!preview) {
            recorder.emplace(folder + QStringLiteral(".journal"));
            run.SetRecorder(&*recorder);
        }
        Card card;
        card.result = run.Start(request, view);
        card.message = dialogs.MessageTexts();
        if (recorder)
            card.journal = recorder->Journal().FilePath();
        return card;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!TestSupport::RealExifTool().isEmpty(), "exiftool must be installed");
        qputenv("TEMP", QFile::encodeName(m_temp.path()));
        QVERIFY(TestSupport::MakeDatedPhoto(m_photo.filePath("photo.jpg"), "2019:06:15 14:03:22"));
    }

    // Which files of a photo's folder are its companions.
    void groupRule_data()
    {
        QTest::addColumn<QString>("photo");
        QTest::addColumn<QStringList>("folder");
        QTest::addColumn<QStringList>("companions");
        const QStringList none;
        QTest::newRow("raw pair") << "IMG_7001.JPG" << QStringList{"IMG_7001.JPG", "IMG_7001.CR2"}
                                  << QStringList{"IMG_7001.CR2"};
        QTest::newRow("raw and both sidecars")
            << "IMG_7001.JPG" << QStringList{"IMG_7001.CR2", "IMG_7001.JPG.xmp", "IMG_7001.xmp", "IMG_7001.CR2.xmp"}
            << QStringList{"IMG_7001.CR2", "IMG_7001.JPG.xmp", "IMG_7001.xmp", "IMG_7001.CR2.xmp"};
        QTest::newRow("letter case ignored")
            << "img_7001.jpg" << QStringList{"IMG_7001.cr2", "Img_7001.XMP", "IMG_7001.jpg.XMP"}
            << QStringList{"IMG_7001.cr2", "Img_7001.XMP", "IMG_7001.jpg.XMP"};
        QTest::newRow("phone: edits and thumbnail") << "IMG_7002.HEIC"
                                                    << QStringList{"IMG_7002.AAE", "IMG_7002.THM", "IMG_7002.MOV"}
                                                    << QStringList{"IMG_7002.AAE", "IMG_7002.THM"};
        QTest::newRow("another photo of the same name is no companion")
            << "IMG_1.JPG" << QStringList{"IMG_1.jpeg", "IMG_1.png", "img_1.jpg", "IMG_1.txt"} << none;
        QTest::newRow("a longer name is another shot")
            << "IMG_1.JPG" << QStringList{"IMG_10.CR2", "IMG_1_1.CR2", "IMG_1 .CR2", "IMG_1CR2"} << none;
        QTest::newRow("raw with no jpeg leads its sidecars")
            << "DSC_9.NEF" << QStringList{"DSC_9.NEF.xmp", "DSC_9.xmp", "DSC_9.CR2", "DSC_9.JPG.xmp"}
            << QStringList{"DSC_9.NEF.xmp", "DSC_9.xmp"};
        QTest::newRow("a sidecar of a sidecar stays")
            << "IMG_1.JPG" << QStringList{"IMG_1.JPG.xmp.xmp", "IMG_1.xmp.xmp", "IMG_1.JPG.xmp"}
            << QStringList{"IMG_1.JPG.xmp"};
        QTest::newRow("a sidecar leads nothing") << "IMG_1.xmp" << QStringList{"IMG_1.CR2", "IMG_1.xmp.xmp"} << none;
        QTest::newRow("dots in the base name")
            << "trip.day 2.JPG" << QStringList{"trip.day 2.CR2", "trip.CR2", "trip.day 2.JPG.xmp"}
            << QStringList{"trip.day 2.CR2", "trip.day 2.JPG.xmp"};
        QTest::newRow("hidden files are nobody's") << "IMG_1.JPG" << QStringList{".IMG_1.CR2", "._IMG_1.xmp"} << none;
        QTest::newRow("a hidden photo has none") << ".IMG_1.JPG" << QStringList{".IMG_1.CR2"} << none;
        QTest::newRow("no extension, no group") << "IMG_1" << QStringList{"IMG_1.CR2", "IMG_1.xmp"} << none;
        QTest::newRow("two dots before the extension")
            << "a..JPG" << QStringList{"a..CR2", "a.CR2", "a..JPG.xmp"} << QStringList{"a..CR2", "a..JPG.xmp"};
        QTest::newRow("control characters in the name")
            << "IMG\n\x1b.JPG" << QStringList{"IMG\n\x1b.CR2", "IMG.CR2"} << QStringList{"IMG\n\x1b.CR2"};
    }
    void groupRule()
    {
        QFETCH(QString, photo);
        QFETCH(QStringList, folder);
        QFETCH(QStringList, companions);
        QCOMPARE(CompanionNames(photo, folder), companions);
    }

    // A companion takes its photo's new base name, number included, and
    // keeps all after the photo's base.
    void companionTarget_data()
    {
        QTest::addColumn<QString>("companion");
        QTest::addColumn<QString>("target");
        QTest::newRow("raw") << "/c/IMG_7001.CR2" << "/c/2019_1.CR2";
        QTest::newRow("sidecar of the photo") << "/c/IMG_7001.JPG.xmp" << "/c/2019_1.JPG.xmp";
        QTest::newRow("other letter case") << "/c/img_7001.jpg.XMP" << "/c/2019_1.jpg.XMP";
    }
    void companionTarget()
    {
        QFETCH(QString, companion);
        QFETCH(QString, target);
        QCOMPARE(CompanionTarget("/c/IMG_7001.JPG", "/c/2019_1.JPG", companion), target);
    }

    // Cards renamed in place and copied, with each engine: every member of
    // a group under one new base name; the undo takes the card back byte
    // for byte.
    void cards_data()
    {
        QTest::addColumn<QStringList>("photos");
        QTest::addColumn<QStringList>("others");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("renamed"); // the folder after renaming in place
        QTest::addColumn<QStringList>("copied");  // the output folder after copying
        const QString t = Taken;
        QTest::newRow("pair and sidecar")
            << QStringList{"IMG_7001.JPG"} << QStringList{"IMG_7001.CR2", "IMG_7001.JPG.xmp"}
            << QStringList{"IMG_7001.JPG"} << QStringList{t + ".CR2", t + ".JPG", t + ".JPG.xmp"}
            << QStringList{t + ".CR2", t + ".JPG", t + ".JPG.xmp"};
        QTest::newRow("letter case kept per member")
            << QStringList{"img_7001.jpg"} << QStringList{"IMG_7001.cr2", "Img_7001.XMP"} << QStringList{"img_7001.jpg"}
            << QStringList{t + ".XMP", t + ".cr2", t + ".jpg"} << QStringList{t + ".XMP", t + ".cr2", t + ".jpg"};
        // A name taken for the raw file numbers the whole group on.
        QTest::newRow("a companion's name is taken")
            << QStringList{"IMG_7001.JPG"} << QStringList{"IMG_7001.CR2", t + ".CR2"} << QStringList{"IMG_7001.JPG"}
            << QStringList{t + ".CR2", t + "_1.CR2", t + "_1.JPG"} << QStringList{t + ".CR2", t + ".JPG"};
        // Two photos of one second: the second group numbered as a whole.
        QTest::newRow("two groups of one second")
            << QStringList{"A.JPG", "B.JPG"} << QStringList{"A.CR2", "B.CR2", "B.JPG.xmp"}
            << QStringList{"A.JPG", "B.JPG"}
            << QStringList{t + ".CR2", t + ".JPG", t + "_1.CR2", t + "_1.JPG", t + "_1.JPG.xmp"}
            << QStringList{t + ".CR2", t + ".JPG", t + "_1.CR2", t + "_1.JPG", t + "_1.JPG.xmp"};
        // Every file listed: the raw file and the sidecar go with their
        // photo, never on their own (they have no date of their own).
        QTest::newRow("every file listed")
            << QStringList{"IMG_7001.JPG"} << QStringList{"IMG_7001.CR2", "IMG_7001.JPG.xmp"}
            << QStringList{"IMG_7001.CR2", "IMG_7001.JPG", "IMG_7001.JPG.xmp"}
            << QStringList{t + ".CR2", t + ".JPG", t + ".JPG.xmp"} << QStringList{t + ".CR2", t + ".JPG", t + ".JPG.xmp"};
        QTest::newRow("sidecars of sidecars and others stay")
            << QStringList{"IMG_1.JPG"} << QStringList{"IMG_1.JPG.xmp.xmp", "IMG_10.CR2", "IMG_1.jpeg.xmp", "IMG_1.xmp"}
            << QStringList{"IMG_1.JPG"}
            << QStringList{"IMG_1.JPG.xmp.xmp", "IMG_1.jpeg.xmp", "IMG_10.CR2", t + ".JPG", t + ".xmp"}
            << QStringList{t + ".JPG", t + ".xmp"};
        QTest::newRow("control characters in the base name")
            << QStringList{"a\x1b\nb.JPG"} << QStringList{"a\x1b\nb.CR2", "A\x1b\nB.JPG.xmp"} << QStringList{"a\x1b\nb.JPG"}
            << QStringList{t + ".CR2", t + ".JPG", t + ".JPG.xmp"} << QStringList{t + ".CR2", t + ".JPG", t + ".JPG.xmp"};
        QTest::newRow("raw with no jpeg is not listed")
            << QStringList{"IMG_1.JPG"} << QStringList{"DSC_5.NEF", "DSC_5.xmp"} << QStringList{"IMG_1.JPG"}
            << QStringList{"DSC_5.NEF", "DSC_5.xmp", t + ".JPG"} << QStringList{t + ".JPG"};
    }
    void cards()
    {
        QFETCH(QStringList, photos);
        QFETCH(QStringList, others);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, renamed);
        QFETCH(QStringList, copied);
        for (const Engine engine : {Engine::Fast, Engine::PerFile}) {
            for (const bool inPlace : {true, false}) {
                const QString what = QStringLiteral("%1, %2").arg(engine == Engine::Fast ? "fast" : "per file",
                                                                  inPlace ? "in place" : "copying");
                QTemporaryDir work;
                const QString card = work.filePath("card");
                QVERIFY(MakeCard(card, photos, others));
                QVERIFY(QDir().mkpath(card + "/out"));
                const QStringList before = Snapshot(card);
                // The preview names what the run then does.
                const Card preview = Run(card, listed, inPlace, engine, true, QString(), true);
                const Card run = Run(card, listed, inPlace, engine);
                QVERIFY2(run.result.failed.isEmpty(), qPrintable(what + ": " + run.message.join('\n')));
                QCOMPARE(preview.result.items, run.result.items);
                QStringList expected = inPlace ? renamed : copied;
                expected.sort();
                QCOMPARE(Names(inPlace ? card : card + "/out"), expected);
                // Each listed companion's step is the one its photo took it.
                for (const Step &item : run.result.items)
                    QVERIFY2(item.kind == (inPlace ? Step::Renamed : Step::Copied), qPrintable(what + ": " + item.source));
                const UndoResult undone = UndoRun(run.journal, QFileInfo(run.journal).path());
                QVERIFY2(undone.allUndone, qPrintable(what + ": " + undone.error));
                QCOMPARE(Snapshot(card), before);
            }
        }
    }

    // A member that cannot move keeps the whole group where it is, and the
    // reason names it: here the sidecar's new name is too long for the file
    // system while the photo's fits.
    void groupStaysWhenAMemberCannotMove()
    {
        const QString format = QStringLiteral("YYYY-MM-DD-HH_NN_SS") + QString(230, QLatin1Char('x'));
        for (const Engine engine : {Engine::Fast, Engine::PerFile}) {
            for (const bool inPlace : {true, false}) {
                QTemporaryDir work;
                const QString card = work.filePath("card");
                QVERIFY(MakeCard(card, {"IMG.JPG"}, {"IMG.CR2", "IMG.JPG.xmp"}));
                QVERIFY(QDir().mkpath(card + "/out"));
                const QStringList before = Snapshot(card);
                const Card preview = Run(card, {"IMG.JPG"}, inPlace, engine, true, format, true);
                const Card run = Run(card, {"IMG.JPG"}, inPlace, engine, true, format);
                QCOMPARE(run.result.failed, QStringList{card + "/IMG.JPG"});
                QCOMPARE(preview.result.items, run.result.items);
                const QString why = run.result.reasons.value(card + "/IMG.JPG");
                QVERIFY2(why.contains("IMG.JPG.xmp") && why.contains("too long"), qPrintable(why));
                QVERIFY(run.message.value(0).contains(why));
                QCOMPARE(Snapshot(card), before);
            }
        }
    }

    // Without companions the run is what it always was: the photo alone
    // moves, and a listed raw file is a file of its own, here one without a date.
    void offMovesThePhotoAlone()
    {
        QTemporaryDir work;
        const QString card = work.filePath("card");
        QVERIFY(MakeCard(card, {"IMG.JPG"}, {"IMG.CR2", "IMG.JPG.xmp"}));
        const Card run = Run(card, {"IMG.CR2", "IMG.JPG"}, true, Engine::Fast, false);
        QCOMPARE(run.result.undated, QStringList{card + "/IMG.CR2"});
        QCOMPARE(Names(card), (QStringList{Taken + ".JPG", "IMG.CR2", "IMG.JPG.xmp"}));
        QVERIFY(run.result.items.value(1).companions.isEmpty());
    }

    // A neighbour whose name is not text is nobody's companion and stays.
    void undecodableNeighbourStays()
    {
        QTemporaryDir work;
        const QString card = work.filePath("card");
        QVERIFY(MakeCard(card, {"IMG.JPG"}, {"IMG.CR2"}));
        const QByteArray odd = QFile::encodeName(card) + "/IMG.\xff.CR2";
        FILE *file = std::fopen(odd.constData(), "wb");
        QVERIFY(file);
        std::fclose(file);
        const Card run = Run(card, {"IMG.JPG"}, true, Engine::Fast);
        QVERIFY(run.result.failed.isEmpty());
        QVERIFY(QFileInfo::exists(card + "/" + Taken + ".CR2"));
        FILE *still = std::fopen(odd.constData(), "rb");
        QVERIFY(still);
        std::fclose(still);
        std::remove(odd.constData()); // out of reach of QTemporaryDir's clean-up
    }
};

QTEST_GUILESS_MAIN(TestCompanions)
#include "tst_companions.moc"
