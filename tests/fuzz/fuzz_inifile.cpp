// The settings file beside the configurator, which users may edit by hand
// and Windows tools save with a UTF-8 mark or in the Windows code page:
// reading never fails; writing the remembered project keeps every other
// line, keeps the file's form (mark, UTF-8 or Windows-1252) unless the code
// page cannot hold the value, and reads back as the value written. The
// input is the value (UTF-8), a line feed, then the file.
#include "FuzzCommon.h"
#include "IniFile.h"
#include "Windows1252.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace {

const QByteArray Bom("\xEF\xBB\xBF");

QStringList lines(QString all)
{
    all.remove(QLatin1Char('\r'));
    QStringList l = all.split(QLatin1Char('\n'));
    if (!l.isEmpty() && l.last().isEmpty())
        l.removeLast();
    return l;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 8192)
        return -1;
    // Memory-backed where there is one: every write is synced to disk.
    static const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    static QTemporaryDir dir(base + QStringLiteral("/gw-fuzz-ini-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("Marvold_V19392UVOVABUS.ini"));
    const QByteArray input = fuzzBytes(data, size);
    const int cut = input.indexOf('\n');
    const QString value = QString::fromUtf8(cut < 0 ? input : input.left(cut));
    const QByteArray file = cut < 0 ? QByteArray() : input.mid(cut + 1);
    {
        QFile f(path);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(file) == file.size(), "setup");
    }
    IniFile::readString(path, QStringLiteral("lastproj"), QStringLiteral("projectname"));

    // The code page reads every byte as one character and writes it back.
    {
        QByteArray again;
        FUZZ_CHECK(Windows1252::encode(Windows1252::decode(file), &again) && again == file,
                   "Windows-1252 does not give the bytes back");
    }

    QString before;
    const IniFile::Encoding found = IniFile::detectEncoding(file, &before);
    FUZZ_CHECK(found.bom == file.startsWith(Bom), "mark seen wrongly");

    QString error;
    FUZZ_CHECK(IniFile::writeString(path, QStringLiteral("lastproj"), QStringLiteral("projectname"), value, &error),
               "write refused: %s", qPrintable(error));
    QFile f(path);
    FUZZ_CHECK(f.open(QIODevice::ReadOnly), "written file unreadable");
    const QByteArray written = f.readAll();
    f.close();

    QString after;
    const IniFile::Encoding wrote = IniFile::detectEncoding(written, &after);
    // The form is kept: a mark stays; UTF-8 stays UTF-8; the code page stays
    // unless it cannot hold the value (or its bytes would read as UTF-8),
    // and then the file is UTF-8 with a mark.
    FUZZ_CHECK(!found.bom || wrote.bom, "mark lost");
    if (found.utf8) {
        // A first line that starts with the mark's character (after a
        // dropped carriage return) needs the mark to stay.
        FUZZ_CHECK(wrote.utf8 && (wrote.bom == found.bom || after.startsWith(QChar(0xFEFF))),
                   "UTF-8 file written in another form");
    } else {
        QByteArray cp;
        const bool codePage = Windows1252::encode(after, &cp);
        const QByteArray mark = found.bom ? Bom : QByteArray();
        const bool inCodePage = codePage && written == mark + cp;
        const bool markedUtf8 = wrote.bom && wrote.utf8 && written == Bom + after.toUtf8();
        FUZZ_CHECK(inCodePage || markedUtf8, "code-page file written in neither the code page nor marked UTF-8");
        if (!Windows1252::canEncode(value))
            FUZZ_CHECK(markedUtf8, "value beyond the code page not written as marked UTF-8");
        if (markedUtf8 && !inCodePage && codePage) {
            // Left the code page although it holds the text: only when
            // its bytes would read back as something else.
            QString seen;
            const IniFile::Encoding e = IniFile::detectEncoding(mark + cp, &seen);
            FUZZ_CHECK(seen != after || e.bom != found.bom, "left the code page without need");
        }
    }

    // Values as the program writes them: one line, no blanks around, not
    // wholly quoted (the profile rule drops such quotes).
    const bool plain = !value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r'))
        && value.trimmed() == value && !(value.size() >= 2 && value.startsWith('"') && value.endsWith('"'));
    if (plain) {
        const QString back = IniFile::readString(path, QStringLiteral("LastProj"), QStringLiteral("ProjectName"));
        FUZZ_CHECK(back == value, "wrote '%s', read '%s'", printable(value).constData(), printable(back).constData());
        // Every other line stays: at most one line replaced, or one or two added.
        const QStringList a = lines(before), b = lines(after);
        FUZZ_CHECK(b.size() >= a.size() && b.size() <= a.size() + 2, "%d lines became %d", int(a.size()),
                   int(b.size()));
        int same = 0;
        for (const QString &l : a)
            same += b.contains(l) ? 1 : 0;
        FUZZ_CHECK(same >= a.size() - 1, "%d of %d lines kept", same, int(a.size()));
    }
    return 0;
}
