#pragma once
#include "GridEditor.h"

class CatalogueAction;
class DbcImportAction;
class TFDbcImport;
class QLabel;
class TFCatalogue;

// "Send Frames": the J1939 frames sent with PROFIBUS output data.
class TFSetPdo : public GridEditor
{
    Q_OBJECT
public:
    TFSetPdo(Workspace &ws, QWidget *parent = nullptr);

    QPushButton *BtnCatalogue; // "Add from Catalogue..."
    QLabel *L_PgnInfo;         // names the current row's PGN
    TFCatalogue *FCatalogue;
    QPushButton *BtnDbcImport; // "Import DBC..."
    TFDbcImport *FDbcImport;

public slots:
    void bitbtn1Click() { confirm(); }
    void BtnCatalogueClick();

protected:
    QString documentPath() const override { return ws.SendFramePath; }
    bool readTable(const XmlElement &root, EditorTable *table, QString *error) const override;
    bool checkTable(const EditorTable &table, QString *message) const override;
    XmlElement buildDocument(const EditorTable &table) const override;

private:
    CatalogueAction *catalogueAction;
    DbcImportAction *dbcImportAction;
};
