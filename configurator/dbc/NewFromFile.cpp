/*
 * Creates a project from chosen receive rows, and supplies the steps before it: telling the kind
 * of input from its first bytes and picking the DBC messages to tick at the start. The table is
 * built and checked in memory before a folder exists, so bad rows leave nothing on disk. A failure
 * after that removes the folder and restores the workspace. The size check comes last and only
 * reports: a project that does not fit is still made.
 */
#include "NewFromFile.h"
#include "FittingRows.h"
#include "ProjectDoc.h"
#include "ProjectOps.h"
#include "ProjectSize.h"
#include "ReceiveFrames.h"

#include <QDir>
#include <QFile>

namespace NewFromFile {

// Capture is the fallback for whatever does not look like a DBC file, not a format recognised
// here.
Kind kindOf(const QByteArray &head)
{
    return DbcImport::looksLikeDbc(head) ? Kind::Dbc : Kind::Capture;
}

// Reads at most kHeadBytes; a shorter file gives fewer bytes. *head is left as it was if the file
// cannot be opened.
bool readHead(const QString &path, QByteArray *head, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot open \"%1\": %2").arg(QDir::toNativeSeparators(path), f.errorString());
        return false;
    }
    *head = f.read(kHeadBytes);
    return true;
}

// Returns positions in file.messages. Each message is first tested alone, then the survivors are
// tested together for what fits.
QVector<int> defaultDbcPicks(const Dbc::File &file)
{
    QVector<int> candidates;
    QVector<AddRows::ReceiveRow> asRows;
    const DbcImport::Table table = DbcImport::Table::Receive;
    for (int i = 0; i < int(file.messages.size()); ++i) {
        const Dbc::Message &m = file.messages[i];
        if (!DbcImport::notJ1939Reason(m).isEmpty() || !DbcImport::lengthProblem(table, m).isEmpty())
            continue;
        const QString sa = DbcImport::initialSourceAddress(m);
        if (!DbcImport::addressProblem(table, sa, m.length).isEmpty())
            continue;
        QVector<AddRows::ReceiveRow> one;
        QString message;
        // Only a message that yields exactly one row is taken, which keeps candidates and asRows
        // in step.
        if (!DbcImport::receiveRows(file, {{i, sa}}, &one, &message) || one.size() != 1)
            continue;
        candidates << i;
        asRows << one.first();
    }
    // The fitting rows are positions in asRows and are mapped back: with candidates 0, 2, 5, rows
    // 0 and 2 give messages 0 and 5.
    QVector<int> picks;
    for (int k : AddRows::fittingReceiveRows(asRows))
        picks << candidates[k];
    return picks;
}

// dbc may be null, in which case no DBC copy is kept. On success ws stays as createProject left
// it.
Made make(Workspace &ws, const QString &name, const QVector<AddRows::ReceiveRow> &rows,
          const DbcCopies::Pending *dbc)
{
    Made r;
    EditorTable table = ReceiveFrames::emptyTable();
    QString message;
    if (rows.isEmpty()) {
        r.messages << QStringLiteral("No group is ticked: tick the groups the project is to receive.");
        return r;
    }
    if (!AddRows::appendReceiveRows(&table, rows, &message)) {
        r.messages << message;
        return r;
    }
    // Saved at once, since the calls below reuse message for their errors.
    r.note = message;
    if (!ReceiveFrames::CheckGrid(table, &message)) {
        r.messages << message;
        return r;
    }

    // Taken before createProject gets ws, so that undo can put it back.
    const Workspace before = ws;
    const ProjectOps::NewProjectResult created = ProjectOps::createProject(ws, ws.ProjectsDir, name);
    r.messages = created.messages;
    if (!created.mayClose) {
        if (r.messages.isEmpty())
            r.messages << QStringLiteral("The project folder \"%1\" cannot be created.")
                              .arg(QDir::toNativeSeparators(ws.ProjectsDir + Workspace::sep() + name));
        return r;
    }
    // The folder must go first: once ws is restored, ProjectDir is no longer that of the new
    // project. For use only after the project was created.
    const auto undo = [&](const QString &why) {
        QDir(ws.ProjectDir).removeRecursively();
        ws = before;
        r.messages << why;
        return r;
    };
    DbcCopies copies;
    if (dbc) {
        copies.add(*dbc);
        if (!copies.keep(ws.ProjectDir, DbcImport::Table::Receive, table, &message))
            return undo(message);
    }
    if (!ProjectDoc::save(ws.ReceiveFramePath, ReceiveFrames::build(table), &message))
        return undo(message);

    r.made = true;
    r.rows = EditorTables::listLength(table, ReceiveFrames::DataPage);
    r.inputBytes = AddRows::receiveBytesUsed(table);
    // r.check first holds the plain result of the size check; checkText then makes the full
    // sentence from it, so rows, inputBytes and fits must be set before.
    r.fits = CheckProjectSize(ws, &r.check);
    r.check = checkText(r);
    return r;
}

// Expects the bare reason in made.check when the project does not fit; a finished text passed in
// again would get the opening words twice.
QString checkText(const Made &made)
{
    if (!made.made)
        return QString();
    if (made.fits)
        return QStringLiteral("The project fits the gateway: %1 receive %2, %3 input bytes.")
            .arg(made.rows)
            .arg(QLatin1String(made.rows == 1 ? "row" : "rows"))
            .arg(made.inputBytes);
    return QStringLiteral("The project does not fit the gateway: ") + made.check;
}

} // namespace NewFromFile
