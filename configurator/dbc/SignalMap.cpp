#include "SignalMap.h"

QStringList SignalMap::csvColumns() { return {}; }
QStringList SignalMap::csvCells(const SignalMapRow &) { return {}; }
QByteArray SignalMap::toCsv() const { return {}; }
QVector<QPair<int64_t, int>> SignalMap::carriedBits(const SignalMapRow &) { return {}; }

namespace SignalMapping {
QString dbcDir(const QString &projectDir) { return projectDir + QStringLiteral("/dbc"); }
bool readDbcFolder(const QString &, QVector<DbcSource> *sources, QString *) { sources->clear(); return true; }
const Dbc::Message *matchMessage(const QVector<DbcSource> &, int, uint32_t, int, QString *) { return nullptr; }
void buildSignalMap(const DataMap &, const XmlElement *, const XmlElement *, QVector<DbcSource> sources, SignalMap *map)
{
    *map = SignalMap();
    map->sources = std::move(sources);
}
bool BuildSignalMap(ProjectDocuments &, const QString &, SignalMap *map, QString *) { *map = SignalMap(); return true; }
bool copyIntoProject(const QString &, const QString &, QString *, QString *error) { *error = QStringLiteral("not yet"); return false; }
bool copyIntoProject(const QString &, const QString &, const QByteArray &, QString *, QString *error) { *error = QStringLiteral("not yet"); return false; }
} // namespace SignalMapping
