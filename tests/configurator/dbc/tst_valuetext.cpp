// How a physical value is written (CSV and windows): at the resolution of
// its signal's factor and offset, whole values without a decimal point.
#include "SignalCodec.h"
#include "ValueText.h"

#include <QtTest>

// Checks the text a raw signal value ends up as, from raw number through factor and offset to
// decimal digits. resolution() runs the whole path: SignalCodec::physical() scales the raw value,
// ValueText::decimals() takes the number of places from the signal, and ValueText::text() writes
// the value with it. edges() and decimalsOfSignal() test the last two steps alone. Qt Test runs a
// slot once for each row of the _data() slot named after it.
class TestValueText : public QObject
{
    Q_OBJECT

private slots:
    void resolution_data()
    {
        QTest::addColumn<double>("factor");
        QTest::addColumn<double>("offset");
        QTest::addColumn<qint64>("raw");
        QTest::addColumn<QString>("text");
        QTest::newRow("factor 1") << 1.0 << 0.0 << qint64(17) << "17";
        // 17 * 0.1 is 1.7000000000000002 as a double.
        QTest::newRow("factor 0.1") << 0.1 << 0.0 << qint64(17) << "1.7";
        QTest::newRow("factor 0.1, 0.3") << 0.1 << 0.0 << qint64(3) << "0.3";
        QTest::newRow("factor 0.125") << 0.125 << 0.0 << qint64(13) << "1.625";
        QTest::newRow("factor 0.125, whole") << 0.125 << 0.0 << qint64(7200) << "900";
        QTest::newRow("factor 0.03125") << 0.03125 << 0.0 << qint64(2017) << "63.03125";
        QTest::newRow("factor 0.00390625") << 0.00390625 << 0.0 << qint64(1) << "0.00390625";
        QTest::newRow("factor 0.00390625, 250") << 0.00390625 << 0.0 << qint64(64000) << "250";
        QTest::newRow("factor 1e-7") << 1e-7 << 0.0 << qint64(123) << "0.0000123";
        // 1800000000 * 1e-7 - 180 can leave a tiny remainder in a double; at the seven decimals of
        // the factor it rounds away and the text is a plain 0.
        QTest::newRow("factor 1e-7, -180") << 1e-7 << -180.0 << qint64(1800000000) << "0";
        QTest::newRow("offset -40") << 1.0 << -40.0 << qint64(0) << "-40";
        QTest::newRow("offset -273, 0.03125") << 0.03125 << -273.0 << qint64(8705) << "-0.96875";
        // The offset has more decimals than the factor, so it sets the resolution: two places, not
        // the one of 0.1.
        QTest::newRow("offset -0.05") << 0.1 << -0.05 << qint64(0) << "-0.05";
        QTest::newRow("offset -125, torque") << 1.0 << -125.0 << qint64(250) << "125";
        QTest::newRow("large, factor 1") << 1.0 << 0.0 << qint64(4294967295) << "4294967295";
        QTest::newRow("large, factor 0.001") << 0.001 << 0.0 << qint64(4294967295) << "4294967.295";
        QTest::newRow("large, factor 5") << 5.0 << 0.0 << qint64(4294967295) << "21474836475";
        // Past what a double resolves to the unit: the shortest form.
        QTest::newRow("beyond 1e16") << 1e10 << 0.0 << qint64(4294967295) << "4.294967295e+19";
    }

    void resolution()
    {
        QFETCH(double, factor);
        QFETCH(double, offset);
        QFETCH(qint64, raw);
        QFETCH(QString, text);
        Dbc::Signal s;
        s.length = 40;
        s.factor = factor;
        s.offset = offset;
        const double value = SignalCodec::physical(s, uint64_t(raw));
        QCOMPARE(ValueText::text(value, ValueText::decimals(s)), text);
    }

    void edges_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        // At one decimal this rounds to zero, and the sign has to go with it: 0, not -0.
        QTest::newRow("rounds to zero from below") << -0.00001 << 1 << "0";
        // -1 decimals asks for the shortest text that reads back as the same double. 0.3f widened
        // to a double is not 0.3, so its own digits show.
        QTest::newRow("shortest for float signals") << double(0.3f) << -1 << "0.30000001192092896";
        QTest::newRow("not a number") << qQNaN() << 2 << "nan";
        QTest::newRow("infinity") << -qInf() << 2 << "-inf";
        QTest::newRow("decimals rounded") << 1.23456 << 2 << "1.23";
    }

    void edges()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        QCOMPARE(ValueText::text(value, decimals), text);
    }

    void decimalsOfSignal()
    {
        QCOMPARE(ValueText::decimalsOf(0.1, 0), 1);
        // The finer of the two decides: 0.125 needs three places, -0.5 only one.
        QCOMPARE(ValueText::decimalsOf(0.125, -0.5), 3);
        QCOMPARE(ValueText::decimalsOf(1, 0.25), 2);
        QCOMPARE(ValueText::decimalsOf(1e-7, 0), 7);
        QCOMPARE(ValueText::decimalsOf(250, -100), 0);
        Dbc::Signal f;
        f.valueType = Dbc::ValueType::Float;
        f.factor = 0.1;
        // A float signal gets -1 whatever its factor; 0.1 alone would mean one decimal.
        QCOMPARE(ValueText::decimals(f), -1);
    }
};

QTEST_GUILESS_MAIN(TestValueText)
#include "tst_valuetext.moc"
