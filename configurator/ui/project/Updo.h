#pragma once
#include "GridEditor.h"

// "Send Timer": the intervals of the send timers T1 to T10.
class TFpdo : public GridEditor
{
    Q_OBJECT
public:
    TFpdo(Workspace &ws, QWidget *parent = nullptr);

public slots:
    void BitBtn1Click() { confirm(); }

protected:
    QString documentPath() const override { return ws.TimerDefPath; }
    bool readTable(const XmlElement &root, EditorTable *table, QString *error) const override;
    bool checkTable(const EditorTable &table, QString *message) const override;
    XmlElement buildDocument(const EditorTable &table) const override;
};
