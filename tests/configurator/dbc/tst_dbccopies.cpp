// The DBC files a table editing imported: kept in the project's dbc folder
// on the save, and the folder as it was after a take-back.
#include "DbcCopies.h"
#include "ReceiveFrames.h"
#include "SignalMap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Follows an imported DBC file through DbcCopies: add() queues it with the user's answer, keep()
// puts it in the project's dbc folder if a row of the saved table uses it, and takeBack() undoes
// that. The tests compare file contents and folder listings before and after, since a right return
// value alone would not show a file written in the wrong place. The other two tests cover files
// that no saved row needs, an editing that was ended, and a dbc folder that is a link.
const QByteArray kImported = "VERSION \"\"\n\nBU_: ECU\n\nBO_ 2364540158 EEC1: 8 ECU\n"
                             " SG_ EngSpeed : 24|16@1+ (0.125,0) [0|8031.875] \"rpm\" ECU\n";

// Builds the import as the table editor would hand it over, with both the raw bytes and the parsed
// file. A parse error is only logged here, and the test then goes on with what was parsed.
DbcCopies::Pending pending(bool replace)
{
    DbcCopies::Pending p;
    p.fileName = QStringLiteral("engine.dbc");
    p.bytes = kImported;
    Dbc::ParseError e;
    if (!Dbc::parse(kImported, &p.file, &e))
        qWarning("%s", qPrintable(e.text()));
    p.replace = replace;
    return p;
}

// A receive table whose first row takes PGN 0xF004 (the imported message),
// or a row of another PGN.
EditorTable cellsWithPgn(int pgn)
{
    EditorTable cells = EditorTables::empty(ReceiveFrames::RowCount, ReceiveFrames::ColumnCount);
    cells[0][ReceiveFrames::DataPage] = QStringLiteral("0");
    // The id 2364540158 without its top bit, which marks an extended frame, is 0x0CF004FE; its
    // middle 16 bits are the PGN 0xF004, written here in decimal as 61444.
    cells[0][ReceiveFrames::PGN] = QString::number(pgn);
    // The id in the file ends in FE, not 0, yet the tests expect this row to keep the file.
    cells[0][ReceiveFrames::SA] = QStringLiteral("0");
    return cells;
}

// The text for a file that cannot be opened keeps a missing file apart from an empty one.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class TestDbcCopies : public QObject
{
    Q_OBJECT

private slots:
    // What the dbc folder held before, the user's answer to a clash, and
    // which file the save writes.
    void keptAndTakenBack_data()
    {
        QTest::addColumn<QString>("before"); // "", "other", "same", "link"
        QTest::addColumn<bool>("replace");
        QTest::addColumn<QString>("writtenAs");
        QTest::newRow("new file") << "" << false << "engine.dbc";
        QTest::newRow("other file replaced") << "other" << true << "engine.dbc";
        // Without leave to replace, the new file gets a number in its name and the old one stays.
        QTest::newRow("other file, both kept") << "other" << false << "engine-2.dbc";
        QTest::newRow("same bytes: nothing written") << "same" << false << "";
        QTest::newRow("link replaced by the file") << "link" << true << "engine.dbc";
    }
    void keptAndTakenBack()
    {
        QFETCH(QString, before);
        QFETCH(bool, replace);
        QFETCH(QString, writtenAs);
        QTemporaryDir tmp;
        const QString project = tmp.filePath(QStringLiteral("P"));
        const QString dir = SignalMapping::dbcDir(project);
        QVERIFY(QDir().mkpath(dir));
        const QString target = dir + QStringLiteral("/engine.dbc");
        const QString outside = tmp.filePath(QStringLiteral("outside.dbc"));
        const QByteArray old = "VERSION \"old\"\n";
        if (before == QLatin1String("other"))
            QVERIFY(write(target, old));
        else if (before == QLatin1String("same"))
            QVERIFY(write(target, kImported));
        else if (before == QLatin1String("link")) {
#ifdef Q_OS_WIN
            QSKIP("a link made by Qt on Windows is a shortcut file, not a link of the file system");
#endif
            QVERIFY(write(outside, old));
            QVERIFY(QFile::link(outside, target));
        }
        // System is added so that links with a missing target are listed too; sorting by name
        // makes the two listings comparable.
        const QStringList listed = QDir(dir).entryList(QDir::Files | QDir::System, QDir::Name);

        DbcCopies copies;
        // Both carry the name engine.dbc, so the second must take the place of the first and not
        // queue beside it. With the answers swapped, a kept first answer would show up as the
        // wrong file name.
        copies.add(pending(!replace)); // the later answer counts
        copies.add(pending(replace));
        QCOMPARE(copies.pendingCount(), 1);
        QString message;
        QVERIFY2(copies.keep(project, DbcImport::Table::Receive, cellsWithPgn(0xF004), &message), qPrintable(message));
        if (!writtenAs.isEmpty()) {
            QCOMPARE(contents(dir + QLatin1Char('/') + writtenAs), kImported);
            // Reading the contents follows a link, so only this check shows that the link itself
            // was replaced.
            QVERIFY(!QFileInfo(dir + QLatin1Char('/') + writtenAs).isSymLink());
        }
        if (before == QLatin1String("link"))
            QCOMPARE(contents(outside), old); // never written through

        copies.takeBack();
        QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::System, QDir::Name), listed);
        if (before == QLatin1String("other"))
            QCOMPARE(contents(target), old);
        else if (before == QLatin1String("same"))
            QCOMPARE(contents(target), kImported);
        else if (before == QLatin1String("link")) {
            // The link must come back as a link to the same file, not as a copy of its contents.
            QCOMPARE(QFileInfo(target).symLinkTarget(), QFileInfo(outside).absoluteFilePath());
            QCOMPARE(contents(outside), old);
        }
        // A second take-back has nothing left to undo.
        copies.takeBack();
        QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::System, QDir::Name), listed);
    }

    // Rows deleted again before the save leave their file out; an ended
    // editing keeps nothing waiting.
    void onlyFilesOfSavedRows()
    {
        QTemporaryDir tmp;
        const QString project = tmp.filePath(QStringLiteral("P"));
        QVERIFY(QDir().mkpath(project));
        DbcCopies copies;
        copies.add(pending(false));
        QString message;
        // No message of the file has PGN 0xFEF1, so the file is left out, and that counts as
        // success, not as an error.
        QVERIFY(copies.keep(project, DbcImport::Table::Receive, cellsWithPgn(0xFEF1), &message));
        QVERIFY(!QFileInfo::exists(SignalMapping::dbcDir(project) + QStringLiteral("/engine.dbc")));
        copies.clear();
        QCOMPARE(copies.pendingCount(), 0);
        // This time the row does match the import, so only the clear() before it can explain that
        // no file appears.
        QVERIFY(copies.keep(project, DbcImport::Table::Receive, cellsWithPgn(0xF004), &message));
        QVERIFY(!QFileInfo::exists(SignalMapping::dbcDir(project) + QStringLiteral("/engine.dbc")));
    }

    // A dbc folder that is a link is refused: nothing written, the reason
    // named with the file.
    void refusedFolder()
    {
        QTemporaryDir tmp;
        const QString project = tmp.filePath(QStringLiteral("P"));
        QVERIFY(QDir().mkpath(project));
        QVERIFY(QDir().mkpath(tmp.filePath(QStringLiteral("elsewhere"))));
        QVERIFY(QFile::link(tmp.filePath(QStringLiteral("elsewhere")), SignalMapping::dbcDir(project)));
        DbcCopies copies;
        copies.add(pending(false));
        QString message;
        // The row matches the import on purpose: with another PGN the file would be left out and
        // the folder never put to the test.
        QVERIFY(!copies.keep(project, DbcImport::Table::Receive, cellsWithPgn(0xF004), &message));
        QVERIFY2(message.startsWith(QStringLiteral("The table was not saved: the DBC file engine.dbc cannot be kept")),
                 qPrintable(message));
        // Looks at the far side of the link, where a copy written through it would have landed.
        QVERIFY(QDir(tmp.filePath(QStringLiteral("elsewhere"))).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDbcCopies)
#include "tst_dbccopies.moc"
