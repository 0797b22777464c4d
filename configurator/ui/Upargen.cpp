#include "Upargen.h"

TFpargen::TFpargen(Workspace &w, QWidget *parent) : QDialog(parent), ws(w)
{
    setObjectName(QStringLiteral("Fpargen"));
    setWindowTitle(QStringLiteral("SET COMMUNICATION"));
}
