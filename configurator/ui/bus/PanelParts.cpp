#include "PanelParts.h"

#include <QHeaderView>
#include <algorithm>
#include <QTableView>
#include <QTableWidget>

QTableWidget *makeTable(QWidget *parent, const char *name, const QStringList &titles, const QString &accessible)
{
    auto *t = named(new QTableWidget(0, int(titles.size()), parent), name);
    t->setHorizontalHeaderLabels(titles);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->verticalHeader()->hide();
    t->horizontalHeader()->setStretchLastSection(true);
    t->setTabKeyNavigation(false);
    t->setAccessibleName(accessible);
    return t;
}

QTableView *makeTableView(QWidget *parent, const char *name)
{
    auto *t = new QTableView(parent);
    t->setObjectName(QLatin1String(name));
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setTabKeyNavigation(false);
    t->setWordWrap(false);
    t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 6);
    return t;
}

void growColumns(QTableView *t)
{
    if (!t->model())
        return;
    const int columns = t->model()->columnCount();
    const int cap = std::max(60, t->viewport()->width() / 2);
    for (int c = 0; c + 1 < columns; ++c) {
        if (t->isColumnHidden(c))
            continue;
        const int wanted = std::min(cap, std::max(static_cast<QAbstractItemView *>(t)->sizeHintForColumn(c), t->horizontalHeader()->sectionSizeHint(c)));
        if (wanted > t->columnWidth(c))
            t->setColumnWidth(c, wanted);
    }
}
