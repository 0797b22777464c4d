// The settings file beside the configurator, which users may edit by hand:
// reading never fails, and writing the remembered project keeps every other
// line and reads back as the value written. The input is the value, a line
// feed, then the file.
#include "FuzzCommon.h"
#include "IniFile.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace {

QStringList lines(const QByteArray &bytes)
{
    QString all = QString::fromUtf8(bytes);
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

    QString error;
    FUZZ_CHECK(IniFile::writeString(path, QStringLiteral("lastproj"), QStringLiteral("projectname"), value, &error),
               "write refused: %s", qPrintable(error));
    QFile f(path);
    FUZZ_CHECK(f.open(QIODevice::ReadOnly), "written file unreadable");
    const QByteArray written = f.readAll();
    f.close();

    // Values as the program writes them: one line, no blanks around, not
    // wholly quoted (the profile rule drops such quotes).
    const bool plain = !value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r'))
        && value.trimmed() == value && !(value.size() >= 2 && value.startsWith('"') && value.endsWith('"'));
    if (plain) {
        const QString back = IniFile::readString(path, QStringLiteral("LastProj"), QStringLiteral("ProjectName"));
        FUZZ_CHECK(back == value, "wrote '%s', read '%s'", printable(value).constData(), printable(back).constData());
    }
    // Every other line stays: at most one line replaced, or one or two added.
    if (QString::fromUtf8(file).toUtf8() == file && plain) {
        const QStringList a = lines(file), b = lines(written);
        FUZZ_CHECK(b.size() >= a.size() && b.size() <= a.size() + 2, "%d lines became %d", int(a.size()),
                   int(b.size()));
        int same = 0;
        for (const QString &l : a)
            same += b.contains(l) ? 1 : 0;
        FUZZ_CHECK(same >= a.size() - 1, "%d of %d lines kept", same, int(a.size()));
    }
    return 0;
}
