#include "USetVar.h"
#include "ReceiveFrames.h"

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

} // namespace

TFSetVar::TFSetVar(Workspace &w, QWidget *parent)
    : GridEditor(w, QStringLiteral("FSetVar"), QStringLiteral("Receive Frames"), makeGrid(), parent)
{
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
