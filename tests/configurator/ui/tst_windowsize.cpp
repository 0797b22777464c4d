// The size the big windows open at: grown with a larger screen, within
// limits, and the size the user left them with kept.
#include "EditorTestUtil.h"
#include "UMonitor.h"
#include "WindowSize.h"

#include <QTest>

class TestWindowSize : public QObject
{
    Q_OBJECT
private slots:
    void opening_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QSize>("opened");
        // The Monitor's usual 1000 x 640 on the free area of common screens.
        QTest::newRow("1366x768") << QSize(1366, 728) << QSize(1092, 640);
        QTest::newRow("1920x1080") << QSize(1920, 1040) << QSize(1500, 832);
        QTest::newRow("4K: half as large again at most") << QSize(3840, 2120) << QSize(1500, 960);
        QTest::newRow("smaller than usual") << QSize(800, 600) << QSize(1000, 640);
        QTest::newRow("no screen") << QSize() << QSize(1000, 640);
    }
    void opening()
    {
        QFETCH(QSize, screen);
        QFETCH(QSize, opened);
        QCOMPARE(WindowSize::opening(QSize(1000, 640), QRect(QPoint(0, 0), screen)), opened);
    }

    // A Monitor opened again, from another window, opens at the size the
    // user gave the last one.
    void userSizeKept()
    {
        TempProject p;
        QSize left;
        {
            TFMonitor m(p.ws);
            m.show();
            QVERIFY(QTest::qWaitForWindowExposed(&m));
            // Never below what its layout needs (wider fonts, as under Wine).
            const QSize opened =
                WindowSize::opening(QSize(1000, 640), m.screen()->availableGeometry()).expandedTo(m.minimumSizeHint());
            QCOMPARE(m.size(), opened);
            left = opened + QSize(111, 60);
            m.resize(left);
            QTRY_COMPARE(m.size(), left);
            m.hide();
        }
        TFMonitor again(p.ws);
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(again.size(), left);
    }
};

QTEST_MAIN(TestWindowSize)
#include "tst_windowsize.moc"
