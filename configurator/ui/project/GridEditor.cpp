#include "GridEditor.h"
#include "Accessibility.h"
#include "Controls.h"
#include "Messages.h"

#include <QHBoxLayout>
#include <QShowEvent>
#include <QPushButton>
#include <QVBoxLayout>

GridEditor::GridEditor(Workspace &w, const QString &objectName, const QString &caption, FrameGrid *grid,
                       QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), Grid(grid), ws(w)
{
    Accessibility::install();
    setObjectName(objectName);
    setWindowTitle(caption);
    Grid->setParent(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setAccessibleName(caption);

    // Enter belongs to the grid; no button takes it.
    BtnInsertRow = makeButton(this, "BtnInsertRow", QStringLiteral("Insert Row"));
    BtnDeleteRow = makeButton(this, "BtnDeleteRow", QStringLiteral("Delete Row"));
    bitbtn1 = makeButton(this, "bitbtn1", QStringLiteral("OK"));
    bitbtn2 = makeButton(this, "bitbtn2", QStringLiteral("Cancel"));
    lastButton = BtnDeleteRow;

    auto *buttons = buttonRow = new QHBoxLayout;
    buttons->addWidget(BtnInsertRow);
    buttons->addWidget(BtnDeleteRow);
    buttons->addStretch();
    buttons->addWidget(bitbtn1);
    buttons->addWidget(bitbtn2);
    auto *v = mainLayout = new QVBoxLayout(this);
    v->addWidget(Grid);
    v->addLayout(buttons);

    const QMargins m = v->contentsMargins();
    const int width = Grid->fullWidth() + m.left() + m.right();
    Grid->setMinimumWidth(Grid->fullWidth());
    resize(width, Grid->heightForRows(qMin(Grid->dataRows(), 20)) + m.top() + m.bottom() + v->spacing()
                      + bitbtn1->sizeHint().height());

    connect(BtnInsertRow, &QPushButton::clicked, Grid, &FrameGrid::insertRowAtCurrent);
    connect(BtnDeleteRow, &QPushButton::clicked, Grid, &FrameGrid::deleteSelectedRows);
    connect(Grid, &FrameGrid::insertRefused, this, [this] {
        Messages::information(this, QStringLiteral("The last row is not empty, so no row can be inserted."));
    });
    connect(bitbtn1, &QPushButton::clicked, this, &GridEditor::confirm);
    connect(bitbtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void GridEditor::addButton(QPushButton *button)
{
    button->setParent(this);
    button->setAutoDefault(false);
    // After "Delete Row" and the buttons added before it.
    buttonRow->insertWidget(2 + buttonsAdded++, button);
    // Tab follows the row as it stands on screen.
    setTabOrder(lastButton, button);
    setTabOrder(button, bitbtn1);
    lastButton = button;
}

void GridEditor::addBelowGrid(QWidget *widget)
{
    widget->setParent(this);
    mainLayout->insertWidget(mainLayout->indexOf(buttonRow), widget);
    resize(width(), height() + widget->sizeHint().height() + mainLayout->spacing());
}

void GridEditor::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!e->spontaneous())
        FormShow();
}

void GridEditor::FormShow()
{
    // Edits of an earlier, cancelled showing are discarded.
    Grid->clearCells();
    Grid->setCurrentCell(0, 1);
    Grid->setFocus();
    const QString path = documentPath();
    if (!ProjectDoc::exists(path))
        return;
    XmlElement root;
    QString error;
    if (!ProjectDoc::load(path, root, &error)) {
        Messages::error(this, error);
        return;
    }
    EditorTable table;
    const bool ok = readTable(root, &table, &error);
    // What was read before a failure stays in the table.
    Grid->setCells(table);
    if (!ok)
        Messages::error(this, path + QStringLiteral(": ") + error);
}

bool GridEditor::confirm()
{
    Grid->commitEditing();
    const EditorTable table = Grid->cells();
    QString message;
    if (!checkTable(table, &message)) {
        Messages::error(this, message);
        return false;
    }
    int done = 0;
    for (; done < saveSteps.size(); ++done)
        if (saveSteps[done].run && !saveSteps[done].run(table, &message))
            break;
    const bool saved = done == saveSteps.size() && ProjectDoc::save(documentPath(), buildDocument(table), &message);
    if (!saved) {
        // What the steps wrote is taken back.
        while (done-- > 0)
            if (saveSteps[done].undo)
                saveSteps[done].undo();
        Messages::error(this, message);
        return false;
    }
    accept();
    return true;
}
