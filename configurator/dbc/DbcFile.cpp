#include "DbcFile.h"

namespace Dbc {

std::optional<int64_t> Signal::multiplexValue() const { return std::nullopt; }
int Signal::firstByte() const { return 0; }
int Signal::lastByte() const { return -1; }
const AttributeDefinition *File::definition(const QString &) const { return nullptr; }
const Message *File::findMessage(uint32_t) const { return nullptr; }
QString ParseError::text() const { return what; }
QString decodeText(const QByteArray &bytes) { return QString::fromUtf8(bytes); }
bool parse(const QByteArray &, File *file, ParseError *error)
{
    *file = File();
    error->what = QStringLiteral("not yet");
    return false;
}
bool readFile(const QString &, File *file, QString *error)
{
    *file = File();
    *error = QStringLiteral("not yet");
    return false;
}

} // namespace Dbc
