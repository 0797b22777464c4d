#include "ImageRecovery.h"
#include "ConfigImage.h"
#include "ImageContents.h"
#include "PargenDoc.h"
#include "ProjectDocuments.h"
#include "ReceiveFrames.h"

#include <QDir>
#include <QFileInfo>

namespace ImageRecovery {

namespace {

using namespace ImageLayout;

// Integer text that reads back as the same 32 bits: hexadecimal above the
// signed range.
QString number(uint32_t v)
{
    if (v > 0x7FFFFFFFu)
        return QStringLiteral("0x") + QString::number(v, 16).toUpper();
    return QString::number(v);
}

QString yesNo(uint32_t v) { return v ? QStringLiteral("Y") : QStringLiteral("N"); }

XmlElement receiveRow(const Contents &c, int r)
{
    auto v = [&](int field) { return c.get(ReceiveRecord, r, field); };
    const bool transport = v(RxTp) == 1;
    QStringList cells;
    cells << number(v(RxDataPage)) << number(v(RxPgn))
          // A transport row from any sender keeps its address cell empty, as
          // the receive editor writes it.
          << (transport && v(RxSa) == 0xFF ? QString() : number(v(RxSa)))
          << (v(RxTp) ? QStringLiteral("Y") : QStringLiteral("N"))
          << (transport ? number(v(RxTpStart)) : QString()) << (transport ? number(v(RxTpNByte)) : QString())
          << yesNo(v(RxDelete)) << yesNo(v(RxOnRequest))
          << (v(RxOnReqTime) ? number(v(RxOnReqTime)) : QString()) << QStringLiteral("Row %1").arg(r);
    XmlElement row(QStringLiteral("row"));
    const QStringList &names = ReceiveFrames::attributeNames();
    for (int i = 0; i < names.size(); ++i)
        row.attributes.append({names[i], cells.value(i)});
    return row;
}

XmlElement sendRow(const Contents &c, int r)
{
    auto v = [&](int field) { return number(c.get(SendRecord, r, field)); };
    XmlElement row(QStringLiteral("row"));
    row.setAttribute(QStringLiteral("Priority"), v(TxPriority));
    row.setAttribute(QStringLiteral("DataPage"), v(TxDataPage));
    row.setAttribute(QStringLiteral("PGN"), v(TxPgn));
    row.setAttribute(QStringLiteral("SA"), v(TxSa));
    row.setAttribute(QStringLiteral("TT"), v(TxTt));
    row.setAttribute(QStringLiteral("Mnemonic"), QStringLiteral("Row %1").arg(r));
    return row;
}

XmlElement parGen(const Contents &c)
{
    XmlElement root(QStringLiteral("Par_Gen"));
    const std::vector<Field> &f = fields(Parameters);
    for (const QString &name : PargenDoc::elementNames()) {
        for (int i = 0; i < int(f.size()); ++i)
            if (name == QLatin1String(f[size_t(i)].name))
                root.appendChild(name, number(c.get(Parameters, 0, i)));
    }
    return root;
}

} // namespace

bool recover(const QByteArray &image, Documents *docs, QString *error)
{
    Contents c;
    if (!parse(image, &c, error))
        return false;
    Documents d;
    d.receive = XmlElement(QStringLiteral("Receive_Frames"));
    for (int r = 1; r <= c.receiveCount; ++r)
        d.receive.children.push_back(receiveRow(c, r));
    // The send document's root has the receive document's name, as the editor writes it.
    d.send = XmlElement(QStringLiteral("Receive_Frames"));
    for (int r = 1; r <= c.sendCount; ++r)
        d.send.children.push_back(sendRow(c, r));
    d.timers = XmlElement(QStringLiteral("Timers"));
    for (int r = 1; r <= c.timerCount; ++r)
        d.timers.appendChild(QStringLiteral("Timer"), number(c.get(Timer, r, TimerInterval)));
    if (c.hasParameters)
        d.parGen = parGen(c);

    // The proof: the documents give these bytes again.
    QByteArray rebuilt;
    QString why;
    if (!BuildConfigurationImage(d.parGen ? &*d.parGen : nullptr, &d.receive, &d.send, &d.timers, &rebuilt, &why)) {
        if (error)
            *error = QStringLiteral("No project gives this image: %1").arg(why);
        return false;
    }
    if (rebuilt != image) {
        Contents back;
        QString ignored;
        parse(rebuilt, &back, &ignored);
        const std::vector<Difference> diff = compare(back, c);
        if (error) {
            *error = QStringLiteral("No project gives this image");
            if (!diff.empty()) {
                const Difference &d0 = diff.front();
                *error += QStringLiteral(": %1%2, field %3 holds %4, which a project writes as %5")
                              .arg(sectionName(d0.section))
                              .arg(d0.record ? QStringLiteral(" %1").arg(d0.record) : QString())
                              .arg(d0.field)
                              .arg(d0.imageValue)
                              .arg(d0.projectValue);
            }
            *error += QLatin1Char('.');
        }
        return false;
    }
    *docs = std::move(d);
    return true;
}

bool writeProject(const QString &folder, const QByteArray &image, QString *error)
{
    Documents d;
    if (!recover(image, &d, error))
        return false;
    const QFileInfo fi(folder);
    const QString shown = QDir::toNativeSeparators(folder);
    if (fi.exists() || fi.isSymLink()) {
        if (error)
            *error = QStringLiteral("\"%1\" exists already; the project goes into a new folder.").arg(shown);
        return false;
    }
    if (!fi.absoluteDir().exists()) {
        if (error)
            *error = QStringLiteral("The folder \"%1\" does not exist.")
                         .arg(QDir::toNativeSeparators(fi.absolutePath()));
        return false;
    }
    // mkdir fails on a folder made meanwhile: nothing of another is touched.
    QDir parent = fi.absoluteDir();
    if (!parent.mkdir(fi.fileName())) {
        if (error)
            *error = QStringLiteral("The folder \"%1\" cannot be made.").arg(shown);
        return false;
    }
    const QString dir = fi.absoluteFilePath();
    Workspace ws;
    ws.useProjectDir(dir);
    auto path = [&](ProjectDocuments::Doc doc) { return QDir(dir).filePath(ProjectDocuments::fileName(doc)); };
    bool ok = QDir(dir).mkdir(QStringLiteral("bin"));
    if (!ok && error)
        *error = QStringLiteral("The folder \"%1\" cannot be made.")
                     .arg(QDir::toNativeSeparators(QDir(dir).filePath(QStringLiteral("bin"))));
    if (ok && d.parGen)
        ok = ProjectDoc::save(path(ProjectDocuments::ParGen), *d.parGen, error);
    if (ok)
        ok = ProjectDoc::save(path(ProjectDocuments::Receive), d.receive, error);
    if (ok)
        ok = ProjectDoc::save(path(ProjectDocuments::Send), d.send, error);
    if (ok)
        ok = ProjectDoc::save(path(ProjectDocuments::Timers), d.timers, error);
    if (ok)
        ok = WriteConfigurationFile(ws, image, error);
    if (!ok)
        QDir(dir).removeRecursively();
    return ok;
}

} // namespace ImageRecovery
