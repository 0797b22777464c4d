#include "IniFile.h"
#include "ProjectDoc.h"
#include "Windows1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringList>

namespace {

const QByteArray Bom("\xEF\xBB\xBF");

} // namespace

namespace IniFile {

Encoding detectEncoding(const QByteArray &bytes, QString *text)
{
    Encoding e;
    QByteArray body = bytes;
    if (body.startsWith(Bom)) {
        e.bom = true;
        body.remove(0, Bom.size());
    }
    // A second mark after the first is data, not skipped.
    QStringDecoder utf8(QStringConverter::Utf8,
                        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString decoded = utf8(body);
    if (utf8.hasError()) {
        e.utf8 = false;
        decoded = Windows1252::decode(body);
    }
    if (text)
        *text = decoded;
    return e;
}

QByteArray encodeFile(const QString &text, Encoding *encoding)
{
    QByteArray body;
    const bool held = encoding->utf8 ? (body = text.toUtf8(), true) : Windows1252::encode(text, &body);
    if (held) {
        const QByteArray bytes = encoding->bom ? Bom + body : body;
        // Bytes that would read back as something else are not written in
        // this form: code-page bytes that happen to form UTF-8, or a text
        // that itself starts with the mark's character.
        QString back;
        const Encoding seen = detectEncoding(bytes, &back);
        if (back == text && seen.bom == encoding->bom)
            return bytes;
    }
    // Else (the code page has no byte for a character, mostly) the whole
    // file goes over to UTF-8, marked so that no reader takes it for the
    // code page.
    encoding->utf8 = true;
    encoding->bom = true;
    return Bom + text.toUtf8();
}

} // namespace IniFile

namespace {

QStringList readLines(const QString &path, IniFile::Encoding *encoding = nullptr)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString all;
    const IniFile::Encoding e = IniFile::detectEncoding(f.readAll(), &all);
    if (encoding)
        *encoding = e;
    all.remove(QLatin1Char('\r'));
    QStringList lines = all.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// "[name]" -> name, or a null string for a line that opens no section.
QString sectionOf(const QString &line)
{
    const QString t = line.trimmed();
    if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
        return t.mid(1, t.size() - 2).trimmed();
    return QString();
}

bool keyLine(const QString &line, QString *key, QString *value)
{
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq < 0 || line.trimmed().startsWith(QLatin1Char(';')))
        return false;
    *key = line.left(eq).trimmed();
    *value = line.mid(eq + 1).trimmed();
    return true;
}

} // namespace

namespace IniFile {

QString readString(const QString &path, const QString &section, const QString &key, const QString &def)
{
    bool inSection = false;
    for (const QString &line : readLines(path)) {
        const QString s = sectionOf(line);
        if (!s.isNull()) {
            inSection = s.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        QString k, v;
        if (inSection && keyLine(line, &k, &v) && k.compare(key, Qt::CaseInsensitive) == 0) {
            // A value wholly in double quotes loses them, as the profile API does.
            if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))
                v = v.mid(1, v.size() - 2);
            return v;
        }
    }
    return def;
}

bool writeString(const QString &path, const QString &section, const QString &key,
                 const QString &value, QString *error)
{
    // An existing file that cannot be read would be replaced by this one
    // entry, losing every other line.
    if (QFileInfo::exists(path)) {
        QFile probe(path);
        if (!probe.open(QIODevice::ReadOnly)) {
            if (error)
                *error = QStringLiteral("Cannot read \"%1\": %2. The file was not changed.")
                             .arg(QDir::toNativeSeparators(path), probe.errorString());
            return false;
        }
    }
    // A new file is UTF-8 without a mark; an existing one keeps its form.
    IniFile::Encoding encoding;
    QStringList lines = readLines(path, &encoding);
    const QString entry = key + QLatin1Char('=') + value;
    int sectionLine = -1;
    int insertAt = -1;
    bool done = false;
    for (int i = 0; i < lines.size() && !done; ++i) {
        const QString s = sectionOf(lines[i]);
        if (!s.isNull()) {
            if (sectionLine >= 0)
                break; // end of our section
            if (s.compare(section, Qt::CaseInsensitive) == 0) {
                sectionLine = i;
                insertAt = i + 1;
            }
            continue;
        }
        if (sectionLine < 0)
            continue;
        QString k, v;
        if (keyLine(lines[i], &k, &v)) {
            if (k.compare(key, Qt::CaseInsensitive) == 0) {
                lines[i] = entry;
                done = true;
            }
        }
        if (!lines[i].trimmed().isEmpty())
            insertAt = i + 1;
    }
    if (!done) {
        if (sectionLine < 0) {
            lines << QLatin1Char('[') + section + QLatin1Char(']') << entry;
        } else {
            lines.insert(insertAt, entry);
        }
    }
    QString text;
    for (const QString &l : lines)
        text += l + QStringLiteral("\r\n");
    return ProjectDoc::writeFileAtomic(path, encodeFile(text, &encoding), error);
}

} // namespace IniFile
