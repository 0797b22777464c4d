/*
 * Sets up the editing window for send frames: makeGrid lays out the table, GridEditor hosts it,
 * and SendFrames does the loading, checking and building behind the overridden methods. The
 * catalogue and DBC helpers are built on the same Grid, and the window hands out their buttons,
 * label and dialogs as its own members. Catalogue choices come back through appendEntries, which
 * turns them into send rows.
 */
#include "USetPdo.h"
#include "AddRows.h"
#include "CatalogueAction.h"
#include "CatalogueRows.h"
#include "UCatalogue.h"
#include "UDbcImport.h"
#include "SendFrames.h"

namespace {

FrameGrid *makeGrid()
{
    QList<FrameGrid::Column> cols;
    // The loop index doubles as the SendFrames column number, so grid columns must stay in that
    // order for cell lookups by column constant to hold.
    for (int c = 0; c < SendFrames::ColumnCount; ++c) {
        FrameGrid::Column col;
        col.title = SendFrames::columnTitles()[c];
        if (c == SendFrames::TT) {
            col.kind = FrameGrid::Kind::Choice;
            col.choices = SendFrames::transmissionTypes();
            col.minWidth = 130;
        } else if (c == SendFrames::Mnemonic) {
            col.minWidth = 160;
        }
        cols << col;
    }
    QStringList numbers;
    for (int r = 1; r <= SendFrames::RowCount; ++r)
        numbers << QString::number(r);
    // The bytes C2 B0 are the degree sign in UTF-8, so the heading reads the same whatever
    // encoding the source is compiled with.
    return new FrameGrid(QString::fromUtf8("N\xC2\xB0"), cols, numbers);
}

// The rows of the entries chosen in the catalogue.
bool appendEntries(EditorTable *table, const QVector<const J1939::PgnInfo *> &entries, QString *message)
{
    return AddRows::appendSendRows(table, CatalogueRows::sendRows(entries), message);
}

} // namespace

TFSetPdo::TFSetPdo(Workspace &w, QWidget *parent)
    : GridEditor(w, QStringLiteral("FSetPdo"), QStringLiteral("Send Frames"), makeGrid(), parent)
{
    using namespace SendFrames;
    catalogueAction = new CatalogueAction(this, Grid, Priority, DataPage, PGN, SA, appendEntries);
    BtnCatalogue = catalogueAction->button;
    L_PgnInfo = catalogueAction->label;
    FCatalogue = catalogueAction->dialog;
    addButton(BtnCatalogue);
    dbcImportAction = new DbcImportAction(this, Grid, DbcImport::Table::Send, ws);
    BtnDbcImport = dbcImportAction->button;
    FDbcImport = dbcImportAction->dialog;
    addButton(BtnDbcImport);
    addBelowGrid(L_PgnInfo);
}

void TFSetPdo::BtnCatalogueClick()
{
    catalogueAction->open();
}

bool TFSetPdo::readTable(const XmlElement &root, EditorTable *table, QString *error) const
{
    return SendFrames::load(root, table, error);
}

bool TFSetPdo::checkTable(const EditorTable &table, QString *message) const
{
    return SendFrames::CheckGrid(table, message);
}

XmlElement TFSetPdo::buildDocument(const EditorTable &table) const
{
    return SendFrames::build(table);
}
