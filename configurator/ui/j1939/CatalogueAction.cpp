#include "CatalogueAction.h"
#include "FrameGrid.h"
#include "J1939Id.h"
#include "Messages.h"
#include "UCatalogue.h"

#include <QAbstractItemDelegate>
#include <QLineEdit>
#include <QPushButton>

PgnLabel::PgnLabel(FrameGrid *g, int dpColumn, int pColumn, QWidget *parent)
    : QLabel(parent), grid(g), dataPageColumn(dpColumn), pgnColumn(pColumn)
{
    setObjectName(QStringLiteral("L_PgnInfo"));
    setAccessibleDescription(QStringLiteral("Catalogue entry of the current row's PGN"));
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    // One line's height even while it is empty, so the window does not jump.
    setMinimumHeight(fontMetrics().height() + 4);
    connect(grid, &QTableWidget::currentCellChanged, this, &PgnLabel::refresh);
    connect(grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (item->row() == grid->currentRow())
            refresh();
    });
    connect(grid, &FrameGrid::cellEditorOpened, this, &PgnLabel::follow);
    // Escape leaves the cell as it was: back to what it holds. The view has
    // taken the editor away by the time this runs.
    connect(grid->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, &PgnLabel::refresh);
}

void PgnLabel::follow(QWidget *w, int row, int column)
{
    if (column != dataPageColumn && column != pgnColumn)
        return;
    auto *edit = qobject_cast<QLineEdit *>(w);
    if (!edit)
        return;
    editor = edit;
    editorRow = row;
    editorColumn = column;
    connect(edit, &QLineEdit::textChanged, this, &PgnLabel::refresh);
}

QString PgnLabel::cellText(int row, int column) const
{
    // The text being typed counts before it reaches the cell.
    if (editor && editorRow == row && editorColumn == column
        && grid->indexWidget(grid->model()->index(row, column + 1)) == editor)
        return editor->text();
    return grid->cell(row, column);
}

void PgnLabel::refresh()
{
    const int row = grid->currentRow();
    const QString text =
        row < 0 ? QString() : J1939::describeCells(cellText(row, dataPageColumn), cellText(row, pgnColumn));
    if (text != this->text())
        setText(text);
}

CatalogueAction::CatalogueAction(QWidget *w, FrameGrid *g, int key, int dpColumn, int pColumn, int focus,
                                 Append a)
    : QObject(w), window(w), grid(g), keyColumn(key), focusColumn(focus), append(std::move(a))
{
    button = new QPushButton(QStringLiteral("Add from &Catalogue..."), w);
    button->setObjectName(QStringLiteral("BtnCatalogue"));
    button->setAutoDefault(false);
    label = new PgnLabel(grid, dpColumn, pColumn, w);
    dialog = new TFCatalogue(w);
    dialog->onAdd = [this](const QVector<const J1939::PgnInfo *> &entries) { return add(entries); };
    connect(button, &QPushButton::clicked, this, &CatalogueAction::open);
}

void CatalogueAction::open()
{
    grid->commitEditing();
    // Window-modal over the table, so the table's own loop goes on.
    dialog->open();
}

bool CatalogueAction::add(const QVector<const J1939::PgnInfo *> &entries)
{
    grid->commitEditing();
    EditorTable table = grid->cells();
    const int first = EditorTables::listLength(table, keyColumn);
    QString message;
    if (!append(&table, entries, &message)) {
        Messages::information(dialog, message);
        return false;
    }
    grid->setCells(table);
    // The first new row, at the cell the user still has to fill.
    grid->setCurrentCell(first, focusColumn + 1);
    label->refresh();
    // Rows left out as already there.
    if (!message.isEmpty())
        Messages::information(window, message);
    return true;
}
