#pragma once
#include "EditorTable.h"
#include "PgnCatalogue.h"

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <functional>

class FrameGrid;
class QLineEdit;
class QPushButton;
class TFCatalogue;

// The line under a frame table that names the PGN of the row being edited:
// it follows the current cell's row and what is typed into its "Data Page"
// and "PGN" cells.
class PgnLabel : public QLabel
{
    Q_OBJECT
public:
    PgnLabel(FrameGrid *grid, int dataPageColumn, int pgnColumn, QWidget *parent = nullptr);
    void refresh();

private:
    void follow(QWidget *editor, int row, int column);
    QString cellText(int row, int column) const;

    FrameGrid *grid;
    int dataPageColumn;
    int pgnColumn;
    QPointer<QLineEdit> editor;
    int editorRow = -1;
    int editorColumn = -1;
};

// "Add from Catalogue..." of a frame table window: the button, the
// catalogue dialog it opens, and the rows the chosen entries become.
class CatalogueAction : public QObject
{
    Q_OBJECT
public:
    // Turns entries into rows appended to the table; false with the message
    // to show when not all fit (the table then stays as it was).
    using Append = std::function<bool(EditorTable *, const QVector<const J1939::PgnInfo *> &, QString *)>;

    CatalogueAction(QWidget *window, FrameGrid *grid, int keyColumn, int dataPageColumn, int pgnColumn,
                    int focusColumn, Append append);

    QPushButton *button; // "Add from Catalogue..."
    PgnLabel *label;
    TFCatalogue *dialog;

    void open();
    bool add(const QVector<const J1939::PgnInfo *> &entries);

private:
    QWidget *window;
    FrameGrid *grid;
    int keyColumn;
    int focusColumn;
    Append append;
};
