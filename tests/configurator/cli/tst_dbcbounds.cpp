// What the DBC reader takes in, run as the real program: a file beyond the
// size limit and anything that is not a file (a link to an endless device,
// a pipe, a folder) are refused before reading; running out of memory while
// reading is a message and exit 1, never an abort.
#include "ProgramRun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <sys/stat.h>
#endif

using ProgramRun::Result;

namespace {

QString engineDbc() { return QStringLiteral(GW_TESTDATA_DIR "/monitor/project/dbc/engine.dbc"); }

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class TestDbcBounds : public QObject
{
    Q_OBJECT

private slots:
    void refusedBeforeReading_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("beyond the limit") << "large" << "larger than 64 MB";
#ifdef Q_OS_UNIX
        QTest::newRow("link to /dev/zero") << "zero" << "not a file";
        QTest::newRow("named pipe") << "fifo" << "not a file";
#endif
        QTest::newRow("folder") << "folder" << "not a file";
    }

    // Both ways in: --dbc names the file, --signals finds it in the
    // project's dbc/ folder (as the windows, the monitor and the
    // simulation do).
    void refusedBeforeReading()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir tmp;
        const QString project = tmp.filePath(QStringLiteral("project"));
        QVERIFY(QDir().mkpath(project + QStringLiteral("/dbc")));
        for (const char *doc : {"pargen.xml", "Receive_Frame.xml", "Send_Frame.xml"})
            QVERIFY(QFile::copy(QStringLiteral(GW_TESTDATA_DIR "/monitor/project/") + QLatin1String(doc),
                                project + QLatin1Char('/') + QLatin1String(doc)));
        const QString path = project + QStringLiteral("/dbc/bad.dbc");
        if (kind == QLatin1String("large")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(64 * 1024 * 1024 + 1)); // sparse: no disk taken
        } else if (kind == QLatin1String("zero")) {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else if (kind == QLatin1String("fifo")) {
#ifdef Q_OS_UNIX
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
#endif
        } else {
            QVERIFY(QDir().mkdir(path));
        }
        QList<QStringList> runs{{"--dbc", path}};
        // A folder of that name is no file of the folder's list.
        if (kind != QLatin1String("folder"))
            runs.append({"--signals", project});
        for (const QStringList &args : runs) {
            const Result r = ProgramRun::configurator(args);
            QCOMPARE(r.code, 1);
            QVERIFY2(r.err.contains(QLatin1String("bad.dbc")) && r.err.contains(reason), qPrintable(r.err));
            QCOMPARE(r.out, QString());
        }
    }

    // A file within the limit that needs more memory than the process may
    // take (an address space limit of 256 MB against about 400 MB).
    void memoryShortage()
    {
#if !defined(Q_OS_UNIX)
        QSKIP("The address space limit is set on POSIX systems.");
#elif defined(__SANITIZE_ADDRESS__)
        QSKIP("AddressSanitizer reserves more address space than the limit.");
#else
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
        QSKIP("AddressSanitizer reserves more address space than the limit.");
#endif
#endif
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("many.dbc"));
        QByteArray text = "VERSION \"\"\n\n";
        text.reserve(60 << 20);
        for (int i = 0; i < 400000; ++i) {
            const QByteArray n = QByteArray::number(i);
            text += "BO_ " + QByteArray::number(0x80000000u | (0x18000000u + uint32_t(i))) + " M" + n +
                    ": 8 Vector__XXX\n SG_ S" + n + " : 0|8@1+ (1,0) [0|255] \"\" Vector__XXX\n SG_ T" + n +
                    " : 8|8@1+ (0.5,0) [0|127.5] \"\" Vector__XXX\n";
        }
        QVERIFY(writeFile(path, text));
        text.clear();
        QProcess p;
        p.setProcessEnvironment(ProgramRun::withoutDisplay());
        p.setChildProcessModifier([] {
            struct rlimit limit = {256ul << 20, 256ul << 20};
            ::setrlimit(RLIMIT_AS, &limit);
        });
        p.start(QStringLiteral(GW_CONFIGURATOR_EXE), {"--dbc", path});
        QVERIFY(p.waitForFinished(120000));
        const QByteArray err = p.readAllStandardError();
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(err.contains("many.dbc: not enough memory to read it"), err.constData());
        QCOMPARE(p.readAllStandardOutput(), QByteArray());

        // The same program with room enough reads the small file.
        p.start(QStringLiteral(GW_CONFIGURATOR_EXE), {"--dbc", engineDbc()});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
#endif
    }
};

QTEST_GUILESS_MAIN(TestDbcBounds)
#include "tst_dbcbounds.moc"
