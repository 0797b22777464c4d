#include "SignalMap.h"
#include "Csv.h"
#include "IntegerText.h"
#include "SignalCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

QStringList SignalMap::csvColumns()
{
    return {QStringLiteral("direction"), QStringLiteral("row"),       QStringLiteral("mnemonic"),
            QStringLiteral("message"),   QStringLiteral("signal"),    QStringLiteral("multiplex"),
            QStringLiteral("spn"),       QStringLiteral("byte"),      QStringLiteral("bit"),
            QStringLiteral("bits"),      QStringLiteral("byte_order"), QStringLiteral("value_type"),
            QStringLiteral("factor"),    QStringLiteral("offset"),    QStringLiteral("minimum"),
            QStringLiteral("maximum"),   QStringLiteral("unit"),      QStringLiteral("complete")};
}

QStringList SignalMap::columnTitles()
{
    return {QStringLiteral("Direction"), QStringLiteral("Row"),        QStringLiteral("Mnemonic"),
            QStringLiteral("Message"),   QStringLiteral("Signal"),     QStringLiteral("Multiplex"),
            QStringLiteral("SPN"),       QStringLiteral("Byte"),       QStringLiteral("Bit"),
            QStringLiteral("Bits"),      QStringLiteral("Byte order"), QStringLiteral("Value type"),
            QStringLiteral("Factor"),    QStringLiteral("Offset"),     QStringLiteral("Minimum"),
            QStringLiteral("Maximum"),   QStringLiteral("Unit"),       QStringLiteral("Complete")};
}

QStringList SignalMap::csvCells(const SignalMapRow &r)
{
    const Dbc::Signal &s = r.signal;
    QString valueType;
    switch (s.valueType) {
    case Dbc::ValueType::Unsigned: valueType = QStringLiteral("unsigned"); break;
    case Dbc::ValueType::Signed: valueType = QStringLiteral("signed"); break;
    case Dbc::ValueType::Float: valueType = QStringLiteral("float"); break;
    case Dbc::ValueType::Double: valueType = QStringLiteral("double"); break;
    }
    return {r.input ? QStringLiteral("input") : QStringLiteral("output"),
            QString::number(r.row),
            r.mnemonic,
            r.message,
            s.name,
            r.multiplex,
            s.spn ? QString::number(*s.spn) : QString(),
            r.byte >= 0 ? QString::number(r.byte) : QString(),
            r.bit >= 0 ? QString::number(r.bit) : QString(),
            QString::number(s.length),
            s.byteOrder == Dbc::ByteOrder::Intel ? QStringLiteral("intel") : QStringLiteral("motorola"),
            valueType,
            Csv::number(s.factor),
            Csv::number(s.offset),
            Csv::number(s.minimum),
            Csv::number(s.maximum),
            s.unit,
            r.complete ? QStringLiteral("1") : QStringLiteral("0")};
}

QByteArray SignalMap::toCsv() const
{
    QString out = Csv::line(csvColumns());
    for (const SignalMapRow &r : rows)
        out += Csv::line(csvCells(r));
    return out.toUtf8();
}

QVector<QPair<int64_t, int>> SignalMap::carriedBits(const SignalMapRow &r)
{
    QVector<QPair<int64_t, int>> bits;
    const QVector<int> positions = SignalCodec::bitPositions(r.signal);
    bits.reserve(positions.size());
    for (const int pos : positions) {
        const int64_t byte = pos / 8;
        if (byte >= r.firstCarried && byte < int64_t(r.firstCarried) + r.carriedBytes)
            bits.append({r.frameOffset + byte - r.firstCarried, pos % 8});
    }
    return bits;
}

namespace SignalMapping {

QString dbcDir(const QString &projectDir)
{
    return projectDir + Workspace::sep() + QStringLiteral("dbc");
}

namespace {

bool isDbcName(const QString &name)
{
    return name.size() > 4 && name.right(4).compare(QLatin1String(".dbc"), Qt::CaseInsensitive) == 0;
}

// "*.dbc" as a file pattern: a name starting with a dot is hidden and not
// one of them (copying from some systems leaves "._name.dbc" files of
// other content beside the real ones).
bool isReadDbcName(const QString &name)
{
    return isDbcName(name) && !name.startsWith(QLatin1Char('.'));
}

} // namespace

bool hasDbcFiles(const QString &dir)
{
    const QDir d(dir);
    for (const QString &n : d.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted))
        if (isReadDbcName(n))
            return true;
    return false;
}

bool readDbcFolder(const QString &dir, QVector<DbcSource> *sources, QString *error)
{
    sources->clear();
    const QDir d(dir);
    if (!QFileInfo(dir).isDir())
        return true;
    QStringList names;
    // System: a pipe or device of such a name is refused by the reader, not
    // passed over in silence.
    for (const QString &n : d.entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted))
        if (isReadDbcName(n))
            names << n;
    // Byte order of the names, the same on every system.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a.toUtf8() < b.toUtf8(); });
    for (const QString &n : names) {
        DbcSource s;
        s.fileName = n;
        if (!Dbc::readFile(d.filePath(n), &s.file, error)) {
            sources->clear();
            return false;
        }
        sources->append(std::move(s));
    }
    return true;
}

const Dbc::Message *matchMessage(const QVector<DbcSource> &sources, int dataPage, uint32_t pgn, int sourceAddress,
                                 QString *fileName)
{
    const uint32_t want = J1939::normalisePgn(pgn);
    const Dbc::Message *fallback = nullptr;
    QString fallbackFile;
    for (const DbcSource &src : sources)
        for (const Dbc::Message &m : src.file.messages) {
            // 11-bit identifiers and the extended data page are not J1939.
            if (!m.extended || m.j1939().extendedDataPage || m.j1939().dataPage != dataPage ||
                J1939::normalisePgn(m.j1939().pgn) != want)
                continue;
            if (sourceAddress >= 0 && m.j1939().source == sourceAddress) {
                if (fileName)
                    *fileName = src.fileName;
                return &m;
            }
            if (!fallback) {
                fallback = &m;
                fallbackFile = src.fileName;
            }
        }
    if (fileName)
        *fileName = fallbackFile;
    return fallback;
}

namespace {

std::optional<int64_t> number(const XmlElement &row, const char *attr)
{
    return IntegerText::parse64(row.attribute(QLatin1String(attr)));
}

void addFrame(const DataMapEntry &e, const XmlElement &row, bool input, const QVector<DbcSource> &sources,
              SignalMap *map)
{
    const auto dp = number(row, "DataPage");
    const auto pgn = number(row, "PGN");
    if (!dp || (*dp != 0 && *dp != 1) || !pgn || *pgn < 0 || *pgn > 0xFFFF)
        return;
    const auto sa = number(row, "SA");
    const int address = sa && *sa >= 0 && *sa <= 255 ? int(*sa) : -1;

    int first = 0;
    int64_t count = 8;
    if (input && row.attribute(QStringLiteral("TP")).toUpper() == QLatin1String("Y")) {
        const auto start = number(row, "TP_Start");
        if (!start || *start < 1 || *start > 0xFFFF)
            return;
        first = int(*start - 1);
        count = e.length; // the data map's reading of "N° Byte"
    }
    if (count <= 0)
        return;
    count = std::min<int64_t>(count, 0xFFFF);

    QString fileName;
    const Dbc::Message *m = matchMessage(sources, int(*dp), uint32_t(*pgn), address, &fileName);
    if (!m)
        return;
    const int64_t last = first + count - 1;
    for (const Dbc::Signal &s : m->signalList) {
        const int a = s.firstByte(), b = s.lastByte();
        if (s.outsideMessage || b < a || b < first || a > last)
            continue; // no bit carried
        SignalMapRow r;
        r.input = input;
        r.row = e.row;
        r.mnemonic = e.mnemonic;
        r.dbcFile = fileName;
        r.message = m->name();
        r.signal = s;
        r.multiplex = m->multiplexText(s);
        r.frameOffset = e.offset;
        r.firstCarried = first;
        r.carriedBytes = int(count);
        r.complete = a >= first && b <= last;
        // The start bit lies in the signal's first byte in both byte orders.
        if (a >= first) {
            r.byte = e.offset + (s.startBit / 8 - first);
            r.bit = s.startBit % 8;
        }
        map->rows.append(r);
    }
}

void addSide(const QList<DataMapEntry> &entries, DataMapEntry::Kind kind, const XmlElement *root,
             const QVector<DbcSource> &sources, SignalMap *map)
{
    QList<DataMapEntry> sorted = entries;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const DataMapEntry &a, const DataMapEntry &b) { return a.offset < b.offset; });
    for (const DataMapEntry &e : sorted) {
        if (e.kind != kind || !root || e.row < 1 || e.row > int(root->children.size()))
            continue;
        addFrame(e, root->children[size_t(e.row - 1)], kind == DataMapEntry::ReceiveFrame, sources, map);
    }
}

} // namespace

void buildSignalMap(const DataMap &dataMap, const XmlElement *receiveRoot, const XmlElement *sendRoot,
                    QVector<DbcSource> sources, SignalMap *map)
{
    *map = SignalMap();
    map->sources = std::move(sources);
    addSide(dataMap.inputs, DataMapEntry::ReceiveFrame, receiveRoot, map->sources, map);
    addSide(dataMap.outputs, DataMapEntry::SendFrame, sendRoot, map->sources, map);
}

bool BuildSignalMap(ProjectDocuments &docs, const QString &projectDir, SignalMap *map, QString *error)
{
    *map = SignalMap();
    DataMap dataMap;
    if (!BuildDataMap(docs, &dataMap, error))
        return false;
    const XmlElement *rx = nullptr, *tx = nullptr;
    if (!docs.get(ProjectDocuments::Receive, &rx, error) || !docs.get(ProjectDocuments::Send, &tx, error))
        return false;
    QVector<DbcSource> sources;
    if (!readDbcFolder(dbcDir(projectDir), &sources, error))
        return false;
    buildSignalMap(dataMap, rx, tx, std::move(sources), map);
    return true;
}

bool copyIntoProject(const QString &projectDir, const QString &sourcePath, QString *storedName, QString *error)
{
    QFile f(sourcePath);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("\"%1\" cannot be opened (%2).").arg(QDir::toNativeSeparators(sourcePath), f.errorString());
        return false;
    }
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        *error = QStringLiteral("\"%1\" cannot be read (%2).").arg(QDir::toNativeSeparators(sourcePath), f.errorString());
        return false;
    }
    return copyIntoProject(projectDir, QFileInfo(sourcePath).fileName(), bytes, storedName, error);
}

namespace {

QString cleanDbcName(const QString &fileName)
{
    QString name = QFileInfo(fileName).fileName();
    // A name the signal map reads.
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    if (name.isEmpty())
        name = QStringLiteral("imported");
    if (!isDbcName(name))
        name += QStringLiteral(".dbc");
    return name;
}

// A name is taken by a file, a folder or a link, a dangling link too.
bool taken(const QFileInfo &fi)
{
    return fi.exists() || fi.isSymLink();
}

bool sameBytes(const QFileInfo &fi, const QByteArray &bytes)
{
    if (fi.isSymLink() || !fi.isFile() || fi.size() != bytes.size())
        return false;
    QFile f(fi.filePath());
    return f.open(QIODevice::ReadOnly) && f.readAll() == bytes;
}

bool byteOrderLess(const QString &a, const QString &b)
{
    return a.toUtf8() < b.toUtf8();
}

// Writes the bytes as the folder's file `name`, whole; a link of that name
// is replaced by the file, never written through.
bool writeInFolder(const QString &dir, const QString &name, const QByteArray &bytes, QString *error)
{
    const QString path = dir + Workspace::sep() + name;
    const QFileInfo fi(path);
    if (fi.isSymLink() && !QFile::remove(path)) {
        *error = QStringLiteral("\"%1\" is a link and cannot be replaced by the file.").arg(QDir::toNativeSeparators(path));
        return false;
    }
    if (!fi.isSymLink() && fi.exists() && !fi.isFile()) {
        *error = QStringLiteral("\"%1\" is not a file.").arg(QDir::toNativeSeparators(path));
        return false;
    }
    return ProjectDoc::writeFileAtomic(path, bytes, error);
}

} // namespace

bool planCopy(const QString &projectDir, const QString &fileName, const QByteArray &bytes, DbcPlacement *plan,
              QString *error)
{
    *plan = DbcPlacement();
    const QString dir = dbcDir(projectDir);
    if (QFileInfo(dir).isSymLink()) {
        *error = QStringLiteral("The folder \"%1\" is a link: the DBC file is not written through it.")
                     .arg(QDir::toNativeSeparators(dir));
        return false;
    }
    const QString name = cleanDbcName(fileName);
    plan->name = name;
    const QString base = name.left(name.size() - 4), ext = name.right(4);
    for (int n = 1; n <= 9999; ++n) {
        const QString candidate = n == 1 ? name : QStringLiteral("%1-%2%3").arg(base).arg(n).arg(ext);
        const QFileInfo fi(dir + Workspace::sep() + candidate);
        if (!taken(fi)) {
            if (n == 1)
                return true;
            plan->keepBothName = candidate;
            return true;
        }
        if (sameBytes(fi, bytes)) {
            plan->sameAs = candidate;
            return true;
        }
        if (n == 1)
            plan->clash = true;
    }
    *error = QStringLiteral("The folder \"%1\" holds too many files named like \"%2\".")
                 .arg(QDir::toNativeSeparators(dir), name);
    return false;
}

QString DbcPlacement::question() const
{
    const QString first = byteOrderLess(keepBothName, name) ? keepBothName : name;
    return QStringLiteral("The project already keeps another file named %1 in its folder dbc.\n\n"
                          "Replace it with the imported file? (The usual choice for a newer version of the same "
                          "database.)\n\n"
                          "Yes: the imported file replaces %1.\n"
                          "No: both are kept; the imported file is stored as %2, and where both hold a message "
                          "the signal map takes it from %3 (the first in name order).")
        .arg(name, keepBothName, first);
}

bool storeCopy(const QString &projectDir, const QByteArray &bytes, const DbcPlacement &plan, bool replace,
               QString *storedName, QString *error)
{
    if (!plan.sameAs.isEmpty()) {
        *storedName = plan.sameAs;
        return true;
    }
    const QString dir = dbcDir(projectDir);
    if (QFileInfo(dir).isSymLink()) {
        *error = QStringLiteral("The folder \"%1\" is a link: the DBC file is not written through it.")
                     .arg(QDir::toNativeSeparators(dir));
        return false;
    }
    if (!QDir().mkpath(dir)) {
        *error = QStringLiteral("The folder \"%1\" cannot be created.").arg(QDir::toNativeSeparators(dir));
        return false;
    }
    const QString name = plan.clash && !replace ? plan.keepBothName : plan.name;
    if (name.isEmpty()) {
        *error = QStringLiteral("No name is free for \"%1\" in \"%2\".").arg(plan.name, QDir::toNativeSeparators(dir));
        return false;
    }
    if (!writeInFolder(dir, name, bytes, error))
        return false;
    *storedName = name;
    return true;
}

bool copyIntoProject(const QString &projectDir, const QString &fileName, const QByteArray &bytes, QString *storedName,
                     QString *error)
{
    DbcPlacement plan;
    return planCopy(projectDir, fileName, bytes, &plan, error)
           && storeCopy(projectDir, bytes, plan, false, storedName, error);
}

} // namespace SignalMapping
