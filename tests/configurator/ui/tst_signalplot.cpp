// The Monitor's plot: value axes by unit, a readout at the mouse, and the
// drawing itself (every lane holds its signal's line).
#include "SignalPlot.h"

#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <cmath>

namespace {

// A ramp from 0 to top over 10 s, a point every 10 ms.
QVector<QPointF> ramp(double top)
{
    QVector<QPointF> out;
    for (int i = 0; i <= 1000; ++i)
        out << QPointF(i / 100.0, top * i / 1000.0);
    return out;
}

// Rows of the image holding a pixel of the colour.
QVector<int> rowsWith(const QImage &img, const QColor &c)
{
    QVector<int> rows;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y) == c) {
                rows << y;
                break;
            }
    return rows;
}

} // namespace

class TestSignalPlot : public QObject
{
    Q_OBJECT
private slots:
    void axesByUnit_data()
    {
        QTest::addColumn<QString>("secondUnit");
        QTest::addColumn<int>("axes");
        QTest::newRow("one unit, one axis") << "rpm" << 1;
        QTest::newRow("two units, a lane each") << "degC" << 2;
    }
    void axesByUnit()
    {
        QFETCH(QString, secondUnit);
        QFETCH(int, axes);
        SignalPlot plot;
        plot.resize(600, 300);
        plot.setSeries(1, QStringLiteral("EngSpeed"), QStringLiteral("rpm"));
        plot.setSeries(2, QStringLiteral("Other"), secondUnit);
        plot.append(1, ramp(2000));
        plot.append(2, ramp(80));
        plot.setRange(0, 10);
        const QVector<SignalPlot::Axis> a = plot.axes();
        QCOMPARE(a.size(), axes);
        QCOMPARE(a[0].unit, QStringLiteral("rpm"));
        if (axes == 1) {
            QCOMPARE(a[0].keys, QVector<int>({1, 2}));
            QCOMPARE(a[0].lo, 0.0);
            QCOMPARE(a[0].hi, 2000.0);
            QCOMPARE(a[0].marks, QVector<double>({0, 500, 1000, 1500, 2000}));
        } else {
            QCOMPARE(a[1].unit, QStringLiteral("degC"));
            QCOMPARE(a[1].marks, QVector<double>({0, 20, 40, 60, 80}));
        }
        // Drawn: each series' colour in the plot, in its own lane when the
        // units differ (the second below the first).
        QImage img(plot.size(), QImage::Format_RGB32);
        plot.render(&img);
        const QVector<int> first = rowsWith(img, plot.seriesOf(1)->color);
        const QVector<int> second = rowsWith(img, plot.seriesOf(2)->color);
        QVERIFY(first.size() > 50 && second.size() > 10);
        if (axes == 2)
            QVERIFY2(second.last() > first.last() + 50, qPrintable(QStringLiteral("%1 %2").arg(second.last()).arg(first.last())));
    }

    // The value every series holds at the mouse's time.
    void readoutAtTheMouse()
    {
        SignalPlot plot;
        plot.resize(600, 300);
        plot.setSeries(1, QStringLiteral("EngSpeed"), QStringLiteral("rpm"));
        plot.setSeries(2, QStringLiteral("Gear"), QString());
        plot.append(1, ramp(2000));
        plot.append(2, {QPointF(0, 1), QPointF(4, qQNaN()), QPointF(6, 3)});
        plot.setRange(0, 10);
        QCOMPARE(plot.readout(5.0), QStringList({QStringLiteral("EngSpeed: 1000 rpm"), QStringLiteral("Gear: no value")}));
        QCOMPARE(plot.readout(7.0).last(), QStringLiteral("Gear: 3"));
        QCOMPARE(plot.readout(-1.0).first(), QStringLiteral("EngSpeed: no value"));
        plot.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plot));
        QVERIFY(std::isnan(plot.cursorTime()));
        QTest::mouseMove(&plot, QPoint(plot.width() / 2, plot.height() / 2));
        QTRY_VERIFY(std::isfinite(plot.cursorTime()));
        QVERIFY(plot.cursorTime() > 3 && plot.cursorTime() < 7);
    }
};

QTEST_MAIN(TestSignalPlot)
#include "tst_signalplot.moc"
