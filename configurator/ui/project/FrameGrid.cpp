#include "FrameGrid.h"
#include "Messages.h"
#include "TextInput.h"
#include "TextRules.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>

// Paints check cells as check boxes and the numbering column like a header,
// edits choice cells with a fixed list, and makes Enter move down.
class FrameGridDelegate : public QStyledItemDelegate
{
public:
    explicit FrameGridDelegate(FrameGrid *g) : QStyledItemDelegate(g), grid(g) {}

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int col = index.column() - 1;
        if (col < 0) {
            QStyleOptionHeader h;
            h.initFrom(grid);
            h.rect = option.rect;
            h.text = index.data().toString();
            h.textAlignment = Qt::AlignCenter;
            h.state |= QStyle::State_Enabled;
            p->save();
            grid->style()->drawControl(QStyle::CE_Header, &h, p, grid);
            p->restore();
            return;
        }
        if (grid->kind(col) == FrameGrid::Kind::Choice) {
            QStyledItemDelegate::paint(p, option, index);
            // The current choice cell shows that it opens a list.
            if (option.state & QStyle::State_HasFocus) {
                const int h = option.rect.height() / 2;
                QStyleOption arrow;
                arrow.initFrom(grid);
                arrow.rect = QRect(option.rect.right() - h - 4, option.rect.top() + h / 2, h, h);
                p->save();
                grid->style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, p, grid);
                p->restore();
            }
            return;
        }
        if (grid->kind(col) != FrameGrid::Kind::Check) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        opt.text.clear();
        const QWidget *w = option.widget;
        QStyle *style = w ? w->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, p, w);
        QStyleOptionButton box;
        box.initFrom(grid);
        const QSize sz(style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w),
                       style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, w));
        box.rect = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, sz, option.rect);
        box.state = QStyle::State_Enabled
            | (index.data().toString() == QLatin1String("Y") ? QStyle::State_On : QStyle::State_Off);
        p->save();
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p, w);
        p->restore();
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int col = index.column() - 1;
        if (col < 0 || grid->kind(col) == FrameGrid::Kind::Check)
            return nullptr;
        if (grid->kind(col) == FrameGrid::Kind::Choice) {
            auto *combo = new QComboBox(parent);
            combo->setObjectName(QStringLiteral("GridChoice"));
            combo->setAccessibleName(grid->cols[col].title);
            combo->addItems(grid->cols[col].choices);
            combo->setEditable(false);
            // A drop-down cell: the list opens with the editor.
            QTimer::singleShot(0, combo, [combo] {
                if (combo->isVisible())
                    combo->showPopup();
            });
            // A choice ends the editing at once.
            connect(combo, QOverload<int>::of(&QComboBox::activated), this, [this, combo](int) {
                auto *self = const_cast<FrameGridDelegate *>(this);
                emit self->commitData(combo);
                emit self->closeEditor(combo, QAbstractItemDelegate::NoHint);
            });
            return combo;
        }
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        TextInput::guard(qobject_cast<QLineEdit *>(editor));
        if (editor)
            emit grid->cellEditorOpened(editor, index.row(), col);
        return editor;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *combo = qobject_cast<QComboBox *>(editor)) {
            combo->setCurrentIndex(combo->findText(index.data().toString()));
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        if (auto *combo = qobject_cast<QComboBox *>(editor)) {
            if (combo->currentIndex() >= 0)
                model->setData(index, combo->currentText());
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

protected:
    bool eventFilter(QObject *obj, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            auto *editor = qobject_cast<QWidget *>(obj);
            if (editor && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
                // Keep Enter from reaching the dialog's buttons.
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                QTimer::singleShot(0, grid, [g = grid] { g->moveDown(); });
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(obj, event);
    }

private:
    FrameGrid *grid;
};

FrameGrid::FrameGrid(const QString &numberTitle, const QList<Column> &columns, const QStringList &rowLabels,
                     QWidget *parent)
    : QTableWidget(int(rowLabels.size()), int(columns.size()) + 1, parent), cols(columns)
{
    QStringList titles{numberTitle};
    for (const Column &c : cols)
        titles << c.title;
    setHorizontalHeaderLabels(titles);
    verticalHeader()->hide();
    setItemDelegate(new FrameGridDelegate(this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
    setTabKeyNavigation(true);
    setWordWrap(false);
    horizontalHeader()->setHighlightSections(true);
    horizontalHeader()->setSectionsMovable(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);

    for (int r = 0; r < rowLabels.size(); ++r) {
        auto *num = new QTableWidgetItem(rowLabels[r]);
        // Not enabled: the cursor and the selection pass it by.
        num->setFlags(Qt::NoItemFlags);
        num->setTextAlignment(Qt::AlignCenter);
        setItem(r, 0, num);
        for (int c = 0; c < cols.size(); ++c) {
            auto *it = new QTableWidgetItem;
            Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            if (cols[c].kind != Kind::Check)
                f |= Qt::ItemIsEditable;
            it->setFlags(f);
            setItem(r, c + 1, it);
        }
    }
    resizeColumnsToContents();
    const int pad = fontMetrics().horizontalAdvance(QLatin1Char('M'));
    for (int c = 0; c <= cols.size(); ++c) {
        int w = columnWidth(c) + pad;
        if (c > 0) {
            w = qMax(w, cols[c - 1].minWidth);
            // Room for a number such as a hexadecimal PGN.
            if (cols[c - 1].kind == Kind::Text)
                w = qMax(w, fontMetrics().horizontalAdvance(QStringLiteral("0x0000FFFF")) + pad);
        }
        setColumnWidth(c, w);
    }
    // Measured before the last column stretches.
    naturalWidth = 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < columnCount(); ++c)
        naturalWidth += columnWidth(c);
    horizontalHeader()->setStretchLastSection(true);

    connect(this, &QTableWidget::clicked, this, [this](const QModelIndex &i) {
        // A click with Shift or Ctrl only extends the selection.
        if (i.column() > 0 && kind(i.column() - 1) == Kind::Check
            && QApplication::keyboardModifiers() == Qt::NoModifier)
            toggleCheck(i.row(), i.column() - 1);
    });

    auto makeAction = [this](const QString &text, const QKeySequence &keys, void (FrameGrid::*slot)()) {
        auto *a = new QAction(text, this);
        a->setShortcut(keys);
        a->setShortcutContext(Qt::WidgetShortcut);
        connect(a, &QAction::triggered, this, slot);
        addAction(a);
        return a;
    };
    copyAction = makeAction(QStringLiteral("Copy"), QKeySequence::Copy, &FrameGrid::copySelection);
    pasteAction = makeAction(QStringLiteral("Paste"), QKeySequence::Paste, &FrameGrid::pasteClipboard);
    insertRowAction = makeAction(QStringLiteral("Insert Row"), QKeySequence(Qt::CTRL | Qt::Key_Plus),
                                 &FrameGrid::insertRowAtCurrent);
    deleteRowAction = makeAction(QStringLiteral("Delete Row"), QKeySequence(Qt::CTRL | Qt::Key_Minus),
                                 &FrameGrid::deleteSelectedRows);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

QString FrameGrid::cell(int row, int column) const
{
    const QTableWidgetItem *it = dataItem(row, column);
    return it ? it->text() : QString();
}

void FrameGrid::setCell(int row, int column, const QString &text)
{
    if (QTableWidgetItem *it = dataItem(row, column)) {
        it->setText(text);
        if (kind(column) == Kind::Check)
            it->setData(Qt::AccessibleTextRole, text == QLatin1String("Y") ? QStringLiteral("ticked")
                                                                           : QStringLiteral("not ticked"));
    }
}

EditorTable FrameGrid::cells() const
{
    EditorTable t;
    for (int r = 0; r < dataRows(); ++r) {
        QStringList row;
        for (int c = 0; c < dataColumns(); ++c)
            row << cell(r, c);
        t << row;
    }
    return t;
}

void FrameGrid::setCells(const EditorTable &table)
{
    for (int r = 0; r < dataRows(); ++r)
        for (int c = 0; c < dataColumns(); ++c)
            setCell(r, c, r < table.size() ? table[r].value(c) : QString());
}

void FrameGrid::clearCells()
{
    setCells(EditorTable());
}

void FrameGrid::commitEditing()
{
    if (state() != QAbstractItemView::EditingState)
        return;
    if (QWidget *editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

QWidget *FrameGrid::openEditor() const
{
    return state() == QAbstractItemView::EditingState ? indexWidget(currentIndex()) : nullptr;
}

int FrameGrid::fullWidth() const
{
    return naturalWidth;
}

int FrameGrid::heightForRows(int rows) const
{
    return 2 * frameWidth() + horizontalHeader()->sizeHint().height() + rows * verticalHeader()->defaultSectionSize();
}

int FrameGrid::currentDataRow() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() && i.column() > 0 ? i.row() : -1;
}

int FrameGrid::currentDataColumn() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() && i.column() > 0 ? i.column() - 1 : -1;
}

void FrameGrid::toggleCheck(int row, int column)
{
    if (row < 0 || row >= dataRows() || column < 0 || column >= dataColumns() || kind(column) != Kind::Check)
        return;
    setCell(row, column, cell(row, column) == QLatin1String("Y") ? QStringLiteral("N") : QStringLiteral("Y"));
}

QString FrameGrid::selectionText() const
{
    const QModelIndexList sel = selectedIndexes();
    int top = INT_MAX, left = INT_MAX, bottom = -1, right = -1;
    for (const QModelIndex &i : sel) {
        if (i.column() < 1)
            continue;
        top = qMin(top, i.row());
        bottom = qMax(bottom, i.row());
        left = qMin(left, i.column() - 1);
        right = qMax(right, i.column() - 1);
    }
    if (bottom < 0)
        return QString();
    QVector<QStringList> block(bottom - top + 1);
    for (QStringList &l : block)
        for (int c = left; c <= right; ++c)
            l << QString();
    for (const QModelIndex &i : sel)
        if (i.column() >= 1)
            block[i.row() - top][i.column() - 1 - left] = cell(i.row(), i.column() - 1);
    QStringList lines;
    for (const QStringList &l : block)
        lines << l.join(QLatin1Char('\t'));
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString FrameGrid::fitted(int column, const QString &text) const
{
    switch (kind(column)) {
    case Kind::Text:
        return text;
    case Kind::Check: {
        const QString t = text.trimmed();
        if (t.isEmpty())
            return QLatin1String("");
        for (const char *yes : {"Y", "YES", "TRUE", "1"})
            if (t.compare(QLatin1String(yes), Qt::CaseInsensitive) == 0)
                return QStringLiteral("Y");
        return QStringLiteral("N");
    }
    case Kind::Choice: {
        const QString t = text.trimmed();
        if (t.isEmpty())
            return QLatin1String("");
        for (const QString &c : cols[column].choices)
            if (c.compare(t, Qt::CaseInsensitive) == 0)
                return c;
        return QString(); // null: not one of the entries, the cell keeps its text
    }
    }
    return text;
}

void FrameGrid::pasteText(const QString &text, int row, int column)
{
    if (row < 0 || column < 0)
        return;
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (t.endsWith(QLatin1Char('\n')))
        t.chop(1);
    const QStringList lines = t.split(QLatin1Char('\n'));
    int removed = 0;
    for (int r = 0; r < lines.size() && row + r < dataRows(); ++r) {
        const QStringList parts = lines[r].split(QLatin1Char('\t'));
        for (int c = 0; c < parts.size() && column + c < dataColumns(); ++c) {
            // Line breaks and tabs have made rows and cells; no other
            // control character goes into a cell.
            int n = 0;
            const QString v = fitted(column + c, TextRules::withoutRefusedInput(parts[c], &n));
            removed += n;
            if (!v.isNull())
                setCell(row + r, column + c, v);
        }
    }
    if (removed)
        Messages::information(this, TextInput::removedNotice());
}

bool FrameGrid::rowIsEmpty(int row) const
{
    for (int c = 0; c < dataColumns(); ++c)
        if (!cell(row, c).isEmpty())
            return false;
    return true;
}

bool FrameGrid::insertEmptyRow(int row)
{
    if (row < 0 || row >= dataRows())
        return false;
    if (!rowIsEmpty(dataRows() - 1)) {
        emit insertRefused();
        return false;
    }
    for (int r = dataRows() - 1; r > row; --r)
        for (int c = 0; c < dataColumns(); ++c)
            setCell(r, c, cell(r - 1, c));
    for (int c = 0; c < dataColumns(); ++c)
        setCell(row, c, QString());
    return true;
}

void FrameGrid::removeDataRows(QList<int> rows)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    EditorTable t = cells();
    for (int i = int(rows.size()) - 1; i >= 0; --i)
        if (rows[i] >= 0 && rows[i] < t.size())
            t.removeAt(rows[i]);
    setCells(t);
}

QList<int> FrameGrid::selectedDataRows() const
{
    QList<int> rows;
    for (const QModelIndex &i : selectedIndexes())
        if (i.column() >= 1 && !rows.contains(i.row()))
            rows << i.row();
    if (rows.isEmpty() && currentDataRow() >= 0)
        rows << currentDataRow();
    std::sort(rows.begin(), rows.end());
    return rows;
}

void FrameGrid::copySelection()
{
    const QString t = selectionText();
    if (!t.isEmpty())
        QApplication::clipboard()->setText(t);
}

void FrameGrid::pasteClipboard()
{
    pasteText(QApplication::clipboard()->text(), currentDataRow(), currentDataColumn());
}

void FrameGrid::insertRowAtCurrent()
{
    insertEmptyRow(currentDataRow());
}

void FrameGrid::deleteSelectedRows()
{
    removeDataRows(selectedDataRows());
}

void FrameGrid::clearSelectedCells()
{
    QModelIndexList sel = selectedIndexes();
    if (sel.isEmpty() && currentIndex().isValid())
        sel << currentIndex();
    for (const QModelIndex &i : sel)
        if (i.column() >= 1)
            setCell(i.row(), i.column() - 1, QString());
}

void FrameGrid::moveDown()
{
    const QModelIndex i = currentIndex();
    if (i.isValid() && i.row() + 1 < rowCount())
        setCurrentIndex(model()->index(i.row() + 1, i.column()));
}

void FrameGrid::mousePressEvent(QMouseEvent *e)
{
    const QModelIndex i = indexAt(e->position().toPoint());
    if (i.isValid() && i.column() == 0 && e->button() == Qt::LeftButton) {
        // A row number selects its row, with Shift the rows up to it.
        int from = i.row();
        if ((e->modifiers() & Qt::ShiftModifier) && currentIndex().isValid())
            from = currentIndex().row();
        setCurrentIndex(model()->index(i.row(), 1));
        clearSelection();
        setRangeSelected(QTableWidgetSelectionRange(qMin(from, i.row()), 1, qMax(from, i.row()), dataColumns()),
                         true);
        return;
    }
    QTableWidget::mousePressEvent(e);
}

void FrameGrid::keyPressEvent(QKeyEvent *e)
{
    if (state() != QAbstractItemView::EditingState) {
        if (e->matches(QKeySequence::Copy)) {
            copySelection();
            return;
        }
        if (e->matches(QKeySequence::Paste)) {
            pasteClipboard();
            return;
        }
        // Ctrl and "+" or "-", whether the "+" needs Shift or comes from the keypad.
        const Qt::KeyboardModifiers mods = e->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        if (mods == Qt::ControlModifier && e->key() == Qt::Key_Plus) {
            insertRowAtCurrent();
            return;
        }
        if (mods == Qt::ControlModifier && e->key() == Qt::Key_Minus) {
            deleteSelectedRows();
            return;
        }
        switch (e->key()) {
        case Qt::Key_Delete:
            if (e->modifiers() == Qt::NoModifier) {
                clearSelectedCells();
                return;
            }
            break;
        case Qt::Key_Space: {
            const int c = currentDataColumn();
            if (c >= 0 && kind(c) == Kind::Check && e->modifiers() == Qt::NoModifier) {
                toggleCheck(currentDataRow(), c);
                return;
            }
            break;
        }
        case Qt::Key_Y:
        case Qt::Key_N: {
            // On a check cell the letters of its two values set it.
            const int c = currentDataColumn();
            if (c >= 0 && kind(c) == Kind::Check && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                setCell(currentDataRow(), c, e->key() == Qt::Key_Y ? QStringLiteral("Y") : QStringLiteral("N"));
                return;
            }
            break;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Like a spreadsheet, and never the dialog's default button.
            moveDown();
            return;
        case Qt::Key_Backspace:
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            break;
        default:
            // A control character typed (no shortcut) has nothing to enter
            // and does not start the cell's editor.
            if (!(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
                && !e->text().isEmpty() && TextRules::withoutRefusedInput(e->text()) != e->text()) {
                e->accept();
                return;
            }
            break;
        }
    }
    QTableWidget::keyPressEvent(e);
}
