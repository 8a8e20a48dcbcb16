// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TempFolder.h"
#include "rename/dates/DateReader.h"
#include "support/TestPhotos.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QtEndian>

#include <optional>

namespace {

const QString ProgramDir = QStringLiteral(FERROWYN_PROGRAM_DIR);
const QString SourceResources = QStringLiteral(FERROWYN_SOURCE_DIR "/resources");

// Where the hand's fingertip is: the hotspot written into HAND-M.CUR.
const QPoint FingerTip(12, 0);

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The hotspot of the first image of a Windows cursor file: the two 16-bit
// fields that an icon file uses for planes and bit count. Qt's reader
// ignores them, so whoever makes the QCursor reads them here.
std::optional<QPoint> CursorHotspot(const QByteArray &cur)
{
    if (cur.size() < 22)
        return std::nullopt;
    const auto *bytes = reinterpret_cast<const uchar *>(cur.constData());
    if (qFromLittleEndian<quint16>(bytes) != 0 || qFromLittleEndian<quint16>(bytes + 2) != 2
        || qFromLittleEndian<quint16>(bytes + 4) < 1)
        return std::nullopt;
    return QPoint(qFromLittleEndian<quint16>(bytes + 10), qFromLittleEndian<quint16>(bytes + 12));
}

// Fails the test on any style sheet parse warning.
QStringList g_warnings;
void Collect(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_warnings << message;
}

// A stand-in for the main window's frames, with the parts a style sheet can
// reach. The legend labels are made white in two ways: by the palette before
// the skin, and by their own style sheet after it, as the window does.
struct Window {
    QWidget form;
    QGroupBox *frame2 = new QGroupBox(QStringLiteral("Word Wrap Option"), &form);
    QLabel *legend = new QLabel(QStringLiteral("(YYYY) is for the year"), frame2);
    QLabel *ownSheetLegend = new QLabel(QStringLiteral("(SS) is for seconds"), frame2);

    Window()
    {
        form.setObjectName(QStringLiteral("Form1"));
        form.resize(536, 587);
        QFont font(QStringLiteral("Arial"), 9);
        font.setBold(true);
        form.setFont(font);
        frame2->setObjectName(QStringLiteral("Frame2"));
        frame2->setGeometry(8, 247, 520, 140);
        legend->setGeometry(16, 69, 241, 17);
        QPalette white = legend->palette();
        white.setColor(QPalette::Window, Qt::white);
        legend->setPalette(white);
        legend->setAutoFillBackground(true);
        ownSheetLegend->setGeometry(264, 69, 241, 17);
        (new QRadioButton(QStringLiteral("Use Custom Format"), frame2))->setGeometry(16, 44, 136, 17);
        (new QLineEdit(QStringLiteral("(YYYY)"), frame2))->setGeometry(152, 40, 233, 23);
        (new QPushButton(QStringLiteral("Reset"), frame2))->setGeometry(392, 40, 72, 23);
        auto *list = new QTreeWidget(&form);
        list->setHeaderLabels({QStringLiteral("JPG File(s)")});
        list->addTopLevelItem(new QTreeWidgetItem({QStringLiteral("/photos/a.jpg")}));
        list->setGeometry(8, 8, 520, 169);
        auto *bar = new QProgressBar(&form);
        bar->setFormat(QStringLiteral("Progress Bar"));
        bar->setGeometry(8, 553, 520, 27);
    }
};

} // namespace

class TestResources : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The build keeps the program's folder in step with resources/.
    void besideTheProgram_data()
    {
        QTest::addColumn<QString>("file");
        QStringList files{"HAND-M.CUR", "drag.ico", "x/o.cjs", "ferrowyn.png"};
        for (const QString &photo : TestSupport::Entries(SourceResources + "/Samples"))
            files << "Samples/" + photo;
        for (const QString &file : files)
            QTest::newRow(qPrintable(file)) << file;
    }
    void besideTheProgram()
    {
        QFETCH(QString, file);
        const QByteArray source = ReadAll(SourceResources + '/' + file);
        QVERIFY(!source.isEmpty());
        QVERIFY2(ReadAll(ProgramDir + '/' + file) == source, qPrintable(ProgramDir + '/' + file));
    }

    void handPointer()
    {
        const QString path = ProgramDir + "/HAND-M.CUR";
        const std::optional<QPoint> hotspot = CursorHotspot(ReadAll(path));
        QVERIFY2(hotspot, "not a Windows cursor file");
        QCOMPARE(*hotspot, FingerTip);

        const QPixmap pixmap(path);
        QVERIFY(!pixmap.isNull());
        QCOMPARE(pixmap.size(), QSize(32, 32));
        const QImage image = pixmap.toImage();
        QVERIFY(image.hasAlphaChannel());
        QVERIFY(qAlpha(image.pixel(0, 0)) == 0 && qAlpha(image.pixel(31, 0)) == 0); // not a square
        QVERIFY2(qAlpha(image.pixel(*hotspot)) > 200, "the hotspot is on the hand");
        for (int x = 0; x < 32; ++x) { // the tip is the only part of the hand on the top row
            if (qAlpha(image.pixel(x, 0)) > 0)
                QVERIFY2(qAbs(x - hotspot->x()) <= 4, qPrintable(QString::number(x)));
        }

        const QCursor cursor(pixmap, hotspot->x(), hotspot->y());
        QCOMPARE(cursor.shape(), Qt::BitmapCursor);
        QCOMPARE(cursor.hotSpot(), FingerTip);
    }

    void dragPointer()
    {
        const QString path = ProgramDir + "/drag.ico";
        const QPixmap pixmap(path);
        QVERIFY(!pixmap.isNull());
        QCOMPARE(pixmap.size(), QSize(32, 32));
        QVERIFY(pixmap.toImage().hasAlphaChannel());
        const QList<QSize> sizes = QIcon(path).availableSizes();
        QVERIFY(sizes.contains(QSize(16, 16)) && sizes.contains(QSize(32, 32)));
    }

    // The skin parses, keeps the window's fonts, and leaves the legend labels
    // white on a darker frame with dark text. The broken row shows that a
    // sheet that does not parse is caught.
    void skin_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<bool>("parses");
        QTest::newRow("x/o.cjs") << QString::fromUtf8(ReadAll(ProgramDir + "/x/o.cjs")) << true;
        QTest::newRow("broken") << QStringLiteral("QPushButton { color: red;") << false;
    }
    void skin()
    {
        QFETCH(QString, sheet);
        QFETCH(bool, parses);
        QVERIFY(!sheet.isEmpty());
        Window window;
        const QFont legendFont = window.legend->font();
        g_warnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(Collect);
        window.form.setStyleSheet(sheet);
        window.ownSheetLegend->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
        window.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window.form));
        const QImage shot = window.form.grab().toImage();
        qInstallMessageHandler(previous);

        const bool parseWarning = !g_warnings.filter(QStringLiteral("Could not parse")).isEmpty();
        QCOMPARE(!parseWarning, parses);
        if (!parses)
            return;
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
        for (const QLabel *label : {window.legend, window.ownSheetLegend}) {
            QCOMPARE(label->font(), legendFont);
            QCOMPARE(QColor(shot.pixel(label->mapTo(&window.form, QPoint(label->width() - 3, 2)))), QColor(Qt::white));
            QVERIFY2(label->palette().color(QPalette::WindowText).lightness() < 80, "legend text stays dark");
        }
        const QColor frame = shot.pixel(window.frame2->mapTo(&window.form, QPoint(window.frame2->width() - 20, 110)));
        QVERIFY2(frame.lightness() < 235, qPrintable(frame.name()));
    }

    // The dates the program's own reader finds in each sample, through the real exiftool.
    void sampleDates_data()
    {
        QTest::addColumn<QString>("photo");
        QTest::addColumn<QString>("date");
        QTest::newRow("sunrise") << "IMG_2041.jpg"
                                 << "2019:06:15:05:42:10:";
        QTest::newRow("lake") << "IMG_2042.jpg"
                              << "2019:06:15:14:03:22:";
        QTest::newRow("sail, same second") << "IMG_2043.jpg"
                                           << "2019:06:15:14:03:22:";
        QTest::newRow("create date only") << "IMG_2050.jpg"
                                          << "2020:12:31:23:59:59:";
        QTest::newRow("original before create date") << "IMG_2061.jpg"
                                                     << "2021:04:03:09:15:00:";
        QTest::newRow("undated") << "scan_0001.jpg"
                                 << "";
    }
    void sampleDates()
    {
        QFETCH(QString, photo);
        QFETCH(QString, date);
        QVERIFY2(!TestSupport::RealExifTool().isEmpty(), "exiftool must be installed");
        Platform::PrivateTempFolder run;
        QVERIFY(run.IsValid());
        const Rename::DateReaderSetup setup{TestSupport::RealExifTool(), run.Path(), 0.0, 10};
        QCOMPARE(Rename::ReadDateTaken(ProgramDir + "/Samples/" + photo, setup, nullptr, 1).value_or(QString()), date);
        const qint64 size = QFileInfo(ProgramDir + "/Samples/" + photo).size();
        QVERIFY2(size > 5'000 && size < 40'000, qPrintable(QString::number(size)));
    }
    void samplesAreOnlyTheseSix()
    {
        // The program lists every file of the folder as a sample.
        QCOMPARE(TestSupport::Entries(SourceResources + "/Samples"),
                 QStringList({"IMG_2041.jpg", "IMG_2042.jpg", "IMG_2043.jpg", "IMG_2050.jpg", "IMG_2061.jpg",
                              "scan_0001.jpg"}));
    }

    // cmake --install puts the programs and their files in one folder, links
    // the programs into bin/, and gives the desktop a menu entry, icons, the
    // software centre's entry, manual pages and completion.
    void installLayout()
    {
        QTemporaryDir prefix;
        QVERIFY(prefix.isValid());
        QProcess install;
        install.start(QStringLiteral(FERROWYN_CMAKE),
                      {"--install", QStringLiteral(FERROWYN_BINARY_DIR), "--prefix", prefix.path()});
        QVERIFY(install.waitForFinished(120'000));
        QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());

        QStringList programs{"ferrowyn-cli"};
        if (QFileInfo::exists(ProgramDir + "/ferrowyn"))
            programs << "ferrowyn";
        for (const QString &program : programs) {
            const QFileInfo link(prefix.path() + "/bin/" + program);
            QVERIFY2(link.isSymLink(), qPrintable(link.filePath()));
            // What applicationDirPath() of the started program is.
            const QString folder = QFileInfo(link.canonicalFilePath()).absolutePath();
            QVERIFY(folder.startsWith(QDir(prefix.path()).canonicalPath() + '/'));
            for (const char *file : {"HAND-M.CUR", "drag.ico", "x/o.cjs", "Samples/IMG_2041.jpg"})
                QVERIFY2(QFileInfo::exists(folder + '/' + file), qPrintable(folder + '/' + file));
            QCOMPARE(TestSupport::Entries(folder + "/Samples").size(), 6);
        }
        QProcess cli;
        cli.start(prefix.path() + "/bin/ferrowyn-cli", {"--help"});
        QVERIFY(cli.waitForFinished(30'000));
        QCOMPARE(cli.exitCode(), 0);

        const QString share = prefix.path() + "/share/";
        const QStringList entry =
            QString::fromUtf8(ReadAll(share + "applications/org.quenwick.Ferrowyn.desktop")).split(QLatin1Char('\n'));
        QVERIFY(entry.contains(QStringLiteral("[Desktop Entry]")));
        for (const char *line :
             {"Name=Ferrowyn", "Exec=ferrowyn %F", "Icon=org.quenwick.Ferrowyn", "MimeType=image/jpeg;"})
            QVERIFY2(entry.contains(QLatin1String(line)), line);
        const QString icons = share + "icons/hicolor/";
        QCOMPARE(QImage(icons + "256x256/apps/org.quenwick.Ferrowyn.png").size(), QSize(256, 256));
        QCOMPARE(QImage(icons + "48x48/apps/org.quenwick.Ferrowyn.png").size(), QSize(48, 48));
        for (const char *file :
             {"icons/hicolor/scalable/apps/org.quenwick.Ferrowyn.svg", "metainfo/org.quenwick.Ferrowyn.metainfo.xml",
              "man/man1/ferrowyn.1.gz", "man/man1/ferrowyn-cli.1.gz", "bash-completion/completions/ferrowyn-cli",
              "doc/ferrowyn/copyright", "doc/ferrowyn/changelog.Debian.gz"})
            QVERIFY2(QFileInfo(share + file).size() > 0, file);
    }
};

QTEST_MAIN(TestResources)
#include "tst_resources.moc"
