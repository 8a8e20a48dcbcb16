// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/RuntimeError.h"
#include "platform/Settings.h"
#include "support/TestPhotos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <sys/stat.h>

using Platform::IniSettingsStore;

// Tests for IniSettingsStore (where it keeps its file, round trips of raw values, the length cut,
// notices, and stores that cannot be used) and for ToBoolean.
class TestSettings : public QObject {
    Q_OBJECT

private:
    // This folder serves as the configuration home for every test in the class and is removed with
    // the object.
    QTemporaryDir m_config;

private Q_SLOTS:
    void initTestCase()
    {
        // The user's own store lives under this folder for the whole test:
        // no test touches the real user's settings.
        QVERIFY(m_config.isValid());
        // This must be set before any default-constructed store exists, because such a store finds
        // its file under this variable. initTestCase runs before the other slots, so every test
        // sees it.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    }

    void userStoreLocation()
    {
        IniSettingsStore store;
        // The default file sits two levels under the configuration home, in the "Quenwick" folder,
        // as "Ferrowyn.conf".
        QCOMPARE(store.FilePath(), m_config.filePath(QStringLiteral("Quenwick/Ferrowyn.conf")));
        store.Write(QStringLiteral("Text2"), QStringLiteral("(YYYY)"));
        // A separate store object reads back the value the first one wrote.
        QCOMPARE(IniSettingsStore().Read(QStringLiteral("Text2")), QStringLiteral("(YYYY)"));
    }

    void readWrite_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("True") << "True";
        QTest::newRow("digit") << "1";
        QTest::newRow("empty stays empty") << "";
        // Leading and trailing spaces must come back unchanged; no trimming happens on either
        // write or read.
        QTest::newRow("spaces kept") << "  /p/a b/  ";
        QTest::newRow("path with separators") << "/home/u/Photos\\x";
        // This text looks like INI syntax (an "@Variant(" prefix, a group header, "=" and ";"). It
        // must still round-trip as plain text.
        QTest::newRow("at sign and brackets") << "@Variant(x) [General] a=b;c";
        QTest::newRow("escape and line ends") << "\x1b[31mred\r\nnext\ttab";
        QTest::newRow("non-Latin") << QStringLiteral("\u65e5\u672c/\u041f\u0440\u0438");
        // At 100000 characters this row is longer than MaxSettingLength, so it is the only row
        // whose read is cut.
        QTest::newRow("huge") << QString(100000, QLatin1Char('x'));
    }

    void readWrite()
    {
        QFETCH(QString, value);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Ferrowyn.conf"));
        // The temporary store is destroyed at the end of this statement, before the fresh store
        // reads the file.
        IniSettingsStore(file).Write(QStringLiteral("Text1"), value);
        // A fresh object on the same file, as after a restart.
        const IniSettingsStore fresh(file);
        const QString read = fresh.Read(QStringLiteral("Text1"), QStringLiteral("default"));
        // A value longer than 32,767 characters is cut on reading.
        QCOMPARE(read.size(), std::min<qsizetype>(value.size(), Platform::MaxSettingLength));
        QCOMPARE(read, value.left(Platform::MaxSettingLength));
        // At the top level of the file, as text.
        QSettings raw(file, QSettings::IniFormat);
        QCOMPARE(raw.childGroups(), QStringList());
        QCOMPARE(raw.value(QStringLiteral("Text1")).toString(), value);
    }

    void absentKeyGivesDefault()
    {
        QTemporaryDir dir;
        IniSettingsStore store(dir.filePath(QStringLiteral("Ferrowyn.conf")));
        // An absent key gives the supplied default.
        QCOMPARE(store.Read(QStringLiteral("Option1"), QStringLiteral("1")), QStringLiteral("1"));
        // With no default given, an absent key gives an empty string.
        QCOMPARE(store.Read(QStringLiteral("LastFolder")), QString());
        store.Write(QStringLiteral("Text1"), QString());
        QCOMPARE(store.Read(QStringLiteral("Text1"), QStringLiteral("/desktop/")), QString()); // present, though empty
    }

    void snapshotRoundTrips()
    {
        // Every character code 1 to 255, as the scrambled sample list holds them.
        QString snapshot;
        // This builds the 255 codes 1 to 255 in order; code 0 is not included.
        for (int code = 1; code <= 255; ++code)
            snapshot.append(QChar(code));
        // This doubles the text to 510 characters, so the same codes also appear after every other
        // code.
        snapshot += snapshot; // and again after all others
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Ferrowyn.conf"));
        IniSettingsStore(file).Write(QStringLiteral("Snapshot"), snapshot);
        // A second object writes another key to the same file. Snapshot must come through that
        // rewrite intact.
        IniSettingsStore(file).Write(QStringLiteral("Option3"), QStringLiteral("1"));
        const QString read = IniSettingsStore(file).Read(QStringLiteral("Snapshot"));
        QCOMPARE(read.size(), snapshot.size());
        for (qsizetype i = 0; i < snapshot.size(); ++i)
            QVERIFY2(read[i] == snapshot[i], qPrintable(QStringLiteral("code %1").arg(snapshot[i].unicode())));
        QCOMPARE(IniSettingsStore(file).Read(QStringLiteral("Option3")), QStringLiteral("1"));
    }

    // One notice per key, however often it is read.
    void longValueIsCutWithANotice()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Ferrowyn.conf"));
        // 40000 characters is above the limit, so reading cuts the value and raises a notice.
        IniSettingsStore(file).Write(QStringLiteral("Text1"), QString(40000, QLatin1Char('x')));
        IniSettingsStore store(file);
        QCOMPARE(store.Read(QStringLiteral("Text1")).size(), 32767);
        // The second read is cut the same way but must not add a second notice.
        QCOMPARE(store.Read(QStringLiteral("Text1")).size(), 32767);
        // TakeNotices hands over the queued notices and empties the queue; the final check shows
        // that nothing is left.
        const QStringList notices = store.TakeNotices();
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices.first().contains(QLatin1String("\"Text1\" holds 40000 characters")),
                 qPrintable(notices.first()));
        QVERIFY(store.TakeNotices().isEmpty());
    }

    // A store path that holds a folder or a FIFO is never opened by the
    // settings reader (a FIFO would block it) and never replaced: one notice,
    // the defaults, and values kept in memory.
    void storeThatIsNotAFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder") << "folder";
        QTest::newRow("fifo") << "fifo";
    }

    void storeThatIsNotAFile()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Ferrowyn.conf"));
        // A folder or a FIFO with mode 0600 is created at the exact path the store will use.
        if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(file));
        else
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);

        IniSettingsStore store(file);
        QStringList shown;
        // The notice raised when the store was built reaches a handler set afterwards: the count
        // is 1 straight after this call.
        store.SetNoticeHandler([&shown](const QString &notice) { shown << notice; });
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().contains(file) && shown.first().contains(QLatin1String("default settings")),
                 qPrintable(shown.first()));
        // Reads give defaults and writes are held in memory; none of these calls adds a notice.
        QCOMPARE(store.Read(QStringLiteral("Option3"), QStringLiteral("1")), QStringLiteral("1"));
        store.Write(QStringLiteral("Option3"), QStringLiteral("1"));
        store.Write(QStringLiteral("Text2"), QStringLiteral("(YYYY)"));
        QCOMPARE(store.Read(QStringLiteral("Text2"), QStringLiteral("default")), QStringLiteral("(YYYY)"));
        QCOMPARE(shown.size(), 1);
        const QFileInfo info(file);
        // The path stays a folder, or for the FIFO row stays something other than a regular file.
        QVERIFY(kind == QLatin1String("folder") ? info.isDir() : !info.isFile());
        // No other entry, such as a temporary or replacement file, is left beside the store path.
        QCOMPARE(TestSupport::Entries(dir.path()), QStringList{QStringLiteral("Ferrowyn.conf")});
    }

    // A file its user may not read (run as nobody: root reads anything) is
    // reported, the defaults are used, and writing back what was read at
    // start leaves the file as it is; the first real change writes it anew.
    void unreadableStoreIsKeptUntilAChange()
    {
        // The test is skipped unless the helper can be run as the "nobody" user.
        FERROWYN_SKIP_UNLESS_NOBODY();
        QTemporaryDir dir;
        const QString helper = dir.filePath(QStringLiteral("helper"));
        const QString file = dir.filePath(QStringLiteral("Ferrowyn.conf"));
        // The helper is copied into the folder that is handed to "nobody" below.
        QVERIFY(QFile::copy(QStringLiteral(FERROWYN_SETTINGS_HELPER), helper));
        {
            QFile conf(file);
            QVERIFY(conf.open(QIODevice::WriteOnly));
            // The file holds "(DD)" for Text2, which differs from the default "(YYYY)". The output
            // shows which of the two the helper saw.
            conf.write("Text2=(DD)\n");
        }
        QVERIFY(TestSupport::ChownToNobody({dir.path(), file}));
        // Clearing every permission bit leaves the file unreadable to its owner.
        QVERIFY(QFile::setPermissions(file, QFileDevice::Permissions()));

        QProcess start;
        // Given only the file, the helper reports one notice and shows Text2 as the default
        // "(YYYY)", not the "(DD)" stored in the file.
        QVERIFY(TestSupport::RunAsNobody(start, helper, {file}));
        const QString out = QString::fromUtf8(start.readAllStandardOutput());
        QCOMPARE(out.count(QStringLiteral("notice: ")), 1);
        QVERIFY2(out.contains(QStringLiteral("notice: The settings file %1 cannot be read").arg(file)),
                 qPrintable(out));
        QVERIFY2(out.endsWith(QStringLiteral("Text2: (YYYY)\n")), qPrintable(out));
        // The same file, still closed to its owner, with its content.
        QVERIFY(!(QFileInfo(file).permissions() & QFileDevice::ReadOwner));
        QCOMPARE(TestSupport::Entries(dir.path()),
                 (QStringList{QStringLiteral("Ferrowyn.conf"), QStringLiteral("helper")}));
        // Read permission is granted briefly to check that the content is untouched, then cleared
        // again so the next run finds the file unreadable.
        QFile::setPermissions(file, QFileDevice::ReadOwner);
        {
            QFile conf(file);
            QVERIFY(conf.open(QIODevice::ReadOnly));
            QCOMPARE(conf.readAll(), QByteArray("Text2=(DD)\n"));
        }
        QFile::setPermissions(file, QFileDevice::Permissions());

        QProcess change;
        // Given a new value, the helper changes the setting, and this time the file is written
        // with "(MM)".
        QVERIFY(TestSupport::RunAsNobody(change, helper, {file, QStringLiteral("(MM)")}));
        QCOMPARE(QSettings(file, QSettings::IniFormat).value(QStringLiteral("Text2")).toString(),
                 QStringLiteral("(MM)"));
    }

    void toBoolean_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("value");
        // The accepted words are "true" and "false" in any letter case.
        QTest::newRow("True") << "True" << true << true;
        QTest::newRow("False") << "False" << true << false;
        QTest::newRow("true lower case") << "true" << true << true;
        QTest::newRow("FALSE") << "FALSE" << true << false;
        QTest::newRow("1") << "1" << true << true;
        // Any number counts, with every nonzero value true: "-1" and "2.5" give true, "0" and
        // "0.0" give false.
        QTest::newRow("-1") << "-1" << true << true;
        QTest::newRow("0") << "0" << true << false;
        QTest::newRow("0.0") << "0.0" << true << false;
        QTest::newRow("2.5") << "2.5" << true << true;
        // Surrounding spaces are allowed, but a trailing line end ("True\n") is not.
        QTest::newRow("spaces around") << " 1 " << true << true;
        // A 401-digit number is still accepted and gives true.
        QTest::newRow("huge number") << "9" + QString(400, QLatin1Char('9')) << true << true;
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("other word") << "Yes" << false << false;
        QTest::newRow("part of a word") << "Tru" << false << false;
        QTest::newRow("number and text") << "1x" << false << false;
        // "inf", "nan" and hexadecimal text are rejected even though some number parsers accept
        // them.
        QTest::newRow("inf") << "inf" << false << false;
        QTest::newRow("nan") << "nan" << false << false;
        QTest::newRow("hexadecimal") << "0x1" << false << false;
        QTest::newRow("line end") << "True\n" << false << false;
        QTest::newRow("escape") << "\x1b" << false << false;
    }

    void toBoolean()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(bool, value);
        // A valid row must return the expected value. An invalid row must throw RuntimeError
        // number 13 with description "Type mismatch". If a valid row throws, its description
        // becomes the failure message.
        try {
            const bool result = Platform::ToBoolean(text);
            QVERIFY2(valid, "converted a text that is no truth value");
            QCOMPARE(result, value);
        } catch (const Platform::RuntimeError &e) {
            QVERIFY2(!valid, qPrintable(e.Description()));
            QCOMPARE(e.Number(), 13);
            QCOMPARE(e.Description(), QStringLiteral("Type mismatch"));
        }
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
