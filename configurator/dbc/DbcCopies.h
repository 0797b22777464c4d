#pragma once
#include "DbcFile.h"
#include "DbcImport.h"
#include "EditorTable.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// The DBC files one editing of a frame table imported: waiting for the
// table's save, then kept in the project's "dbc" folder, and taken back
// when the save fails after they were written (the folder is then as it
// was: a replaced file holds its old bytes again, a replaced link points
// where it pointed, a new file is gone).
class DbcCopies
{
public:
    struct Pending {
        QString fileName;
        QByteArray bytes;
        Dbc::File file;
        bool replace = false; // the user's answer when the name was taken
    };

    // One file (same name, same bytes) waits once; a later import of it
    // takes the later answer.
    void add(const Pending &p);
    int pendingCount() const { return int(pending.size()); }

    // Writes the waiting files that rows of cells still come from (rows
    // deleted before the save leave their file out). On a failure what was
    // written is taken back and *message says which file and why.
    bool keep(const QString &projectDir, DbcImport::Table table, const EditorTable &cells, QString *message);
    // The files keep wrote, back to what was there before.
    void takeBack();
    // The editing ended: nothing waits and nothing is taken back any more.
    void clear();

private:
    struct Written {
        QString path;
        bool hadFile = false;
        QByteArray before;
        QString linkTarget;
    };
    QVector<Pending> pending;
    QVector<Written> written;
};
