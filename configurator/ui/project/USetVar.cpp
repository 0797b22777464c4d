/*
 * Sets up the editing window for receive frames: ReceiveFrames supplies the table layout and the
 * load, check and build steps, while GridEditor hosts the grid. Rows can also arrive from the
 * catalogue, a DBC file or a bus scan, and the engine simulation is given the current rows. Code
 * here that reads the grid first commits the cell being edited, so that text still in an editor is
 * not missed.
 */
#include "USetVar.h"
#include "AddRows.h"
#include "CatalogueAction.h"
#include "CatalogueRows.h"
#include "UBusScan.h"
#include "UCatalogue.h"
#include "UDbcImport.h"
#include "USimulate.h"
#include "ReceiveFrames.h"

#include <QPushButton>

namespace {

FrameGrid *makeGrid()
{
    QList<FrameGrid::Column> cols;
    for (int c = 0; c < ReceiveFrames::ColumnCount; ++c) {
        FrameGrid::Column col;
        col.title = ReceiveFrames::columnTitles()[c];
        col.kind = ReceiveFrames::isCheckColumn(c) ? FrameGrid::Kind::Check : FrameGrid::Kind::Text;
        if (c == ReceiveFrames::Mnemonic)
            col.minWidth = 160;
        cols << col;
    }
    QStringList numbers;
    for (int r = 1; r <= ReceiveFrames::RowCount; ++r)
        numbers << QString::number(r);
    return new FrameGrid(QString::fromUtf8("N\xC2\xB0"), cols, numbers);
}

// The rows of the entries chosen in the catalogue.
bool appendEntries(EditorTable *table, const QVector<const J1939::PgnInfo *> &entries, QString *message)
{
    return AddRows::appendReceiveRows(table, CatalogueRows::receiveRows(entries), message);
}

} // namespace

TFSetVar::TFSetVar(Workspace &w, QWidget *parent)
    : GridEditor(w, QStringLiteral("FSetVar"), QStringLiteral("Receive Frames"), makeGrid(), parent)
{
    using namespace ReceiveFrames;
    catalogueAction = new CatalogueAction(this, Grid, DataPage, DataPage, PGN, SA, appendEntries);
    BtnCatalogue = catalogueAction->button;
    L_PgnInfo = catalogueAction->label;
    FCatalogue = catalogueAction->dialog;
    addButton(BtnCatalogue);
    dbcImportAction = new DbcImportAction(this, Grid, DbcImport::Table::Receive, ws);
    BtnDbcImport = dbcImportAction->button;
    FDbcImport = dbcImportAction->dialog;
    addButton(BtnDbcImport);
    addBelowGrid(L_PgnInfo);

    BtnBusScan = new QPushButton(QStringLiteral("&Scan Bus..."), this);
    BtnBusScan->setObjectName(QStringLiteral("BtnBusScan"));
    BtnBusScan->setAutoDefault(false);
    addButton(BtnBusScan);
    FBusScan = new TFBusScan(w, this);
    // The scan dialog calls this to add its rows. On refusal it returns false before the grid is
    // written, so the table stays as it was and firstRow and count are left unset; the reason is
    // left to appendReceiveRows through message.
    FBusScan->onAdd = [this](const QVector<AddRows::ReceiveRow> &rows, QString *message, int *firstRow, int *count) {
        Grid->commitEditing();
        EditorTable table = Grid->cells();
        // Measured before appending, because the old length is also the zero-based index of the
        // first new row. With 5 rows listed and 3 added, first is 5, the cursor goes to row index
        // 5, firstRow becomes 6 to match the row labels, which start at 1, and count is 8 - 5 = 3.
        const int first = EditorTables::listLength(table, ReceiveFrames::DataPage);
        if (!AddRows::appendReceiveRows(&table, rows, message))
            return false;
        Grid->setCells(table);
        Grid->setCurrentCell(first, ReceiveFrames::DataPage + 1);
        // The rows were set by code, so the PGN label is refreshed explicitly to match the row now
        // current.
        catalogueAction->label->refresh();
        *firstRow = first + 1;
        *count = EditorTables::listLength(table, ReceiveFrames::DataPage) - first;
        return true;
    };
    connect(BtnBusScan, &QPushButton::clicked, this, &TFSetVar::BtnBusScanClick);

    BtnSimulate = new QPushButton(QStringLiteral("Simulate &Engine..."), this);
    BtnSimulate->setObjectName(QStringLiteral("BtnSimulate"));
    BtnSimulate->setAutoDefault(false);
    addButton(BtnSimulate);
    FSimulate = new TFSimulate(w, this);
    connect(BtnSimulate, &QPushButton::clicked, this, &TFSetVar::BtnSimulateClick);
}

void TFSetVar::BtnSimulateClick()
{
    // Without this, a value still being typed would be absent from the cells handed to the
    // simulation.
    Grid->commitEditing();
    // The rows as they stand in the table, saved or not.
    FSimulate->openWithRows(Grid->cells());
}

void TFSetVar::BtnBusScanClick()
{
    Grid->commitEditing();
    // Window-modal over the table, so the table's own loop goes on.
    FBusScan->open();
}

void TFSetVar::BtnCatalogueClick()
{
    catalogueAction->open();
}

bool TFSetVar::readTable(const XmlElement &root, EditorTable *table, QString *error) const
{
    return ReceiveFrames::load(root, table, error);
}

bool TFSetVar::checkTable(const EditorTable &table, QString *message) const
{
    return ReceiveFrames::CheckGrid(table, message);
}

XmlElement TFSetVar::buildDocument(const EditorTable &table) const
{
    return ReceiveFrames::build(table);
}
