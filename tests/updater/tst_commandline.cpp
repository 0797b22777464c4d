// The updater's command line: splitting, the seven parameters, the modes.
#include "CommandLine.h"

#include <QTest>

using CommandLine::Mode;

class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void splitWindows_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QStringList>("params");
        QTest::newRow("as the configurator builds it")
            << QString("\"C:\\Prog\\Ser_40918_Update.exe\" \\\\.\\COM3 FW FR PW PR \"C:\\Prog\\MASTER\\sim40918.sim\" \"C:\\Prog\\PROJECTS\\Plant1\\bin\\\"")
            << QStringList{"C:\\Prog\\Ser_40918_Update.exe", "\\\\.\\COM3", "FW", "FR", "PW", "PR",
                           "C:\\Prog\\MASTER\\sim40918.sim", "C:\\Prog\\PROJECTS\\Plant1\\bin\\"};
        QTest::newRow("blanks inside quotes")
            << QString("x \"C:\\My Prog\\a b.sim\" \"D:\\x y\\bin\\\"")
            << QStringList{"x", "C:\\My Prog\\a b.sim", "D:\\x y\\bin\\"};
        QTest::newRow("tabs and control characters separate")
            << QString("x\tFW\x01NO  \r\nPW") << QStringList{"x", "FW", "NO", "PW"};
        QTest::newRow("quotes in the middle of a word")
            << QString("x ab\"c d\"e") << QStringList{"x", "abc de"};
        QTest::newRow("quoted FW with a blank") << QString("x \"FW \"") << QStringList{"x", "FW "};
        QTest::newRow("unclosed quote runs to the end")
            << QString("x \"C:\\a b") << QStringList{"x", "C:\\a b"};
        QTest::newRow("empty quotes give an empty parameter")
            << QString("x \"\" FW") << QStringList{"x", "", "FW"};
        QTest::newRow("empty") << QString("   ") << QStringList{};
    }
    void splitWindows()
    {
        QFETCH(QString, raw);
        QFETCH(QStringList, params);
        QCOMPARE(CommandLine::splitWindows(raw), params);
    }

    void parse_data()
    {
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("flags"); // FW FR PW PR as 1/0
        QTest::newRow("all four") << QStringList{"\\\\.\\COM3", "FW", "FR", "PW", "PR", "f", "b/"}
                                  << int(Mode::Automatic) << "1111";
        QTest::newRow("letter case ignored") << QStringList{"p", "fW", "Fr", "pw", "pR"} << int(Mode::Automatic)
                                             << "1111";
        QTest::newRow("FR without FW") << QStringList{"p", "NO", "FR", "PW", "PR"} << int(Mode::Automatic)
                                       << "0011";
        QTest::newRow("PR without PW") << QStringList{"p", "FW", "FR", "NO", "PR"} << int(Mode::Automatic)
                                       << "1100";
        QTest::newRow("only project") << QStringList{"p", "NO", "NO", "PW", "NO", "f", "b/"}
                                      << int(Mode::Automatic) << "0010";
        QTest::newRow("device and FW only") << QStringList{"p", "FW"} << int(Mode::Automatic) << "1000";
        QTest::newRow("FW with a blank is not FW") << QStringList{"p", "FW ", "FR"} << int(Mode::NothingToDo)
                                                   << "0000";
        QTest::newRow("all NO") << QStringList{"p", "NO", "NO", "NO", "NO", "f", "b/"} << int(Mode::NothingToDo)
                                << "0000";
        QTest::newRow("device only") << QStringList{"p"} << int(Mode::NothingToDo) << "0000";
        QTest::newRow("nothing") << QStringList{} << int(Mode::NoParameters) << "0000";
        QTest::newRow("options only") << QStringList{"--exit-when-done"} << int(Mode::NoParameters) << "0000";
    }
    void parse()
    {
        QFETCH(QStringList, params);
        QFETCH(int, mode);
        QFETCH(QString, flags);
        const CommandLine::Arguments a = CommandLine::parse(params);
        QCOMPARE(int(a.mode()), mode);
        const QString got = QString("%1%2%3%4").arg(a.FirmWrite).arg(a.FirmRead).arg(a.ProjWrite).arg(a.ProjRead);
        QCOMPARE(got, flags);
    }

    void optionsAreNotParameters()
    {
        const CommandLine::Arguments a = CommandLine::parse(
            {"--exit-when-done", "\\\\.\\COM3", "FW", "--later", "FR", "PW", "PR", "fw.sim", "bin/"});
        QVERIFY(a.exitWhenDone);
        QCOMPARE(a.unknownOptions, QStringList{"--later"});
        QCOMPARE(a.count, 7);
        QCOMPARE(a.PortName, QString("\\\\.\\COM3"));
        QCOMPARE(a.FirmFile, QString("fw.sim"));
        QCOMPARE(a.BinDir, QString("bin/"));
        QVERIFY(a.FirmRead && a.ProjRead);
    }

    void missingParametersAreEmpty()
    {
        const CommandLine::Arguments a = CommandLine::parse({"p", "FW"});
        QCOMPARE(a.count, 2);
        QVERIFY(a.FirmFile.isEmpty());
        QVERIFY(a.BinDir.isEmpty());
    }

    void portPath()
    {
#ifdef Q_OS_WIN
        QCOMPARE(CommandLine::portPath("\\\\.\\COM3"), QString("\\\\.\\COM3"));
#else
        QCOMPARE(CommandLine::portPath("\\\\.\\ttyUSB0"), QString("/dev/ttyUSB0"));
        QCOMPARE(CommandLine::portPath("\\\\.\\COM3"), QString("/dev/COM3"));
        QCOMPARE(CommandLine::portPath("/tmp/sim/link"), QString("/tmp/sim/link"));
#endif
    }
};

QTEST_APPLESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
