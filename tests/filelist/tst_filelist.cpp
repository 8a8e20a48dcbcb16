// SPDX-License-Identifier: GPL-3.0-or-later
#include "filelist/FileList.h"

#include <QTest>

using FileListing::MemoryFileList;

class TestFileList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The same answers whether or not the list let go of its index of
    // texts (as a long list does once complete), and whenever it did.
    void operations_data()
    {
        QTest::addColumn<int>("compactAt");
        QTest::newRow("never compacted") << -1;
        QTest::newRow("compacted while empty") << 0;
        QTest::newRow("compacted after the adds") << 1;
        QTest::newRow("compacted after a removal") << 2;
    }

    void operations()
    {
        QFETCH(int, compactAt);
        MemoryFileList list;
        if (compactAt == 0)
            list.Compact();
        for (const char *path : {"/p/1.jpg", "/p/2.jpg", "/p/3.jpg", "/p/4.jpg", "/p/2.jpg"})
            list.Add(QString::fromLatin1(path));
        if (compactAt == 1)
            list.Compact();
        QCOMPARE(list.Count(), 5); // duplicates are separate items
        QCOMPARE(list.ItemText(1), QStringLiteral("/p/1.jpg"));
        QCOMPARE(list.SelectedIndex(), 0);

        list.Remove(3);
        QCOMPARE(list.Items(), QStringList({"/p/1.jpg", "/p/2.jpg", "/p/4.jpg", "/p/2.jpg"}));
        if (compactAt == 2)
            list.Compact();
        list.Remove(2);
        QCOMPARE(list.Items(), QStringList({"/p/1.jpg", "/p/4.jpg", "/p/2.jpg"}));
        // One of two equal items gone: the other still counts; letter case counts too.
        QVERIFY(list.Contains(QStringLiteral("/p/2.jpg")));
        QVERIFY(!list.Contains(QStringLiteral("/p/2.JPG")));
        QVERIFY(!list.Contains(QStringLiteral("/p/3.jpg")));
        list.Remove(0);
        list.Remove(9);
        QCOMPARE(list.Count(), 3);

        list.Select(3);
        list.Remove(3);
        QCOMPARE(list.SelectedIndex(), 0); // the selected item went with it
        QVERIFY(!list.Contains(QStringLiteral("/p/2.jpg")));
        list.Clear();
        QCOMPARE(list.Count(), 0);
        QVERIFY(!list.Contains(QStringLiteral("/p/1.jpg")));
        QCOMPARE(list.ItemText(1), QString());
        list.Add(QStringLiteral("/p/5.jpg"));
        QVERIFY(list.Contains(QStringLiteral("/p/5.jpg")));

        // A renamed item shows its new path, and is found under it only.
        list.Add(QStringLiteral("/p/6.jpg"));
        list.SetItemText(1, QStringLiteral("/p/2019.jpg"));
        list.SetItemText(7, QStringLiteral("/p/nothing.jpg"));
        QCOMPARE(list.Items(), QStringList({"/p/2019.jpg", "/p/6.jpg"}));
        QVERIFY(list.Contains(QStringLiteral("/p/2019.jpg")));
        QVERIFY(!list.Contains(QStringLiteral("/p/5.jpg")));
        // A run takes the items whole; the list is empty after, and usable.
        QCOMPARE(list.TakeItems(), QStringList({"/p/2019.jpg", "/p/6.jpg"}));
        QCOMPARE(list.Count(), 0);
        QVERIFY(!list.Contains(QStringLiteral("/p/6.jpg")));
        list.Add(QStringLiteral("/p/6.jpg"));
        QVERIFY(list.Contains(QStringLiteral("/p/6.jpg")));
    }
};

QTEST_GUILESS_MAIN(TestFileList)
#include "tst_filelist.moc"
