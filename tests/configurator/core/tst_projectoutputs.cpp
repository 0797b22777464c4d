// Which project document a path names: every document by its name, reached
// through "..", a link or a linked folder; files that only look like one.
#include "OutputsFixture.h"
#include "ProjectOutputs.h"

#include <QtTest>

using namespace OutputsFixture;

// Checks that ProjectOutputs::documentAt and checkOutput agree on which paths are a project's own
// documents. Each row holds a path with placeholders and the description expected for it;
// documentAt() builds a new project, fills in the folders and asks both functions. A described
// path must be refused as an output with the same description in the error, and a path without one
// must be allowed.
class TestProjectOutputs : public QObject
{
    Q_OBJECT
private slots:
    void documentAt_data();
    void documentAt();
};

void TestProjectOutputs::documentAt_data()
{
    QTest::addColumn<QString>("path"); // {p} the project folder, {t} the folder it lies in
    QTest::addColumn<QString>("what"); // empty: no document
    QTest::newRow("pargen.xml") << "{p}/pargen.xml" << "communication settings (pargen.xml)";
    QTest::newRow("Receive_Frame.xml") << "{p}/Receive_Frame.xml" << "receive frames (Receive_Frame.xml)";
    QTest::newRow("Send_Frame.xml") << "{p}/Send_Frame.xml" << "send frames (Send_Frame.xml)";
    QTest::newRow("TimerDef.xml") << "{p}/TimerDef.xml" << "send timers (TimerDef.xml)";
    // The description shows the path with the separators of the host, so the expected text is
    // built the same way.
    QTest::newRow("bin/bank.bin") << "{p}/bin/bank.bin" << QStringLiteral("configuration image (%1)").arg(QDir::toNativeSeparators("bin/bank.bin"));
    QTest::newRow("a DBC file") << "{p}/dbc/engine.dbc" << QStringLiteral("DBC file of the project (%1)").arg(QDir::toNativeSeparators("dbc/engine.dbc"));
    // The test writes only engine.dbc itself, and this name does not end in .dbc: lying directly
    // in dbc is what counts.
    QTest::newRow("a new file in dbc/") << "{p}/dbc/new.st" << QStringLiteral("DBC file of the project (%1)").arg(QDir::toNativeSeparators("dbc/new.st"));
    QTest::newRow("through ..") << "{p}/bin/../pargen.xml" << "communication settings (pargen.xml)";
    // The folder name Proj is written out here, so it must match the one the fixture gives the
    // project.
    QTest::newRow("from outside, through ..") << "{t}/elsewhere/../Proj/Send_Frame.xml" << "send frames (Send_Frame.xml)";
#ifndef Q_OS_WIN
    QTest::newRow("a link to pargen.xml") << "{t}/link.xml" << "communication settings (pargen.xml)";
    QTest::newRow("a linked project folder") << "{t}/ProjLink/TimerDef.xml" << "send timers (TimerDef.xml)";
#endif
    QTest::newRow("pargen.xml in plc/") << "{p}/plc/pargen.xml" << QString();
    QTest::newRow("beside the documents") << "{p}/Proj.xml" << QString();
    QTest::newRow("bank.bin in the project") << "{p}/bank.bin" << QString();
    // Only files directly in dbc belong to the project; one folder deeper is free again.
    QTest::newRow("in a folder inside dbc/") << "{p}/dbc/old/x.dbc" << QString();
    QTest::newRow("another project's") << "{t}/Other/pargen.xml" << QString();
}

void TestProjectOutputs::documentAt()
{
    QFETCH(QString, path);
    QFETCH(QString, what);
    Project p;
    p.parGen(false, false);
    // Makes dbc along with old, so the row for the inner folder names a place that exists.
    QDir().mkpath(p.path(QStringLiteral("dbc/old")));
    p.write(QStringLiteral("dbc/engine.dbc"), QByteArray("VERSION \"\"\n"));
    const QString top = p.tmp.path();
#ifndef Q_OS_WIN
    // Both links lie outside the project folder, so their rows pass only if links are resolved
    // before the paths are compared.
    QVERIFY(QFile::link(p.path(QStringLiteral("pargen.xml")), top + QStringLiteral("/link.xml")));
    QVERIFY(QFile::link(p.dir, top + QStringLiteral("/ProjLink")));
#endif
    path.replace(QLatin1String("{p}"), p.dir).replace(QLatin1String("{t}"), top);
    const QString got = ProjectOutputs::documentAt(p.dir, path);
    QString error;
    const bool allowed = ProjectOutputs::checkOutput(p.dir, path, &error);
    if (what.isEmpty()) {
        QVERIFY2(got.isEmpty(), qPrintable(got));
        QVERIFY(allowed);
        return;
    }
    // Only the end is compared, which leaves the words before the description open.
    QVERIFY2(got.endsWith(what), qPrintable(got));
    QVERIFY(!allowed);
    QVERIFY2(error.contains(what) && error.contains(QLatin1String("nothing was written")), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestProjectOutputs)
#include "tst_projectoutputs.moc"
