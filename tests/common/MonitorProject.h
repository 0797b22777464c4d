#pragma once
// The Monitor's fixture project (tests/data/monitor/project) copied into a
// temporary project folder, for the window tests that play captures.
#include "EditorTestUtil.h"

#include <QDir>
#include <QFile>
#include <QString>

namespace MonitorProject {

inline const QString kData = QStringLiteral(GW_TESTDATA_DIR "/monitor/");

inline bool copyInto(TempProject &p)
{
    QDir d(p.dir.path());
    if (!d.mkpath(QStringLiteral("dbc")))
        return false;
    for (const QString &name : {QStringLiteral("pargen.xml"), QStringLiteral("Receive_Frame.xml"),
                                QStringLiteral("Send_Frame.xml"), QStringLiteral("dbc/engine.dbc")})
        if (!QFile::copy(kData + QStringLiteral("project/") + name, d.filePath(name)))
            return false;
    p.ws.useProjectDir(p.dir.path());
    return true;
}

} // namespace MonitorProject
