#pragma once
#include "EditorTable.h"
#include "FrameGrid.h"
#include "ProjectDoc.h"
#include "Workspace.h"
#include <QDialog>
#include <QVector>
#include <functional>

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

// What the three table editors share: every showing reloads the table from
// the project document; "OK" checks, writes and closes; "Cancel" writes nothing.
class GridEditor : public QDialog
{
    Q_OBJECT
public:
    FrameGrid *Grid;
    QPushButton *BtnInsertRow;
    QPushButton *BtnDeleteRow;
    QPushButton *bitbtn1; // "OK"
    QPushButton *bitbtn2; // "Cancel"

    void FormShow();
    // The "OK" button: false when the check failed or the file could not be written.
    bool confirm();

protected:
    GridEditor(Workspace &ws, const QString &objectName, const QString &caption, FrameGrid *grid, QWidget *parent);
    void showEvent(QShowEvent *e) override;

    virtual QString documentPath() const = 0;
    virtual bool readTable(const XmlElement &root, EditorTable *table, QString *error) const = 0;
    virtual bool checkTable(const EditorTable &table, QString *message) const = 0;
    virtual XmlElement buildDocument(const EditorTable &table) const = 0;

    // What a window adds of its own: buttons beside "Insert Row" and
    // "Delete Row", lines under the grid (the window grows by their height).
    void addButton(QPushButton *button);
public:
    // Work "OK" does besides the document (files the rows need): run after
    // the check and before the document is written, its failure message
    // keeping the window open; undo runs when the document cannot be written.
    struct SaveStep {
        std::function<bool(const EditorTable &table, QString *message)> run;
        std::function<void()> undo;
    };
    void addSaveStep(SaveStep step) { saveSteps << std::move(step); }
protected:
    void addBelowGrid(QWidget *widget);

    Workspace &ws;

private:
    QVBoxLayout *mainLayout;
    QHBoxLayout *buttonRow;
    int buttonsAdded = 0;
    QPushButton *lastButton = nullptr;
    QVector<SaveStep> saveSteps;
};
