// The configurator's Windows command line, split on any host.
#include "ProgramArguments.h"

#include <QTest>

// Checks ProgramArguments::splitWindows, which turns one raw command line into a list with the
// program first. splitWindows() drops that first entry and compares the rest with the row's list,
// while programName() looks at the first entry alone. Many rows turn on whether a backslash and
// quote together stand for a literal quote or end a quoted folder name.
class tst_ProgramArguments : public QObject
{
    Q_OBJECT
private slots:
    void splitWindows_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QStringList>("expected"); // without the program
        QTest::newRow("plain words") << "prog --check project" << QStringList{"--check", "project"};
        // A tab and a blank in a row make one gap, and the blanks at the end add no empty
        // argument.
        QTest::newRow("blanks and tabs between") << "prog  --map\t x  " << QStringList{"--map", "x"};
        QTest::newRow("quoted folder with a blank")
            << "prog --check \"C:\\Projects\\Plant 1\"" << QStringList{"--check", "C:\\Projects\\Plant 1"};
        // The fault this rule exists for: the next argument stays its own.
        QTest::newRow("quoted folder ending in a backslash")
            << "prog --workspace \"C:\\Work Place\\\" --check \"Plant 1\""
            << QStringList{"--workspace", "C:\\Work Place\\", "--check", "Plant 1"};
        QTest::newRow("quoted folder ending in a backslash, last")
            << "prog --check \"C:\\Projects\\Plant 1\\\"" << QStringList{"--check", "C:\\Projects\\Plant 1\\"};
        QTest::newRow("two backslashes before the closing quote")
            << "prog \"C:\\a b\\\\\" x" << QStringList{"C:\\a b\\", "x"};
        QTest::newRow("escaped quote inside a word") << "prog a\\\"b" << QStringList{"a\"b"};
        QTest::newRow("escaped quote inside quotes, not at the end")
            << "prog \"say \\\"hi\\\" now\"" << QStringList{"say \"hi\" now"};
        // Here one quote is left after the escaped one, so reading that as the closing quote would
        // leave the last one unpaired; it stays literal. In the --workspace row two quotes follow,
        // which pair up, so there it closes.
        QTest::newRow("escaped quote before a blank, quotes after it unpaired")
            << "prog \"a \\\" b\" c" << QStringList{"a \" b", "c"};
        QTest::newRow("two folders ending in backslashes")
            << "prog \"C:\\A B\\\" \"D:\\C D\\\"" << QStringList{"C:\\A B\\", "D:\\C D\\"};
        QTest::newRow("doubled quote inside quotes") << "prog \"a\"\"b\"" << QStringList{"a\"b"};
        QTest::newRow("backslashes not before a quote stay")
            << "prog \\\\server\\share\\x" << QStringList{"\\\\server\\share\\x"};
        // Outside quotes the backslash and quote give a literal quote and open nothing, so the
        // blank splits the word. The later quote then opens a stretch that runs to the end and is
        // itself dropped.
        QTest::newRow("quotes in the middle of a word") << "prog C:\\\"Program Files\"\\x"
                                                        << QStringList{"C:\"Program", "Files\\x"};
        // An empty pair of quotes counts as an argument and must not vanish, or x would move up a
        // place.
        QTest::newRow("empty quoted argument") << "prog \"\" x" << QStringList{"", "x"};
        QTest::newRow("quoted program with blanks")
            << "\"C:\\Program Files\\Marvold\\Marvold_V19392Uvova.exe\" --check \"Plant 1\\\""
            << QStringList{"--check", "Plant 1\\"};
        QTest::newRow("unicode kept") << QString::fromUtf8("prog --check \"Anlage Süd\\\"")
                                      << QStringList{"--check", QString::fromUtf8("Anlage Süd\\")};
        QTest::newRow("nothing after the program") << "prog" << QStringList{};
    }
    void splitWindows()
    {
        QFETCH(QString, raw);
        QFETCH(QStringList, expected);
        QStringList all = ProgramArguments::splitWindows(raw);
        // removeFirst needs a list that is not empty, so this check has to come before it.
        QVERIFY(!all.isEmpty());
        all.removeFirst();
        QCOMPARE(all, expected);
    }

    void programName()
    {
        QCOMPARE(ProgramArguments::splitWindows("\"C:\\Program Files\\M\\M.exe\" x").first(),
                 QString("C:\\Program Files\\M\\M.exe"));
        QCOMPARE(ProgramArguments::splitWindows("C:\\M\\M.exe x").first(), QString("C:\\M\\M.exe"));
    }
};

QTEST_GUILESS_MAIN(tst_ProgramArguments)
#include "tst_programarguments.moc"
