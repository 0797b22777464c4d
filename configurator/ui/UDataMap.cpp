#include "UDataMap.h"

TFDataMap::TFDataMap(Workspace &w, QWidget *parent) : QDialog(parent), ws(w)
{
    setObjectName(QStringLiteral("FDataMap"));
    setWindowTitle(QStringLiteral("Data Map"));
}
