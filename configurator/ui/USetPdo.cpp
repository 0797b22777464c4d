#include "USetPdo.h"
#include "SendFrames.h"

namespace {

FrameGrid *makeGrid()
{
    QList<FrameGrid::Column> cols;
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
    return new FrameGrid(QString::fromUtf8("N\xC2\xB0"), cols, numbers);
}

} // namespace

TFSetPdo::TFSetPdo(Workspace &w, QWidget *parent)
    : GridEditor(w, QStringLiteral("FSetPdo"), QStringLiteral("Send Frames"), makeGrid(), parent)
{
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
