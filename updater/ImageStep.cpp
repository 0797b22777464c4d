#include "ImageStep.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace ImageStep {

Image firmware(const QString &firmFile)
{
    return Image{0, firmFile, folderOf(firmFile), QStringLiteral("USB")};
}

QStringList firmwareCandidates(const QString &firmFile, const QString &programDir)
{
    QStringList out{firmFile};
    const QString name = firmFile.mid(folderOf(firmFile).size());
    if (name.isEmpty() || programDir.isEmpty())
        return out;
    const QString beside = QDir(programDir).filePath(QStringLiteral("MASTER/") + name);
    if (QFileInfo(beside).absoluteFilePath() != QFileInfo(QDir::fromNativeSeparators(firmFile)).absoluteFilePath())
        out << beside;
    return out;
}

Image findFirmware(const QString &firmFile, const QString &programDir)
{
    Image image = firmware(firmFile);
    image.source.clear();
    for (const QString &c : firmwareCandidates(firmFile, programDir)) {
        if (QFileInfo(c).isFile()) {
            image.source = c;
            break;
        }
    }
    return image;
}

QString firmwareNotFound(const QString &firmFile, const QString &programDir)
{
    QStringList folders;
    for (const QString &c : firmwareCandidates(firmFile, programDir)) {
        const QFileInfo f(QDir::fromNativeSeparators(c));
        folders << QDir::toNativeSeparators(f.absolutePath());
    }
    const QString name = firmFile.mid(folderOf(firmFile).size());
    QString text = QStringLiteral("Firmware %1 not found in %2").arg(name, folders.value(0));
    if (folders.size() > 1)
        text += QStringLiteral(" nor in %1").arg(folders[1]);
    return text;
}

Image project(const QString &binDir)
{
    return Image{1, binDir + QStringLiteral("bank.bin"), binDir, QStringLiteral("ParGen_")};
}

QString folderOf(const QString &path)
{
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? QString() : path.left(cut + 1);
}

QString readBackName(const QString &folder, const QString &prefix, const QDateTime &when)
{
    const QDate d = when.date();
    const QTime t = when.time();
    return folder + prefix + QString::number(d.year()) + QString::number(d.month()) + QString::number(d.day())
        + QString::number(t.hour()) + QString::number(t.minute()) + QString::number(t.second())
        + QString::number(t.msec()) + QStringLiteral(".b79");
}

bool CompareFiles(const QString &imagePath, const QString &readBackPath)
{
    bool equal = false;
    {
        QFile image(imagePath);
        QFile back(readBackPath);
        if (image.open(QIODevice::ReadOnly) && back.open(QIODevice::ReadOnly)) {
            equal = true;
            while (equal && !image.atEnd()) {
                const QByteArray a = image.read(64 * 1024);
                if (a.isEmpty()) {
                    equal = false; // a read error before the end
                    break;
                }
                // A read-back that ends early differs.
                equal = back.read(a.size()) == a;
            }
        }
    }
    QFile::remove(readBackPath);
    return equal;
}

int progress(uint32_t cur, uint32_t start, uint32_t end)
{
    if (cur == start || end == start)
        return 0;
    const double v = double(uint32_t(cur - start)) / double(uint32_t(end - start)) * 100.0;
    return v >= 100.0 ? 100 : int(v);
}

} // namespace ImageStep
