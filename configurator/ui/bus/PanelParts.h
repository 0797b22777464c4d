#pragma once
#include <QString>
#include <QStringList>

class QTableView;
class QTableWidget;
class QWidget;

// Small makers the bus windows' panels share.
template <class W>
W *named(W *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// A table of whole rows, one selected at a time; Tab leaves it.
QTableWidget *makeTable(QWidget *parent, const char *name, const QStringList &titles, const QString &accessible);

// A read-only view, one line a row; the arrows move inside, Tab leaves it.
QTableView *makeTableView(QWidget *parent, const char *name);
