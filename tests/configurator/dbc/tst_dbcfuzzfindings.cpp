// Inputs found by the DBC fuzz target (tests/fuzz/fuzz_dbc.cpp), minimised,
// kept here so that the ordinary test run guards them on every compiler.
#include "DbcFile.h"

#include <QtTest>

class DbcFuzzFindings : public QObject {
    Q_OBJECT
private slots:
    // A long name attribute holding a line break was taken as the message's
    // name, and the message list printed it over two lines. Only a text
    // that is a name (as the file's own names are) is a long name.
    void dbcLongNameWithLineBreak_data()
    {
        QTest::addColumn<QByteArray>("longName");
        QTest::addColumn<QString>("name");
        QTest::newRow("a name") << QByteArray("Long_Name_2") << "Long_Name_2";
        QTest::newRow("found by the fuzzer") << QByteArray("Two\nlines") << "Cut";
        QTest::newRow("a blank") << QByteArray("Two words") << "Cut";
        QTest::newRow("empty") << QByteArray("") << "Cut";
    }
    void dbcLongNameWithLineBreak()
    {
        QFETCH(QByteArray, longName);
        Dbc::File f;
        Dbc::ParseError e;
        QVERIFY2(Dbc::parse("BO_ 2566852640 Cut: 8 E\n SG_ S : 0|8@1+ (1,0) [0|1] \"\" E\n"
                            "BA_ \"SystemMessageLongSymbol\" BO_ 2566852640 \"" + longName + "\";\n"
                            "BA_ \"SystemSignalLongSymbol\" SG_ 2566852640 S \"" + longName + "\";\n",
                            &f, &e),
                 qPrintable(e.text()));
        QTEST(f.messages.value(0).name(), "name");
        QCOMPARE(f.messages[0].signalList.value(0).name,
                 longName.isEmpty() || longName.contains(' ') || longName.contains('\n') ? QStringLiteral("S")
                                                                                          : QString::fromLatin1(longName));
    }

    // An empty DBC file had the reader step from a null pointer before its
    // first piece of text (undefined, seen by clang's sanitizer).
    void dbcEmptyFile_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("a byte-order mark alone") << QByteArray("\xEF\xBB\xBF");
        QTest::newRow("one slash") << QByteArray("/");
        QTest::newRow("a comment alone") << QByteArray("//");
    }
    void dbcEmptyFile()
    {
        QFETCH(QByteArray, text);
        Dbc::File f;
        Dbc::ParseError e;
        const bool ok = Dbc::parse(text, &f, &e);
        QCOMPARE(ok, text != "/");
        QVERIFY(f.messages.isEmpty());
        if (!ok)
            QCOMPARE(e.line, 1);
    }

    // A fault found before the piece of text that shows the file is no
    // UTF-8 was told as UTF-8 reads it, and a blank line in front (moving
    // the pieces) changed its text. The fault is told as the whole file
    // reads: here as Windows-1252.
    void dbcFaultBeforeWindows1252_data()
    {
        QTest::addColumn<QByteArray>("later");
        QTest::addColumn<QString>("what");
        // The fault is U+05C0, punctuation; read as Windows-1252 it begins with the sign U+00D7: neither is a letter.
        QTest::newRow("UTF-8 throughout") << QByteArray("\xC2\xB0") << QString::fromUtf8("unexpected character '\xD7\x80'");
        QTest::newRow("a Windows-1252 byte later")
            << QByteArray("\xB0") << QString::fromUtf8("unexpected character '\xC3\x97'");
    }
    void dbcFaultBeforeWindows1252()
    {
        QFETCH(QByteArray, later);
        QByteArray tail;
        while (tail.size() < (3 << 20))
            tail += "CM_ BO_ 1 \"filler line\";\n";
        const QByteArray text = "BO_ 1 X: 8 N\nBU_: A\xD7\x80\n" + tail + "CM_ \"" + later + "\";\n";
        for (const QByteArray &front : {QByteArray(), QByteArray("\n")}) {
            Dbc::File f;
            Dbc::ParseError e;
            QVERIFY(!Dbc::parse(front + text, &f, &e));
            QCOMPARE(e.line, 2 + int(front.size()));
            QCOMPARE(e.column, 7);
            QTEST(e.what, "what");
        }
    }

    // A byte-order mark inside the file was dropped when it began a piece
    // of the text (the decoder takes a leading one as the file's own), so
    // where the pieces fell decided whether it was a fault.
    void dbcMarkAtPieceStart()
    {
        QByteArray text;
        int lines = 0;
        while (text.size() < (1 << 20) - 40) {
            text += "CM_ \"filler line\";\n";
            ++lines;
        }
        // The first piece ends with the line that ends at 1 MB.
        text += "CM_ \"" + QByteArray((1 << 20) - text.size() - 8, 'x') + "\";\n";
        ++lines;
        QCOMPARE(text.size(), 1 << 20);
        text += "\xEF\xBB\xBF" "BO_ 1 X: 8 N\n";
        Dbc::File f;
        Dbc::ParseError e;
        QVERIFY(!Dbc::parse(text, &f, &e));
        QCOMPARE(e.line, lines + 1);
        QCOMPARE(e.column, 1);
        QVERIFY2(e.what.startsWith(QStringLiteral("unexpected character")), qPrintable(e.what));
        // The file's own mark, at its start, is not text.
        QVERIFY2(Dbc::parse("\xEF\xBB\xBF" + text.left(1 << 20), &f, &e), qPrintable(e.text()));
    }
};

QTEST_GUILESS_MAIN(DbcFuzzFindings)
#include "tst_dbcfuzzfindings.moc"
