// canbus is the one owner of a CAN device: no window and no command-line
// mode includes Qt SerialBus's device headers (they go through
// CanConnection, LiveScan and SimRunner).
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

// The one pattern both tests use, so the rows of detects() prove the same expression that scans
// the sources. The closing > or " must follow the name directly: QCanBusDevice matches,
// QCanBusDeviceInfo does not.
const QRegularExpression &deviceInclude()
{
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*#\s*include\s*[<"](?:QtSerialBus/)?(?:QCanBusDevice|QCanBus|QtSerialBus)[>"])"),
        QRegularExpression::MultilineOption);
    // MultilineOption lets ^ match at the start of each line; without it only an include at the
    // very top of a file's text would be found.
    return re;
}

// "path:line" of each include of a device header under the floors above canbus.
QStringList offenders(int *filesSeen)
{
    QStringList out;
    *filesSeen = 0;
    for (const char *floor : {"configurator/ui", "configurator/cli"}) {
        const QString root = QStringLiteral(GW_SOURCE_DIR "/") + QLatin1String(floor);
        QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            // A file that cannot be opened is left out of the count too, so filesSeen stands for
            // files whose text was really searched.
            if (!f.open(QIODevice::ReadOnly))
                continue;
            ++*filesSeen;
            const QString text = QString::fromUtf8(f.readAll());
            auto m = deviceInclude().globalMatch(text);
            while (m.hasNext()) {
                const auto hit = m.next();
                const int line = text.left(hit.capturedStart()).count(QLatin1Char('\n')) + 1;
                out << QStringLiteral("%1:%2").arg(path.mid(int(qstrlen(GW_SOURCE_DIR)) + 1)).arg(line);
            }
        }
    }
    return out;
}

} // namespace

class TestCanBusOwner : public QObject
{
    Q_OBJECT
private slots:
    // Rows that must hit cover spacing, quotes and the module prefix; the others name a device
    // type or include something without pulling in a device header.
    void detects_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("hit");
        QTest::newRow("device") << "#include <QCanBusDevice>" << true;
        QTest::newRow("module path") << "#include <QtSerialBus/QCanBusDevice>" << true;
        QTest::newRow("factory") << "  #  include <QCanBus>" << true;
        QTest::newRow("whole module") << "#include <QtSerialBus>" << true;
        QTest::newRow("quoted") << "#include \"QCanBusDevice\"" << true;
        QTest::newRow("connection") << "#include \"CanConnection.h\"" << false;
        QTest::newRow("comment") << "// a QCanBusDevice is owned by canbus" << false;
        QTest::newRow("device info") << "#include <QCanBusDeviceInfo>" << false;
    }
    void detects()
    {
        QFETCH(QString, line);
        QFETCH(bool, hit);
        QCOMPARE(deviceInclude().match(line).hasMatch(), hit);
    }

    void noWindowOrModeIncludesTheDevice()
    {
        int seen = 0;
        const QStringList found = offenders(&seen);
        // Checked before the list: with a wrong source directory the iterator yields nothing, and
        // an empty list of offenders would pass without a file having been read.
        QVERIFY2(seen > 20, "the sources of the windows and the modes were not found");
        QVERIFY2(found.isEmpty(),
                 qPrintable(QStringLiteral("Qt SerialBus device headers above canbus (use CanConnection): ")
                            + found.join(QLatin1String(", "))));
    }
};

// No application object is needed, as the tests only read files and match text.
QTEST_APPLESS_MAIN(TestCanBusOwner)
#include "tst_canbusowner.moc"
