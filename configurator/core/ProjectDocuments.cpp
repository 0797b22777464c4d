#include "ProjectDocuments.h"

ProjectDocuments::ProjectDocuments(const Workspace &ws) : fromDisk(true)
{
    paths = {ws.ParGenPath, ws.ReceiveFramePath, ws.SendFramePath, ws.TimerDefPath};
}

ProjectDocuments::ProjectDocuments(const XmlElement *parGen, const XmlElement *receive,
                                   const XmlElement *send, const XmlElement *timers)
    : fromDisk(false)
{
    given = {parGen, receive, send, timers};
}

bool ProjectDocuments::get(Doc doc, const XmlElement **root, QString *error)
{
    *root = nullptr;
    if (!fromDisk) {
        *root = given[doc];
        return true;
    }
    if (!tried[doc]) {
        tried[doc] = true;
        if (ProjectDoc::exists(paths[doc])) {
            XmlElement el;
            if (ProjectDoc::load(paths[doc], el, &errors[doc]))
                loaded[doc] = std::move(el);
            else if (errors[doc].isEmpty())
                errors[doc] = QStringLiteral("Cannot read \"%1\".").arg(paths[doc]);
        }
    }
    if (!errors[doc].isEmpty()) {
        if (error)
            *error = errors[doc];
        return false;
    }
    if (loaded[doc])
        *root = &*loaded[doc];
    return true;
}

QString ProjectDocuments::fileName(Doc doc)
{
    switch (doc) {
    case ParGen: return QStringLiteral("pargen.xml");
    case Receive: return QStringLiteral("Receive_Frame.xml");
    case Send: return QStringLiteral("Send_Frame.xml");
    case Timers: return QStringLiteral("TimerDef.xml");
    }
    return QString();
}

QString ProjectDocuments::displayName(Doc doc) const
{
    return fromDisk ? paths[doc] : fileName(doc);
}
