// SPDX-License-Identifier: GPL-3.0-or-later
#include "filelist/FileList.h"

#include <QTest>

using FileListing::MemoryFileList;

class TestFileList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void operations()
    {
        MemoryFileList list;
        for (const char *path : {"/p/1.jpg", "/p/2.jpg", "/p/3.jpg", "/p/4.jpg", "/p/2.jpg"})
            list.Add(QString::fromLatin1(path));
        QCOMPARE(list.Count(), 5); // duplicates are separate items
        QCOMPARE(list.ItemText(1), QStringLiteral("/p/1.jpg"));
        QCOMPARE(list.SelectedIndex(), 0);

        list.Remove(3);
        QCOMPARE(list.Items(), QStringList({"/p/1.jpg", "/p/2.jpg", "/p/4.jpg", "/p/2.jpg"}));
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
    }
};

QTEST_GUILESS_MAIN(TestFileList)
#include "tst_filelist.moc"
