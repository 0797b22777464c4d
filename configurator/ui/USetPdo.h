#pragma once
#include "GridEditor.h"

// "Send Frames": the J1939 frames sent with PROFIBUS output data.
class TFSetPdo : public GridEditor
{
    Q_OBJECT
public:
    TFSetPdo(Workspace &ws, QWidget *parent = nullptr);

public slots:
    void bitbtn1Click() { confirm(); }

protected:
    QString documentPath() const override { return ws.SendFramePath; }
    bool readTable(const XmlElement &root, EditorTable *table, QString *error) const override;
    bool checkTable(const EditorTable &table, QString *message) const override;
    XmlElement buildDocument(const EditorTable &table) const override;
};
