// A project made from a file without the window: what a file is, what is
// ticked at first, and the steps that make, fill and check the project.
#include "FileContent.h"
#include "NewFromFile.h"
#include "ProjectDoc.h"
#include "ReceiveFrames.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// GW_TESTDATA_DIR has to be a string literal set by the build, since it is joined to the rest of
// the path at compile time.
const QString kDbc = QStringLiteral(GW_TESTDATA_DIR "/dbcimport/import.dbc");

AddRows::ReceiveRow receiveRow(uint32_t pgn, int length = 8, const QString &sa = QStringLiteral("0"))
{
    AddRows::ReceiveRow r;
    r.pgn = pgn;
    r.length = length;
    r.sourceAddress = sa;
    // The number is written in base 16 with lower-case digits: 0xF004 gives "Gf004". Different
    // groups therefore get different names.
    r.mnemonic = QStringLiteral("G%1").arg(pgn, 0, 16);
    return r;
}

// A workspace in a temporary folder of its own, removed with the object. The folder is declared
// before the workspace, so it is there first and goes last.
struct Place {
    QTemporaryDir dir;
    Workspace ws;
    Place()
    {
        ws.place(dir.path(), dir.path());
        // Makes the projects folder and, in it, a project that exists already, which the "taken
        // name" row runs into.
        QDir().mkpath(ws.ProjectsDir + QStringLiteral("/Taken"));
    }
    QStringList projects() const { return QDir(ws.ProjectsDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }
};

} // namespace

class TestNewFromFile : public QObject
{
    Q_OBJECT

private slots:
    void kinds_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("dbc");
        QTest::newRow("DBC") << QByteArray("VERSION \"\"\n\nBU_: A\nBO_ 1 X: 8 A\n") << true;
        QTest::newRow("DBC without VERSION") << QByteArray("\nBO_ 2364539904 EEC1: 8 Engine\n") << true;
        QTest::newRow("candump") << QByteArray("(1700000000.000000) can0 18FEEE00#5AFF10FEFFFFFFFF\n") << false;
        QTest::newRow("ASC") << QByteArray("date Mon Jan 1 00:00:00 2024\nbase hex  timestamps absolute\n") << false;
        // The length is given because the bytes hold zeros; without it the array would end after
        // 0x90, at five bytes instead of eight.
        QTest::newRow("BLF") << QByteArray("LOGG\x90\x00\x00\x00", 8) << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void kinds()
    {
        QFETCH(QByteArray, head);
        QFETCH(bool, dbc);
        // Only DBC or not is checked, so the rows with false do not tell the other kinds apart.
        QCOMPARE(NewFromFile::kindOf(head) == NewFromFile::Kind::Dbc, dbc);
    }

    // EEC1, ET1, DM1 and TSC1 become receive rows from their identifier's
    // address; CCVS comes from 254 and Dash123 has an 11-bit identifier.
    void dbcTicks()
    {
        Dbc::File file;
        QString error;
        QVERIFY2(Dbc::readFile(kDbc, &file, &error), qPrintable(error));
        // The picks are positions in file.messages, so the missing 2 means that the third message
        // is left unticked.
        QCOMPARE(NewFromFile::defaultDbcPicks(file), (QVector<int>{0, 1, 3, 4}));

        // Beyond the table's 30 rows nothing more is ticked.
        QByteArray many = "VERSION \"\"\nBU_: E\n";
        // The counter goes into the second-lowest byte of the identifier, so i = 1 gives
        // 0x98FF0100, group 0xFF01. With i up to 39 nothing carries into the next byte, and the
        // source address stays 0.
        for (int i = 0; i < 40; ++i)
            many += "BO_ " + QByteArray::number(0x98FF0000u + (uint32_t(i) << 8)) + " M" + QByteArray::number(i)
                    + ": 8 E\n SG_ S : 0|8@1+ (1,0) [0|255] \"\" E\n";
        Dbc::File big;
        Dbc::ParseError parseError;
        QVERIFY(Dbc::parse(many, &big, &parseError));
        QCOMPARE(big.messages.size(), size_t(40));
        QVector<int> first30;
        for (int i = 0; i < 30; ++i)
            first30 << i;
        // The first 30 in file order, positions 0 to 29, out of 40 that differ only in group and
        // name.
        QCOMPARE(NewFromFile::defaultDbcPicks(big), first30);
    }

    void refused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVector<AddRows::ReceiveRow>>("rows");
        QTest::addColumn<QString>("message");
        // One good row, so that in the rows below only the name can be the reason for refusing.
        const QVector<AddRows::ReceiveRow> one{receiveRow(0xF004)};
        QTest::newRow("taken name") << "Taken" << one
                                    << "Name project not valid because directory already exists";
        QTest::newRow("empty name") << "" << one << "Name project not valid";
        QTest::newRow("leaves the folder") << ".." << one << "Name project not valid";
        QTest::newRow("a path") << "a/b" << one << "Name project not valid";
        QTest::newRow("no rows") << "New" << QVector<AddRows::ReceiveRow>()
                                 << "No group is ticked: tick the groups the project is to receive.";
        QVector<AddRows::ReceiveRow> tooMany;
        // One row more than the table holds. The groups run from 0xFF00 to 0xFF1E without a
        // repeat, so only the count can be at fault.
        for (int i = 0; i < 31; ++i)
            tooMany << receiveRow(0xFF00u + uint32_t(i));
        QTest::newRow("31 rows") << "New" << tooMany << "Nothing was added: the receive table holds 30 rows";
    }
    // Nothing is made: the message says why, no folder stays, the current
    // project is the one before.
    void refused()
    {
        QFETCH(QString, name);
        QFETCH(QVector<AddRows::ReceiveRow>, rows);
        QFETCH(QString, message);
        Place p;
        // A marker value: if make() switched to the new project before failing, it would be gone.
        p.ws.ProjectDir = QStringLiteral("before");
        const NewFromFile::Made made = NewFromFile::make(p.ws, name, rows, nullptr);
        QVERIFY(!made.made);
        // Only the start of the first message is compared, so more text may follow it.
        QVERIFY2(!made.messages.isEmpty() && made.messages.first().startsWith(message),
                 qPrintable(made.messages.join(QLatin1Char('\n'))));
        // The exact list of folders, so one left behind by a half-made project would show.
        QCOMPARE(p.projects(), QStringList{QStringLiteral("Taken")});
        QCOMPARE(p.ws.ProjectDir, QStringLiteral("before"));
        // The project that was there must not have been written into.
        QVERIFY(QDir(p.ws.ProjectsDir + QStringLiteral("/Taken")).isEmpty());
    }

    void made_data()
    {
        QTest::addColumn<QVector<AddRows::ReceiveRow>>("rows");
        QTest::addColumn<bool>("fits");
        QTest::addColumn<QString>("check");
        // 8 and 20 bytes make the 28 in the text.
        QTest::newRow("fits") << QVector<AddRows::ReceiveRow>{receiveRow(0xF004), receiveRow(0xFECA, 20)} << true
                              << "The project fits the gateway: 2 receive rows, 28 input bytes.";
        QTest::newRow("one row") << QVector<AddRows::ReceiveRow>{receiveRow(0xF004)} << true
                                 << "The project fits the gateway: 1 receive row, 8 input bytes.";
        // A row of 300 bytes is not refused: the project is made and still fits, with 244 bytes
        // counted instead of 300.
        QTest::newRow("all the input bytes") << QVector<AddRows::ReceiveRow>{receiveRow(0xFECA, 300)} << true
                                             << "The project fits the gateway: 1 receive row, 244 input bytes.";
    }
    void made()
    {
        QFETCH(QVector<AddRows::ReceiveRow>, rows);
        QFETCH(bool, fits);
        QFETCH(QString, check);
        Place p;
        const NewFromFile::Made made = NewFromFile::make(p.ws, QStringLiteral("Plant 2"), rows, nullptr);
        QVERIFY2(made.made, qPrintable(made.messages.join(QLatin1Char('\n'))));
        QVERIFY(made.messages.isEmpty());
        QCOMPARE(made.fits, fits);
        QVERIFY2(made.check.startsWith(check), qPrintable(made.check));
        QCOMPARE(p.ws.ProjectName, QStringLiteral("Plant 2"));
        // Both sides are brought to forward slashes, since the workspace may hold native
        // separators.
        const QString dir = QDir::fromNativeSeparators(p.ws.ProjectsDir) + QStringLiteral("/Plant 2");
        QCOMPARE(QDir::fromNativeSeparators(p.ws.ProjectDir), dir);
        // What "New project" makes, and the receive document only.
        QStringList entries = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        // Sorted by character code, capitals before small letters, so Receive_Frame.xml comes
        // before bin.
        entries.sort();
        QCOMPARE(entries, (QStringList{QStringLiteral("Receive_Frame.xml"), QStringLiteral("bin")}));
        // Read back from disk through the project's own loaders, so the document must be one that
        // they accept, with as many rows as were given and the first mnemonic in place.
        XmlElement root;
        QString error;
        QVERIFY2(ProjectDoc::load(dir + QStringLiteral("/Receive_Frame.xml"), root, &error), qPrintable(error));
        EditorTable table;
        QVERIFY(ReceiveFrames::load(root, &table, &error));
        QCOMPARE(EditorTables::listLength(table, ReceiveFrames::DataPage), rows.size());
        QCOMPARE(table[0][ReceiveFrames::Mnemonic], rows[0].mnemonic);
    }

    void dbcCopyKept()
    {
        Place p;
        Dbc::File file;
        QByteArray bytes;
        QString error;
        // The fourth argument also hands back the file's bytes as read, which are what the copy is
        // compared with at the end.
        QVERIFY(Dbc::readFile(kDbc, &file, &error, &bytes));
        QVector<AddRows::ReceiveRow> rows;
        // One message, the first, is enough here: the test is about the copy and not about the
        // rows.
        QVERIFY(DbcImport::receiveRows(file, {{0, QStringLiteral("0")}}, &rows, &error));
        const DbcCopies::Pending copy{QStringLiteral("import.dbc"), bytes, file, false};
        // The other tests pass nullptr here and get no dbc folder; with a pending copy the file
        // must appear under dbc, byte for byte.
        const NewFromFile::Made made = NewFromFile::make(p.ws, QStringLiteral("With DBC"), rows, &copy);
        QVERIFY2(made.made, qPrintable(made.messages.join(QLatin1Char('\n'))));
        QCOMPARE(readAll(p.ws.ProjectsDir + QStringLiteral("/With DBC/dbc/import.dbc")), bytes);
    }
};

QTEST_APPLESS_MAIN(TestNewFromFile)
#include "tst_newfromfile.moc"
