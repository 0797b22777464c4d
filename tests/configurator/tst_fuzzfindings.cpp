// Inputs found by the fuzz targets (tests/fuzz), minimised, kept here so that
// the ordinary test run guards them on every compiler.
#include "ProjectDoc.h"

#include <QtTest>

namespace {

QByteArray nested(int depth)
{
    return QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth);
}

} // namespace

class FuzzFindings : public QObject {
    Q_OBJECT
private slots:
    // Elements nested without end used to recurse once per level and blow
    // the stack (20000 levels, 140 KB, were enough under the sanitizers; far
    // fewer on a 1 MB Windows stack). Now a clear parse error.
    void deepNesting_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("2 levels, as written") << 2 << true;
        QTest::newRow("256 levels") << 256 << true;
        QTest::newRow("257 levels") << 257 << false;
        QTest::newRow("200000 levels") << 200000 << false;
    }
    void deepNesting()
    {
        QFETCH(int, depth);
        QFETCH(bool, accepted);
        XmlElement root;
        QString error;
        QCOMPARE(ProjectDoc::parse(nested(depth), root, &error), accepted);
        if (!accepted) {
            QVERIFY2(error.contains(QLatin1String("nested deeper than 256")), qPrintable(error));
            QVERIFY2(error.contains(QLatin1String("line 1, column")), qPrintable(error));
        }
    }
};

QTEST_GUILESS_MAIN(FuzzFindings)
#include "tst_fuzzfindings.moc"
