// The main window's status line: whether the open project fits the gateway,
// with the size check's message, checked again when the project changes.
#include "OutputsFixture.h"
#include "ProjectSize.h"
#include "UMarvoldeFirmWare.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

using namespace OutputsFixture;

class TestProjectCheck : public QObject
{
    Q_OBJECT
private slots:
    void statusLine_data()
    {
        QTest::addColumn<int>("receiveRows");
        QTest::addColumn<QString>("shown");
        QTest::newRow("fits") << 3 << "The project fits the gateway.";
        QTest::newRow("too many bytes") << 31 << ProjectSizeText::tooManyBytes();
    }
    void statusLine()
    {
        QFETCH(int, receiveRows);
        QFETCH(QString, shown);
        Project p;
        p.parGen(false, true);
        p.receive(repeat(receiveRows, plainReceive));
        p.send(repeat(9, plainSend));
        QTemporaryDir exe;
        TFMarvoldeFirmWare w(exe.path());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.ws.useProjectDir(p.dir);
        w.setTitleForProject();
        QCOMPARE(w.L_ProjectCheck->text(), shown);
        // Every line of the message is in view.
        QVERIFY(w.L_ProjectCheck->height() >= w.L_ProjectCheck->heightForWidth(w.L_ProjectCheck->width()));
    }
};

QTEST_MAIN(TestProjectCheck)
#include "tst_projectcheck.moc"
