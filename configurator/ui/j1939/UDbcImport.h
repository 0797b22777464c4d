#pragma once
#include "DbcCopies.h"
#include "DbcFile.h"
#include "DbcImport.h"
#include "DbcMessageModel.h"
#include "EditorTable.h"

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QObject>
#include <functional>

class FrameGrid;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QThread;
struct Workspace;

// "Import DBC": lists the messages of a DBC file and adds the ticked ones to
// the frame table that opened it.
class TFDbcImport : public QDialog
{
    Q_OBJECT
public:
    enum ListColumn {
        ColAdd = DbcMessageModel::ColAdd, ColName, ColId, ColPgn, ColPage, ColSa, ColPriority, ColLength, ColCycle,
        ColSignals, ColComment, ColNote, ColCount
    };

    TFDbcImport(DbcImport::Table table, QWidget *parent = nullptr);
    ~TFDbcImport() override;

    QPushButton *BtnOpen;      // "Open DBC File..."
    QLabel *L_File;
    QTableView *LV_Messages;   // row i is message i of the file
    DbcMessageModel *messages; // its model, over the file read
    QPushButton *BtnTickAll;   // "Tick All": every message that can be added
    QPushButton *BtnTickNone;  // "Tick None"
    QLineEdit *E_SetSA;
    QPushButton *BtnSetSA;     // "Set for Ticked"
    QProgressBar *PB_Read;
    QPushButton *BtnStop;      // "Stop", while a large file is read
    QLabel *L_Count;
    QPushButton *BtnAdd;       // "Add"
    QPushButton *BtnCancel;

    // Files from this size on are read off the window's thread.
    qint64 backgroundFrom = 512 * 1024;

    // Called by "Add" with the ticked messages; the dialog closes only when
    // it returns true (the table took them all).
    std::function<bool(const QVector<DbcImport::Pick> &)> onAdd;

    // Reads the file and lists it (at once, or when the reading ends for a
    // large file). A file that cannot be read leaves the list empty and
    // shows why with its line and column.
    void openFile(const QString &path);
    bool isReading() const { return reader != nullptr; }

    const Dbc::File &file() const { return dbc; }
    const QByteArray &fileBytes() const { return bytes; }
    QString fileName() const { return name; }
    QVector<DbcImport::Pick> ticked() const;

    void BtnOpenClick();
    void BtnSetSAClick();
    void BtnAddClick();
    void BtnStopClick();
    void tickAll(bool tick);

signals:
    // The reading of openFile ended: listed or refused.
    void fileRead(bool ok);

protected:
    // Every opening starts with no file listed.
    void showEvent(QShowEvent *e) override;
    // A reading still running when the dialog closes is dropped.
    void done(int result) override;

public:
    struct Result; // of one reading

private:
    void finish(Result &r); // takes over what was read
    void fill();
    void updateCount();

    DbcImport::Table table;
    Dbc::File dbc;
    QByteArray bytes;
    QString name;
    QString lastDir;
    QThread *reader = nullptr;
    QList<QThread *> running;
};

// "Import DBC..." of a frame table window: the button, the dialog, and the
// rows the ticked messages become, added after the last filled row. The
// imported file is kept in the project's "dbc" folder.
class DbcImportAction : public QObject
{
    Q_OBJECT
public:
    DbcImportAction(QWidget *window, FrameGrid *grid, DbcImport::Table table, const Workspace &ws);

    QPushButton *button; // "Import DBC..."
    TFDbcImport *dialog;

    void open();
    bool add(const QVector<DbcImport::Pick> &picks);
    // Imported files waiting for the table's "OK" to be kept in the project.
    int pendingCount() const { return copies.pendingCount(); }

private:
    // Kept by the table window's "OK": the files its saved rows came from.
    DbcCopies copies;
    FrameGrid *grid;
    DbcImport::Table table;
    const Workspace &ws;
};
