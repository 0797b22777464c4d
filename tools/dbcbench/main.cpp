// dbcbench: generates a large DBC file (by default 2,000 messages with
// 15,000 signals, with comments, attributes and value tables as the usual
// tools write them), reads it repeatedly and prints the time per reading
// (minimum and median) and the speed in MB/s.
//   dbcbench [--messages N] [--signals N] [--runs N] [--write file.dbc]
#include "DbcCli.h"
#include "DbcFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QByteArray generate(int messages, int signalCount)
{
    QRandomGenerator rng(40918);
    QByteArray out;
    out.reserve(messages * 1200);
    out += "VERSION \"generated\"\n\n\nNS_ :\n\tNS_DESC_\n\tCM_\n\tBA_DEF_\n\tBA_\n\tVAL_\n\tBA_DEF_DEF_\n"
           "\tSIG_VALTYPE_\n\nBS_:\n\nBU_: Engine Transmission Brake Body Gateway\n\n"
           "VAL_TABLE_ OnOff 3 \"Not available\" 2 \"Error\" 1 \"On\" 0 \"Off\" ;\n\n";
    static const char *nodes[] = {"Engine", "Transmission", "Brake", "Body"};
    QByteArray comments, attributes, values;
    int made = 0;
    for (int m = 0; m < messages; ++m) {
        const uint32_t pf = 0xF0 + uint32_t(m / 256) % 16, ps = uint32_t(m % 256);
        const uint32_t id = 0x80000000u | (6u << 26) | (pf << 16) | (ps << 8) | uint32_t(m % 240);
        const int want = (signalCount - made) / (messages - m);
        const QByteArray name = "MSG_" + QByteArray::number(m);
        out += "BO_ " + QByteArray::number(id) + ' ' + name + ": 8 " + nodes[m % 4] + '\n';
        int bit = 0;
        for (int s = 0; s < want; ++s) {
            const int len = s + 1 == want ? std::max(1, 64 - bit) : std::max(1, std::min(64 - bit, 1 + int(rng.bounded(16))));
            const QByteArray sig = name + "_SIG_" + QByteArray::number(s);
            const bool motorola = rng.bounded(4) == 0;
            const int start = motorola ? (bit / 8) * 8 + 7 - bit % 8 : bit;
            out += " SG_ " + sig + " : " + QByteArray::number(start) + '|' + QByteArray::number(len) +
                   (motorola ? "@0" : "@1") + (rng.bounded(3) == 0 ? '-' : '+') + " (" +
                   QByteArray::number(0.03125 * (1 + rng.bounded(32)), 'g', 17) + ",-" +
                   QByteArray::number(rng.bounded(300)) + ") [0|" + QByteArray::number(rng.bounded(100000)) +
                   "] \"unit\" Gateway,Body\n";
            bit = std::min(63, bit + len);
            if (rng.bounded(2) == 0)
                comments += "CM_ SG_ " + QByteArray::number(id) + ' ' + sig + " \"Signal " +
                            QByteArray::number(s) + " of message " + QByteArray::number(m) + ", \\\"quoted\\\"\";\n";
            attributes += "BA_ \"SPN\" SG_ " + QByteArray::number(id) + ' ' + sig + ' ' +
                          QByteArray::number(rng.bounded(524288)) + ";\n";
            if (len <= 2)
                values += "VAL_ " + QByteArray::number(id) + ' ' + sig + " 3 \"Not available\" 2 \"Error\" 1 \"On\" 0 \"Off\" ;\n";
        }
        made += want;
        out += '\n';
        comments += "CM_ BO_ " + QByteArray::number(id) + " \"Message " + QByteArray::number(m) + "\nsecond line\";\n";
        attributes += "BA_ \"GenMsgCycleTime\" BO_ " + QByteArray::number(id) + ' ' + QByteArray::number(10 * (1 + m % 100)) + ";\n";
    }
    out += comments;
    out += "BA_DEF_ BO_ \"GenMsgCycleTime\" INT 0 65535;\nBA_DEF_ SG_ \"SPN\" INT 0 524287;\n"
           "BA_DEF_ BO_ \"VFrameFormat\" ENUM \"StandardCAN\",\"ExtendedCAN\",\"reserved\",\"J1939PG\";\n"
           "BA_DEF_DEF_ \"GenMsgCycleTime\" 0;\nBA_DEF_DEF_ \"SPN\" 0;\nBA_DEF_DEF_ \"VFrameFormat\" \"J1939PG\";\n";
    out += attributes;
    out += values;
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int messages = 2000, signalCount = 15000, runs = 15;
    QString writeTo;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--messages")) messages = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--signals")) signalCount = std::max(0, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--runs")) runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--write")) writeTo = args[i + 1];
    }
    const QByteArray text = generate(messages, signalCount);
    if (!writeTo.isEmpty()) {
        QFile f(writeTo);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) {
            std::fprintf(stderr, "dbcbench: cannot write %s\n", qPrintable(writeTo));
            return 1;
        }
    }

    std::vector<double> ms;
    int gotMessages = 0, gotSignals = 0;
    for (int r = 0; r < runs; ++r) {
        Dbc::File file;
        Dbc::ParseError error;
        QElapsedTimer t;
        t.start();
        const bool ok = Dbc::parse(text, &file, &error);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        if (!ok) {
            std::fprintf(stderr, "dbcbench: the generated file is refused: %s\n", qPrintable(error.text()));
            return 1;
        }
        gotMessages = int(file.messages.size());
        gotSignals = 0;
        for (const Dbc::Message &m : file.messages)
            gotSignals += int(m.signalList.size());
    }
    std::sort(ms.begin(), ms.end());
    const double mb = double(text.size()) / (1024.0 * 1024.0);
    const double median = ms[ms.size() / 2];
    std::printf("DBC file: %d messages, %d signals, %.2f MB\n", gotMessages, gotSignals, mb);
    std::printf("reading (%d runs): min %.1f ms, median %.1f ms, %.1f MB/s at the median\n", runs, ms.front(), median,
                mb / (median / 1000.0));

    // The --dbc listing of the same file, for scale.
    Dbc::File file;
    Dbc::ParseError error;
    Dbc::parse(text, &file, &error);
    QElapsedTimer t;
    t.start();
    const QString csv = DbcCli::messagesCsv(file);
    std::printf("message list as CSV: %.1f ms (%lld bytes)\n", double(t.nsecsElapsed()) / 1e6,
                (long long)csv.toUtf8().size());
    return 0;
}
