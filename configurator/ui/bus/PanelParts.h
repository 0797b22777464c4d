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

// Widens a table's columns, the last (stretching) one aside, to what their
// shown rows and titles need, each to at most half the view: a column is
// never narrowed, so one the user widened stays.
void growColumns(QTableView *t);

// A read-only view, one line a row; the arrows move inside, Tab leaves it.
QTableView *makeTableView(QWidget *parent, const char *name);
