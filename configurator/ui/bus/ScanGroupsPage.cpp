/*
 * Builds the page that lists the groups found: a row with the bus box and the filter edit above
 * the table, and an initially hidden label below it. The constructor creates and lays out the
 * widgets but connects none of their signals, so filtering and bus choice depend on code that uses
 * the public pointers. The table shows the model handed in, and its tick column gets a delegate
 * that turns a left click into a setData call on that model.
 */
#include "ScanGroupsPage.h"
#include "Controls.h"
#include "ScanTableModel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// A click anywhere in the tick cell ticks it, not only on its small box;
// Space goes on as the view has it.
class WholeCellTick : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // True tells the view that the event is used up; false leaves it unhandled.
    bool editorEvent(QEvent *e, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        const bool mouse = e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease
                           || e->type() == QEvent::MouseButtonDblClick;
        // Key events, and cells that cannot be ticked, keep the standard handling.
        if (!mouse || !(index.flags() & Qt::ItemIsUserCheckable) || !(index.flags() & Qt::ItemIsEnabled))
            return QStyledItemDelegate::editorEvent(e, model, option, index);
        if (static_cast<QMouseEvent *>(e)->button() != Qt::LeftButton)
            return false;
        // The tick flips on release only. A double click arrives as press, release, double click,
        // release, so it flips twice and ends where it began.
        if (e->type() == QEvent::MouseButtonRelease) {
            const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        }
        // Press and double click are used up too, so the base class does not act on them as well.
        return true;
    }
};

} // namespace

ScanGroupsPage::ScanGroupsPage(QWidget *parent, QAbstractItemModel *shown) : QWidget(parent)
{
    setObjectName(QStringLiteral("PageGroups"));
    E_Filter = new QLineEdit(this);
    E_Filter->setObjectName(QStringLiteral("E_Filter"));
    E_Filter->setPlaceholderText(QStringLiteral("PGN, address, acronym or name"));
    auto *filterLabel = makeLabel(this, "L_Filter", QStringLiteral("&Filter"), E_Filter);
    CB_Channel = new QComboBox(this);
    CB_Channel->setObjectName(QStringLiteral("CB_Channel"));
    CB_Channel->setEnabled(false);
    auto *channelLabel = makeLabel(this, "L_Channel", QStringLiteral("B&us"), CB_Channel);
    TV_Scan = new QTableView(this);
    TV_Scan->setObjectName(QStringLiteral("TV_Scan"));
    TV_Scan->setModel(shown);
    // The view does not take ownership of a column delegate, so the view is made its parent.
    TV_Scan->setItemDelegateForColumn(ScanTableModel::ColAdd, new WholeCellTick(TV_Scan));
    TV_Scan->setSortingEnabled(true);
    // ScanTableModel's sort value for this column also holds PGN and source address, so rows start
    // in the order of the whole key.
    TV_Scan->sortByColumn(ScanTableModel::ColDataPage, Qt::AscendingOrder);
    TV_Scan->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Ticks still work without edit triggers, as the view offers events to the delegate's
    // editorEvent first.
    TV_Scan->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TV_Scan->verticalHeader()->hide();
    TV_Scan->horizontalHeader()->setStretchLastSection(true);
    TV_Scan->setAlternatingRowColors(true);
    // One line per group; a long name is read in full by widening its column.
    TV_Scan->setWordWrap(false);
    // Tab goes on to the next control; the arrow keys move inside the table.
    TV_Scan->setTabKeyNavigation(false);
    TV_Scan->verticalHeader()->setDefaultSectionSize(TV_Scan->fontMetrics().height() + 8);
    auto *tableLabel = makeLabel(this, "L_Table", QStringLiteral("Parameter &groups on the bus"), TV_Scan);
    L_Other = new QLabel(this);
    L_Other->setObjectName(QStringLiteral("L_Other"));
    L_Other->setVisible(false);

    auto *filterRow = new QHBoxLayout;
    filterRow->addWidget(tableLabel);
    filterRow->addStretch();
    filterRow->addWidget(channelLabel);
    filterRow->addWidget(CB_Channel);
    filterRow->addWidget(filterLabel);
    filterRow->addWidget(E_Filter);
    auto *v = new QVBoxLayout(this);
    v->addLayout(filterRow);
    // The stretch of 1 gives the table the spare height.
    v->addWidget(TV_Scan, 1);
    v->addWidget(L_Other);
}
