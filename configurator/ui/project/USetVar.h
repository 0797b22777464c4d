#pragma once
#include "GridEditor.h"

class CatalogueAction;
class DbcImportAction;
class TFDbcImport;
class QLabel;
class TFBusScan;
class TFSimulate;
class TFCatalogue;

// "Receive Frames": the J1939 frames taken from the CAN bus.
class TFSetVar : public GridEditor
{
    Q_OBJECT
public:
    TFSetVar(Workspace &ws, QWidget *parent = nullptr);

    QPushButton *BtnCatalogue; // "Add from Catalogue..."
    QLabel *L_PgnInfo;         // names the current row's PGN
    TFCatalogue *FCatalogue;
    QPushButton *BtnDbcImport; // "Import DBC..."
    TFDbcImport *FDbcImport;
    QPushButton *BtnBusScan; // "Scan Bus..."
    TFBusScan *FBusScan;
    QPushButton *BtnSimulate; // "Simulate Engine..."
    TFSimulate *FSimulate;

public slots:
    void bitbtn1Click() { confirm(); }
    void BtnCatalogueClick();
    void BtnBusScanClick();
    void BtnSimulateClick();

protected:
    QString documentPath() const override { return ws.ReceiveFramePath; }
    bool readTable(const XmlElement &root, EditorTable *table, QString *error) const override;
    bool checkTable(const EditorTable &table, QString *message) const override;
    XmlElement buildDocument(const EditorTable &table) const override;

private:
    CatalogueAction *catalogueAction;
    DbcImportAction *dbcImportAction;
};
