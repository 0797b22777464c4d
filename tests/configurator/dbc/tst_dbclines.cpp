// The statements a file holds by the hundred thousand (SG_, and BA_, CM_
// and VAL_ of signals and messages) are read straight from their line when
// they have the common form; any other form is read token by token. Both
// must give the same file: each case is written once in the common form
// and once broken over lines (which only the token reading takes), and the
// two files must read alike in every member. Faults of such lines are
// still told as the token reading tells them.
#include "DbcFile.h"

#include <QtTest>

namespace {

// 17 significant digits tell any two different doubles apart, so readings that differ in the last
// bit give different text. The sign bit adds a mark of its own, so 3 and -3 give "3" and "-3(-)",
// and a negative zero stays distinct from a plain one.
QString number(double v) { return QString::number(v, 'g', 17) + (std::signbit(v) ? QStringLiteral("(-)") : QString()); }

QString values(const Dbc::ValueTable &table)
{
    QString s;
    // Entries keep the order of the table, so the same pairs in another order count as a
    // difference. The text goes in last, so a percent sign in it is not taken for a placeholder.
    for (const Dbc::ValueDescription &v : table)
        s += QStringLiteral(" %1=%2").arg(v.value).arg(v.text);
    return s;
}

QString attributes(const Dbc::AttributeValues &a)
{
    QString s;
    // Name and value go in with one call, which fills both places in one pass, so a "%2" inside a
    // name stays text.
    for (const auto &[name, value] : a.entries())
        s += QStringLiteral(" %1=%2").arg(name, value);
    return s;
}

// Every member a reading fills, as text; lines of statements when asked.
QString describe(const Dbc::File &f, bool lines)
{
    QStringList out;
    for (const Dbc::Note &n : f.notes)
        out << QStringLiteral("note %1 %2 %3").arg(lines ? n.line : 0).arg(n.message).arg(n.text);
    for (const Dbc::Message &m : f.messages) {
        // A missing cycle time is written as "-", so it cannot pass for a cycle time of 0; the SPN
        // of a signal is treated the same way below.
        out << QStringLiteral("BO %1 %2 %3 %4 tx=%5 cycle=%6 comment=%7 attributes:%8")
                   .arg(m.rawId)
                   .arg(m.name())
                   .arg(m.length)
                   .arg(lines ? m.line : 0)
                   .arg(m.transmitter())
                   .arg(m.cycleTimeMs() ? QString::number(*m.cycleTimeMs()) : QStringLiteral("-"))
                   .arg(m.comment(), attributes(m.attributes()));
        // Signals follow their own message in list order, so a signal put under the wrong message,
        // or in another place, changes the text.
        for (const Dbc::Signal &s : m.signalList)
            out << QStringLiteral(" SG %1 [%2] %3|%4 order=%5 type=%6 (%7,%8) [%9|%10] beyond=%11 unit=%12 "
                                  "receivers=%13 outside=%14 spn=%15 comment=%16 values:%17 attributes:%18")
                       .arg(s.name, s.multiplex)
                       .arg(s.startBit)
                       .arg(s.length)
                       .arg(int(s.byteOrder))
                       .arg(int(s.valueType))
                       .arg(number(s.factor), number(s.offset), number(s.minimum), number(s.maximum))
                       .arg(s.beyondRange)
                       .arg(s.unit, s.receivers.join(QLatin1Char('|')))
                       .arg(s.outsideMessage)
                       .arg(s.spn ? QString::number(*s.spn) : QStringLiteral("-"), s.comment, values(s.values),
                            attributes(s.attributes));
    }
    return out.join(QLatin1Char('\n'));
}

const QByteArray kHead = "VERSION \"\"\nNS_ :\nBS_:\nBU_: A B\n"
                         "BA_DEF_ SG_ \"SPN\" INT 0 524287;\n"
                         "BA_DEF_ BO_ \"GenMsgCycleTime\" INT 0 65535;\n"
                         "BA_DEF_ SG_ \"SystemSignalLongSymbol\" STRING ;\n"
                         "BO_ 2566844926 M1: 8 A\n";

} // namespace

// Qt Test runs each test slot once for every row its _data slot adds, and a row that fails does
// not stop the others.
class TestDbcLines : public QObject
{
    Q_OBJECT

private slots:
    void sameAsTokens_data()
    {
        QTest::addColumn<QByteArray>("common");
        QTest::addColumn<QByteArray>("broken");
        // The parameters turn the literals into QByteArray before they are streamed. A bare
        // literal would be stored as a QString, which does not match the column type, and Qt Test
        // would abort.
        const auto row = [](const char *name, const QByteArray &common, const QByteArray &broken) {
            QTest::newRow(name) << common << broken;
        };
        row("signal", " SG_ S : 0|8@1+ (0.5,-3) [0|100] \"rpm\" A,B\n",
            " SG_ S :\n 0|8@1+ (0.5,-3) [0|100] \"rpm\" A,B\n");
        row("multiplexor and multiplexed", " SG_ X M : 0|4@1+ (1,0) [0|15] \"\" B\n SG_ Y m3 : 8|8@0- (1,0) [0|1] \"\" A\n",
            " SG_ X M\n : 0|4@1+ (1,0) [0|15] \"\" B\n SG_ Y m3\n : 8|8@0- (1,0) [0|1] \"\" A\n");
        // The common form also ends in blanks and a carriage return, which must not turn into a
        // receiver.
        row("blanks, tabs and no receivers", " SG_\tS\t:\t0 | 8 @ 1 + ( 1 , 0 ) [ 0 | 1 ] \"\"   \r\n",
            " SG_ S\n : 0 | 8 @ 1 + ( 1 , 0 ) [ 0 | 1 ] \"\"\n");
        row("receivers spaced, a comment after them", " SG_ S : 0|8@1+ (1,0) [0|1] \"\" A , B // read\n",
            " SG_ S :\n 0|8@1+ (1,0) [0|1] \"\" A , B\n");
        // 9007199254740993 is 2^53 + 1, which no double holds, 1e400 is too large for a double and
        // 1e-400 too small. The row does not fix what they become, only that both readings accept
        // them and agree, down to the sign of -0 and -0.0.
        row("numbers of every form",
            " SG_ S : 0|8@1- (1e-3,.5) [1.|-0] \"\" A\n SG_ T : 8|8@1+ (0.12345678901234567,9007199254740993) "
            "[-1E+2|123456789012345678901234] \"\" A\n SG_ U : 16|8@1+ (1e400,-1e400) [1e-400|-0.0] \"\" A\n",
            " SG_ S :\n 0|8@1- (1e-3,.5) [1.|-0] \"\" A\n SG_ T :\n 8|8@1+ (0.12345678901234567,9007199254740993) "
            "[-1E+2|123456789012345678901234] \"\" A\n SG_ U :\n 16|8@1+ (1e400,-1e400) [1e-400|-0.0] \"\" A\n");
        // 65535 is the last start bit accepted; faults_data has 65536 refused.
        row("start bit and length at their limits", " SG_ S : 65535|65535@1+ (1,0) [0|1] \"\" A\n",
            " SG_ S :\n 65535|65535@1+ (1,0) [0|1] \"\" A\n");
        // The literal is split before the C because C is a hex digit and would otherwise be read
        // as part of the escape \xB0.
        row("texts beyond ASCII", " SG_ S : 0|8@1+ (1,0) [0|1] \"\xC2\xB0" "C\" \xC3\x96l\n SG_ T : 8|8@1+ (1,0) [0|1] \"\xC2\xB0" "C\" A\n",
            " SG_ S :\n 0|8@1+ (1,0) [0|1] \"\xC2\xB0" "C\" \xC3\x96l\n SG_ T :\n 8|8@1+ (1,0) [0|1] \"\xC2\xB0" "C\" A\n");
        // SPN is given twice, 190 and then 191, so both readings must settle a repeated attribute
        // alike. The values -5 and +5 check that a sign is kept or dropped the same way.
        row("signal attributes", " SG_ S : 0|8@1+ (1,0) [0|1] \"\" A\nBA_ \"SPN\" SG_ 2566844926 S 190;\n"
            "BA_ \"Text\" SG_ 2566844926 S \"a b\";\nBA_ \"Neg\" SG_ 2566844926 S -5;\nBA_ \"Pos\" SG_ 2566844926 S +5;\n"
            "BA_ \"SPN\" SG_ 2566844926 S 191;\n",
            " SG_ S : 0|8@1+ (1,0) [0|1] \"\" A\nBA_ \"SPN\" SG_ 2566844926\n S 190;\n"
            "BA_ \"Text\" SG_ 2566844926\n S \"a b\";\nBA_ \"Neg\" SG_ 2566844926\n S -5;\nBA_ \"Pos\" SG_ 2566844926\n S +5;\n"
            "BA_ \"SPN\" SG_ 2566844926\n S 191;\n");
        row("a long name that is no name, noted", " SG_ S : 0|8@1+ (1,0) [0|1] \"\" A\n"
            "BA_ \"SystemSignalLongSymbol\" SG_ 2566844926 S \"no name\";\n",
            " SG_ S : 0|8@1+ (1,0) [0|1] \"\" A\n"
            "BA_ \"SystemSignalLongSymbol\" SG_ 2566844926 S\n \"no name\";\n");
        // The last comment names a signal that M1 does not have; both readings must accept the
        // file all the same.
        row("message attribute and comments", " SG_ S : 0|8@1+ (1,0) [0|1] \"\" A\n"
            "BA_ \"GenMsgCycleTime\" BO_ 2566844926 100;\nCM_ BO_ 2566844926 \"the message\";\n"
            "CM_ SG_ 2566844926 S \"the signal\";\nCM_ SG_ 2566844926 Missing \"none\";\n",
            " SG_ S : 0|8@1+ (1,0) [0|1] \"\" A\n"
            "BA_ \"GenMsgCycleTime\" BO_\n 2566844926 100;\nCM_ BO_ 2566844926\n \"the message\";\n"
            "CM_ SG_ 2566844926 S\n \"the signal\";\nCM_ SG_ 2566844926 Missing\n \"none\";\n");
        // S and T carry equal lists and U an empty one. The breaks fall inside the list for S but
        // before it for T and U.
        row("value lists, shared and not", " SG_ S : 0|2@1+ (1,0) [0|3] \"\" A\n SG_ T : 2|2@1+ (1,0) [0|3] \"\" A\n"
            " SG_ U : 4|2@1+ (1,0) [0|3] \"\" A\n"
            "VAL_ 2566844926 S 1 \"On\" 0 \"Off\" -1 \"Minus\" ;\nVAL_ 2566844926 T 1 \"On\" 0 \"Off\" -1 \"Minus\" ;\n"
            "VAL_ 2566844926 U ;\n",
            " SG_ S : 0|2@1+ (1,0) [0|3] \"\" A\n SG_ T : 2|2@1+ (1,0) [0|3] \"\" A\n"
            " SG_ U : 4|2@1+ (1,0) [0|3] \"\" A\n"
            "VAL_ 2566844926 S 1 \"On\"\n 0 \"Off\" -1 \"Minus\" ;\nVAL_ 2566844926 T\n 1 \"On\" 0 \"Off\" -1 \"Minus\" ;\n"
            "VAL_ 2566844926 U\n ;\n");
        // 18446744073709551615 is 2^64 - 1, above the largest signed 64-bit number, so it shows a
        // reading that wraps or clips where the other does not.
        row("a value of 64 bits", " SG_ S : 0|64@1+ (1,0) [0|1] \"\" A\nVAL_ 2566844926 S 18446744073709551615 \"NA\" ;\n",
            " SG_ S : 0|64@1+ (1,0) [0|1] \"\" A\nVAL_ 2566844926 S\n 18446744073709551615 \"NA\" ;\n");
        // The file holds a backslash before each inner quote, so a reading that stops at the next
        // quote would cut the text short.
        row("texts with escapes", " SG_ S : 0|8@1+ (1,0) [0|1] \"\\\"u\\\"\" A\nCM_ SG_ 2566844926 S \"say \\\"x\\\"\";\n",
            " SG_ S :\n 0|8@1+ (1,0) [0|1] \"\\\"u\\\"\" A\nCM_ SG_ 2566844926 S\n \"say \\\"x\\\"\";\n");
        // M2 repeats the number of M1 and is the one that holds S. The attribute and the comment
        // name only the number, so the row shows whether both readings give them to the same
        // message or messages.
        row("two messages of one identifier", "BO_ 2566844926 M2: 8 B\n SG_ S : 0|8@1+ (1,0) [0|1] \"\" A\n"
            "BA_ \"SPN\" SG_ 2566844926 S 7;\nCM_ BO_ 2566844926 \"both\";\n",
            "BO_ 2566844926 M2: 8 B\n SG_ S : 0|8@1+ (1,0) [0|1] \"\" A\n"
            "BA_ \"SPN\" SG_ 2566844926\n S 7;\nCM_ BO_ 2566844926\n \"both\";\n");
        row("the last line without its line end", " SG_ S : 0|8@1+ (1,0) [0|1] \"\" A\nBA_ \"SPN\" SG_ 2566844926 S 9;",
            " SG_ S : 0|8@1+ (1,0) [0|1] \"\" A\nBA_ \"SPN\" SG_ 2566844926\n S 9;");
    }
    void sameAsTokens()
    {
        QFETCH(QByteArray, common);
        QFETCH(QByteArray, broken);
        Dbc::File a, b;
        Dbc::ParseError ea, eb;
        QVERIFY2(Dbc::parse(kHead + common, &a, &ea), qPrintable(ea.text()));
        QVERIFY2(Dbc::parse(kHead + broken, &b, &eb), qPrintable(eb.text()));
        // The broken form puts later statements on later lines.
        QCOMPARE(describe(a, false), describe(b, false));
        QCOMPARE(a.notes.size(), b.notes.size());
        for (const Dbc::Note &n : a.notes) {
            const qsizetype at = common.indexOf("SystemSignalLongSymbol\" SG_");
            QVERIFY(at >= 0);
            QCOMPARE(n.line, int(kHead.count('\n') + common.left(at).count('\n') + 1));
        }
    }

    // Faults in lines of nearly the common form are told as before.
    void faults_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("error");
        QTest::newRow("letters after a number") << QByteArray(" SG_ S : 0|8@1+ (1,0) [0|12abc] \"\" A\n")
                                                << QStringLiteral("line 9, column 28: unexpected character 'a' in a number");
        QTest::newRow("a sign apart from its number") << QByteArray(" SG_ S : 0|8@1+ (1,- 3) [0|1] \"\" A\n")
                                                      << QStringLiteral("line 9, column 20: expected the offset but found \"-\"");
        QTest::newRow("a start bit too large") << QByteArray(" SG_ S : 65536|8@1+ (1,0) [0|1] \"\" A\n")
                                               << QStringLiteral("line 9, column 10: the start bit 65536 is not a whole number from 0 to 65535");
        QTest::newRow("no multiplexer indicator") << QByteArray(" SG_ S mx : 0|8@1+ (1,0) [0|1] \"\" A\n")
                                                  << QStringLiteral("line 9, column 8: \"mx\" is no multiplexer indicator (M, m<value> or m<value>M)");
        QTest::newRow("byte order 2") << QByteArray(" SG_ S : 0|8@2+ (1,0) [0|1] \"\" A\n")
                                      << QStringLiteral("line 9, column 14: expected the byte order 0 or 1 but found \"2\"");
        QTest::newRow("attribute without its end") << QByteArray("BA_ \"SPN\" SG_ 2566844926 S 5\nBO_ 1 X: 8 A\n")
                                                   << QStringLiteral("line 9: expected ';' but found \"BO_\" (at line 10, column 1)");
        QTest::newRow("a value that is no whole number") << QByteArray(" SG_ S : 0|8@1+ (1,0) [0|1] \"\" A\nVAL_ 2566844926 S 1.5 \"x\" ;\n")
                                                         << QStringLiteral("line 10, column 19: a value 1.5 is not a whole number");
    }
    void faults()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, error);
        Dbc::File f;
        Dbc::ParseError e;
        QVERIFY(!Dbc::parse(kHead + line, &f, &e));
        // The whole text is compared, so a change of wording in the reader fails here just as a
        // wrong position does.
        QCOMPARE(e.text(), error);
    }
};

// The main function made here uses QCoreApplication, so the test runs without a display. The moc
// file has to be included because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestDbcLines)
#include "tst_dbclines.moc"
