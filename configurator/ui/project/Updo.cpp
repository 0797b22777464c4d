#include "Updo.h"
#include "TimerDefs.h"

namespace {

FrameGrid *makeGrid()
{
    FrameGrid::Column interval;
    interval.title = QStringLiteral("Interval (ms)");
    interval.minWidth = 140;
    QStringList timers;
    for (int r = 1; r <= TimerDefs::RowCount; ++r)
        timers << QStringLiteral("Timer T%1").arg(r);
    return new FrameGrid(QStringLiteral("Timer"), {interval}, timers);
}

} // namespace

TFpdo::TFpdo(Workspace &w, QWidget *parent)
    : GridEditor(w, QStringLiteral("Fpdo"), QStringLiteral("Send Timer"), makeGrid(), parent)
{
}

bool TFpdo::readTable(const XmlElement &root, EditorTable *table, QString *) const
{
    TimerDefs::load(root, table);
    return true;
}

bool TFpdo::checkTable(const EditorTable &table, QString *message) const
{
    return TimerDefs::CheckGrid(table, message);
}

XmlElement TFpdo::buildDocument(const EditorTable &table) const
{
    return TimerDefs::build(table);
}
