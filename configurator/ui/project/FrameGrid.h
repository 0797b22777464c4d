#pragma once
#include "EditorTable.h"
#include <QStringList>
#include <QTableWidget>

class QAction;

// The editors' grid: a title row, a fixed numbering column and data columns
// of text, check-box or fixed-choice cells. Every cell holds plain text; a
// check cell holds "Y" (ticked), "N" or nothing (never set), and shows
// ticked only for the exact "Y".
class FrameGrid : public QTableWidget
{
    Q_OBJECT
public:
    enum class Kind { Text, Check, Choice };
    struct Column {
        QString title;
        Kind kind = Kind::Text;
        QStringList choices; // Choice cells: the only texts the cell can take
        int minWidth = 0;
    };

    FrameGrid(const QString &numberTitle, const QList<Column> &columns, const QStringList &rowLabels,
              QWidget *parent = nullptr);

    int dataRows() const { return rowCount(); }
    int dataColumns() const { return int(cols.size()); }
    Kind kind(int column) const { return cols[column].kind; }

    // Cells of the data columns (the numbering column is not counted).
    QString cell(int row, int column) const;
    void setCell(int row, int column, const QString &text);
    EditorTable cells() const;
    void setCells(const EditorTable &table); // missing cells become empty
    void clearCells();
    // Takes over the text of a cell that is being edited.
    void commitEditing();
    // The editor open in the current cell, or null.
    QWidget *openEditor() const;

    // Width that shows every column without scrolling sideways.
    int fullWidth() const;
    // Height that shows the title row and `rows` data rows.
    int heightForRows(int rows) const;

    // Data cell of the current item, -1 when none.
    int currentDataRow() const;
    int currentDataColumn() const;

    // Tab-separated rows of the selected cells' bounding rectangle.
    QString selectionText() const;
    // Puts a block of tab-separated rows with its top-left cell at (row, column),
    // clipped at the table's edges. Check cells take "Y" for Y, yes, true
    // or 1 (any case), nothing for an empty text and "N" for anything else;
    // choice cells only take one of their entries (any case). Control
    // characters other than the separators are removed, with a notice.
    void pasteText(const QString &text, int row, int column);
    // Shifts the rows from `row` down by one; refused when the last row is
    // not empty, which would be pushed out.
    bool insertEmptyRow(int row);
    // Removes the rows, shifting the rows below up and adding empty rows at the end.
    void removeDataRows(QList<int> rows);
    // Rows touched by the selection, or the current row.
    QList<int> selectedDataRows() const;

    QAction *copyAction;
    QAction *pasteAction;
    QAction *insertRowAction;
    QAction *deleteRowAction;

public slots:
    void copySelection();
    void pasteClipboard();
    void insertRowAtCurrent();
    void deleteSelectedRows();
    void clearSelectedCells();
    void toggleCheck(int row, int column);

signals:
    // The last row was not empty, so no row could be inserted.
    void insertRefused();
    // A cell's editor was made (before it shows the cell's text), so that
    // others can follow what is typed into it.
    void cellEditorOpened(QWidget *editor, int row, int column);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    QTableWidgetItem *dataItem(int row, int column) const { return item(row, column + 1); }
    void moveDown();
    bool rowIsEmpty(int row) const;
    QString fitted(int column, const QString &text) const;
    QList<Column> cols;
    int naturalWidth = 0;
    friend class FrameGridDelegate;
};
