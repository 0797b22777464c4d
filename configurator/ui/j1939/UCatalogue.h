#pragma once
#include "PgnCatalogue.h"

#include <QDialog>
#include <QSet>
#include <QVector>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// "PGN Catalogue": picks parameter groups of the catalogue, found by number,
// acronym or name, for the frame table that opened it.
class TFCatalogue : public QDialog
{
    Q_OBJECT
public:
    explicit TFCatalogue(QWidget *parent = nullptr);

    QLineEdit *E_Search;
    QTreeWidget *LV_Pgn;
    QLabel *L_Count;
    QPushButton *BtnAdd;
    QPushButton *BtnCancel;

    // Called by "Add" with the chosen entries in catalogue order; the dialog
    // closes only when it returns true (the table took them all).
    std::function<bool(const QVector<const J1939::PgnInfo *> &)> onAdd;

    // The ticked entries. A tick outlives the search: an entry ticked and
    // then hidden by another search stays ticked (the count line says how
    // many).
    QVector<const J1939::PgnInfo *> chosen() const;

    // Every opening starts with an empty search and nothing chosen.
    void FormShow();
    void BtnAddClick();
    void E_SearchChange();

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateCount();

    QSet<const J1939::PgnInfo *> chosenSet;
    bool rebuilding = false;
    QTreeWidgetItem *toggledByBox = nullptr;
};
