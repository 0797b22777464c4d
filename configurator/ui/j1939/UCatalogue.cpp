/*
 * A dialog that lists the catalogue entries matching a search and hands the ticked ones to onAdd.
 * The ticks live in chosenSet as pointers into J1939::catalogue(), not in the list items, so
 * E_SearchChange can throw the items away at each change of the search and set the boxes again
 * from the set. Clicks, double clicks and Space only change an item's check state; the itemChanged
 * handler carries that into the set. The catalogue must therefore stay in place while the dialog
 * lives.
 */
#include "UCatalogue.h"
#include "AddCancelRow.h"
#include "J1939Id.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QAction>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

enum ListColumn { ColPgn, ColDecimal, ColPage, ColAcronym, ColName, ColLength, ColPriority, ColRate, ColCount };

// The entry an item stands for: its place in the catalogue.
constexpr int kEntryRole = Qt::UserRole + 1;

// E_SearchChange stores the index in the PGN column. An index outside the catalogue gives null.
const J1939::PgnInfo *entryOf(const QTreeWidgetItem *item)
{
    const int i = item->data(ColPgn, kEntryRole).toInt();
    const auto &all = J1939::catalogue();
    return i >= 0 && i < all.size() ? &all[i] : nullptr;
}

} // namespace

TFCatalogue::TFCatalogue(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FCatalogue"));
    setWindowTitle(QStringLiteral("PGN Catalogue"));

    auto *searchLabel = new QLabel(QStringLiteral("&Search (PGN, acronym or name):"), this);
    searchLabel->setObjectName(QStringLiteral("L_Search"));
    E_Search = new QLineEdit(this);
    E_Search->setObjectName(QStringLiteral("E_Search"));
    E_Search->setAccessibleName(QStringLiteral("Search (PGN, acronym or name)"));
    E_Search->setPlaceholderText(QStringLiteral("0xF004, 61444, EEC1 or engine speed"));
    E_Search->setClearButtonEnabled(true);
    // Qt creates this action in setClearButtonEnabled, so the loop has to come after it. The
    // action is known only by Qt's internal object name; if that is not found, the texts are
    // simply not set.
    for (QAction *a : E_Search->actions())
        if (a->objectName() == QLatin1String("_q_qlineeditclearaction")) {
            a->setText(QStringLiteral("Clear the search"));
            a->setToolTip(a->text());
        }
    for (QToolButton *b : E_Search->findChildren<QToolButton *>())
        b->setAccessibleName(QStringLiteral("Clear the search"));
    searchLabel->setBuddy(E_Search);

    auto *listLabel = new QLabel(QStringLiteral("&Parameter groups:"), this);
    listLabel->setObjectName(QStringLiteral("L_List"));
    LV_Pgn = new QTreeWidget(this);
    LV_Pgn->setObjectName(QStringLiteral("LV_Pgn"));
    LV_Pgn->setAccessibleName(QStringLiteral("Parameter groups"));
    listLabel->setBuddy(LV_Pgn);
    LV_Pgn->setColumnCount(ColCount);
    LV_Pgn->setHeaderLabels({QStringLiteral("PGN"), QStringLiteral("Decimal"), QStringLiteral("Data Page"),
                             QStringLiteral("Acronym"), QStringLiteral("Name"), QStringLiteral("Length"),
                             QStringLiteral("Priority"), QStringLiteral("Repetition")});
    LV_Pgn->setRootIsDecorated(false);
    LV_Pgn->setUniformRowHeights(true);
    LV_Pgn->setAllColumnsShowFocus(true);
    // What is chosen is ticked: a tick outlives a search, a selection would not.
    LV_Pgn->setSelectionMode(QAbstractItemView::SingleSelection);
    LV_Pgn->setSelectionBehavior(QAbstractItemView::SelectRows);

    const AddCancelRow foot = makeAddCancelRow(this);
    L_Count = foot.count;
    BtnAdd = foot.add;
    BtnAdd->setDefault(true);
    BtnCancel = foot.cancel;
    QHBoxLayout *buttons = foot.layout;
    auto *v = new QVBoxLayout(this);
    v->addWidget(searchLabel);
    v->addWidget(E_Search);
    v->addWidget(listLabel);
    v->addWidget(LV_Pgn, 1);
    v->addLayout(buttons);

    // The list is filled before the columns are measured, so their widths fit real entries and not
    // just the headings.
    E_SearchChange();
    for (int c = 0; c < ColCount; ++c)
        LV_Pgn->resizeColumnToContents(c);
    int width = 2 * LV_Pgn->frameWidth() + 24;
    for (int c = 0; c < ColCount; ++c)
        width += LV_Pgn->columnWidth(c);
    const QMargins m = v->contentsMargins();
    resize(qMin(width + m.left() + m.right(), 1100), 520);

    E_Search->installEventFilter(this);
    LV_Pgn->installEventFilter(this);
    LV_Pgn->viewport()->installEventFilter(this);
    connect(E_Search, &QLineEdit::textChanged, this, &TFCatalogue::E_SearchChange);
    connect(LV_Pgn, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int column) {
        // Only the PGN column carries a check box, and changes made during a rebuild are not the
        // user's.
        if (rebuilding || column != ColPgn)
            return;
        if (item->checkState(ColPgn) == Qt::Checked)
            chosenSet.insert(entryOf(item));
        else
            chosenSet.remove(entryOf(item));
        // A click on the box itself has ticked it already.
        toggledByBox = item;
        updateCount();
    });
    // A click anywhere on an entry ticks or unticks it (Space does from the
    // keyboard). Enter reaches "Add" as the default button; a double click
    // adds the entry with the others ticked.
    connect(LV_Pgn, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        // A click on the box runs press (toggledByBox cleared), box toggled (itemChanged sets it),
        // then this handler, which must not toggle again. A click beside the box finds null here
        // and toggles.
        if (toggledByBox != item)
            item->setCheckState(ColPgn, item->checkState(ColPgn) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    connect(LV_Pgn, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        // Set, not toggled: the first click of the pair has already flipped the entry, so one that
        // was ticked before would otherwise be left out. itemChanged has updated chosenSet by the
        // time BtnAddClick reads it.
        item->setCheckState(ColPgn, Qt::Checked);
        BtnAddClick();
    });
    connect(BtnAdd, &QPushButton::clicked, this, &TFCatalogue::BtnAddClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFCatalogue::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; the ticks must survive those.
    if (!e->spontaneous())
        FormShow();
}

void TFCatalogue::FormShow()
{
    // Cleared before the list is rebuilt, or the old ticks would be set again from it.
    chosenSet.clear();
    E_Search->clear();
    // Clearing a search that is already empty emits no textChanged, so the rebuild is called
    // directly to take the old ticks off the boxes.
    E_SearchChange();
    E_Search->setFocus();
}

void TFCatalogue::E_SearchChange()
{
    const QVector<J1939::PgnInfo> &all = J1939::catalogue();
    const QVector<const J1939::PgnInfo *> found = J1939::searchCatalogue(E_Search->text());
    rebuilding = true;
    LV_Pgn->clear();
    QList<QTreeWidgetItem *> items;
    for (const J1939::PgnInfo *info : found) {
        auto *item = new QTreeWidgetItem;
        item->setText(ColPgn, J1939::pgnText(info->pgn));
        // The search results point into the catalogue's own array, so the difference of the
        // pointers is the entry's index.
        item->setData(ColPgn, kEntryRole, int(info - all.constData()));
        // The data page goes in as bit 16: PGN 0xF004 (61444) on page 1 shows as 65536 + 61444 =
        // 126980.
        item->setText(ColDecimal, QString::number(info->pgn | (uint32_t(info->dataPage) << 16)));
        item->setText(ColPage, QString::number(info->dataPage));
        item->setText(ColAcronym, info->acronym);
        item->setText(ColName, info->name);
        item->setText(ColLength, J1939::lengthText(*info));
        item->setText(ColPriority, QString::number(info->priority));
        item->setText(ColRate, info->rate);
        for (int c : {ColDecimal, ColPage, ColPriority})
            item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(ColPgn, chosenSet.contains(info) ? Qt::Checked : Qt::Unchecked);
        items << item;
    }
    LV_Pgn->addTopLevelItems(items);
    // NoUpdate makes the first entry current without selecting it; eventFilter selects it once an
    // arrow key leads into the list.
    if (!items.isEmpty())
        LV_Pgn->setCurrentItem(items.first(), 0, QItemSelectionModel::NoUpdate);
    rebuilding = false;
    updateCount();
}

QVector<const J1939::PgnInfo *> TFCatalogue::chosen() const
{
    QVector<const J1939::PgnInfo *> out;
    // Walking the catalogue instead of the set gives catalogue order, and takes in ticked entries
    // that the current search hides.
    for (const J1939::PgnInfo &info : J1939::catalogue())
        if (chosenSet.contains(&info))
            out << &info;
    return out;
}

void TFCatalogue::BtnAddClick()
{
    const QVector<const J1939::PgnInfo *> entries = chosen();
    if (entries.isEmpty())
        return;
    // When onAdd returns false the dialog stays open with its ticks; without an onAdd it just
    // accepts.
    if (!onAdd || onAdd(entries))
        accept();
}

void TFCatalogue::updateCount()
{
    // The chosen number covers hidden entries too: a search that lists 2 can still show 5 chosen.
    L_Count->setText(QStringLiteral("%1 of %2 parameter groups listed, %3 chosen")
                         .arg(LV_Pgn->topLevelItemCount())
                         .arg(J1939::catalogue().size())
                         .arg(chosenSet.size()));
    BtnAdd->setEnabled(!chosenSet.isEmpty());
}

bool TFCatalogue::eventFilter(QObject *watched, QEvent *event)
{
    // From the search, the arrow keys go on into the list.
    if (watched == E_Search && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Down || key == Qt::Key_Up) && LV_Pgn->topLevelItemCount() > 0) {
            LV_Pgn->setFocus();
            // The first arrow press only selects the current entry and does not move past it; the
            // key is used up here.
            if (LV_Pgn->selectedItems().isEmpty())
                LV_Pgn->setCurrentItem(LV_Pgn->currentItem() ? LV_Pgn->currentItem() : LV_Pgn->topLevelItem(0));
            return true;
        }
    }
    // Every click starts afresh: what the box ticked is known by the release.
    if (watched == LV_Pgn->viewport()
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick))
        toggledByBox = nullptr;
    // Space ticks or unticks the current entry, whichever column is current.
    if (watched == LV_Pgn && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space
        && static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier) {
        if (QTreeWidgetItem *item = LV_Pgn->currentItem())
            item->setCheckState(ColPgn, item->checkState(ColPgn) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        // Used up even without a current entry. Passed on, the key could make the view toggle the
        // box a second time and undo the tick.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
