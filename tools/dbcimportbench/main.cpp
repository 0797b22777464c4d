// dbcimportbench: writes a DBC file of many small messages (by default
// 1,000,000, about 33 MB), opens it in the "Import DBC" window (offscreen)
// and prints the time until it is listed (with MB and messages a second)
// and the memory the process holds before, after reading and listing, and
// at its peak.
//   dbcimportbench [--messages N] [--keep file.dbc]
#include "UDbcImport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

// Resident and peak resident memory in MB, from the system's own figures
// (Linux); -1 where it gives none.
double statusMb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

QByteArray generate(int messages)
{
    QByteArray out = "VERSION \"generated\"\n\nNS_ :\n\nBS_:\n\nBU_: Engine Gateway\n\n";
    out.reserve(messages * 34 + 256);
    for (int m = 0; m < messages; ++m) {
        const uint32_t pf = 0xF0 + uint32_t(m / 256) % 16, ps = uint32_t(m % 256);
        const uint32_t id = 0x80000000u | (6u << 26) | (pf << 16) | (ps << 8) | uint32_t(m % 240);
        out += "BO_ " + QByteArray::number(id) + " M" + QByteArray::number(m) + ": 8 Engine\n";
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int messages = 1000000;
    QString keep;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--messages"))
            messages = args[++i].toInt();
        else if (args[i] == QLatin1String("--keep"))
            keep = args[++i];
    }
    QTemporaryDir dir;
    const QString path = keep.isEmpty() ? dir.filePath(QStringLiteral("big.dbc")) : keep;
    {
        QFile f(path);
        const QByteArray bytes = generate(messages);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    TFDbcImport d(DbcImport::Table::Receive);
    d.show();
    const double before = statusMb("VmRSS:");
    bool listed = false;
    QEventLoop loop;
    QObject::connect(&d, &TFDbcImport::fileRead, &loop, [&](bool ok) {
        listed = ok;
        loop.quit();
    });
    QElapsedTimer t;
    t.start();
    d.openFile(path);
    if (d.isReading())
        loop.exec();
    if (!listed && d.LV_Messages->model()->rowCount() == 0) {
        std::fprintf(stderr, "the file was not listed\n");
        return 1;
    }
    const qint64 ms = t.elapsed();
    QApplication::processEvents();
    std::printf("file: %d messages, %.1f MB\n", messages, QFileInfo(path).size() / 1048576.0);
    const double listedS = double(std::max<qint64>(1, ms)) / 1000.0;
    std::printf("listed: %d rows in %lld ms (reading off the window's thread, then the list): %.1f MB/s, "
                "%.0f messages/s\n",
                d.LV_Messages->model()->rowCount(), ms, QFileInfo(path).size() / 1048576.0 / listedS,
                d.LV_Messages->model()->rowCount() / listedS);
    std::printf("memory: %.0f MB before, %.0f MB listed, %.0f MB at the peak\n", before, statusMb("VmRSS:"),
                statusMb("VmHWM:"));
    return 0;
}
