// dbcbench: generates a large DBC file (by default 2,000 messages with
// 15,000 signals, with comments, attributes and value tables as the usual
// tools write them), reads it repeatedly and prints the time per reading
// (minimum and median) and the speed in MB/s. Then the peak memory of
// reading it, and of reading a large file in the manner of a vehicle
// maker's network database (about 50 MB: many nodes, long comments, units
// and receivers repeated, several attributes a signal), each in a process
// of its own, with its ratio to the file size; and of a file of very many
// small messages (a message line each, no signals: about 34 bytes of text a
// message), where the message record itself decides the ratio.
//   dbcbench [--messages N] [--signals N] [--runs N] [--write file.dbc]
//            [--large-mb N] (0 leaves the large file out)
//            [--small N] (messages of the small file, default 1,000,000; 0 leaves it out)
//            [--reference "command"] (run on the --dbc files with the file's path
//            appended, timed beside ours; by default canmatrix when a python3
//            has it, else none)
//            [--keep folder] (the generated files are written there and kept)
//   dbcbench --peak file.dbc   reads the file once, prints its peak memory
// Then --dbc of an empty file (what the program's start costs) and of 2,000
// and 20,000 messages: in the process, as the real program with its start,
// and the peer on the same files, each several runs.
#include "CommandLineMode.h"
#include "DbcCli.h"
#include "DbcFile.h"
#include "PeakMemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <optional>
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

// A network database as a maker's tool exports it: a few dozen nodes, each
// message with a comment of a sentence or two and several attributes, each
// signal with a comment, a unit from a short list, one to four receivers,
// start value, SPN and send type, value texts on small signals, and long
// names where a name is cut. Grows to about `megabytes`.
QByteArray generateLarge(int megabytes)
{
    QRandomGenerator rng(1939);
    const qint64 want = qint64(megabytes) * 1024 * 1024;
    QByteArray out;
    out.reserve(int(want + want / 8));
    QList<QByteArray> nodes;
    for (int i = 0; i < 40; ++i)
        nodes << "ECU_" + QByteArray::number(i) + (i % 3 ? "_Ctrl" : "_Gateway_Module");
    static const char *units[] = {"", "rpm", "%", "degC", "km/h", "kPa", "V", "A", "Nm", "l/h", "s", "bar", "m"};
    out += "VERSION \"\"\n\n\nNS_ :\n\tNS_DESC_\n\tCM_\n\tBA_DEF_\n\tBA_\n\tVAL_\n\tBA_DEF_DEF_\n\tSIG_VALTYPE_\n\nBS_:\n\nBU_:";
    for (const QByteArray &n : nodes)
        out += ' ' + n;
    out += "\n\n";
    QByteArray comments, attributes, values;
    const QByteArray sentence = " is sent while the ignition is on; its content follows the application's data "
                                "dictionary, and a value beyond the range reads as not available.";
    for (int m = 0; out.size() + comments.size() + attributes.size() + values.size() < want; ++m) {
        const uint32_t id = 0x80000000u | (uint32_t(3 + m % 5) << 26) | (uint32_t(0xF0 + (m / 256) % 16) << 16) |
                            (uint32_t(m % 256) << 8) | uint32_t((m / 4096) % 240);
        const QByteArray ids = QByteArray::number(id);
        const QByteArray name = "MSG_" + QByteArray::number(m) + "_Powertrain_Status";
        out += "BO_ " + ids + ' ' + name + ": 8 " + nodes[m % nodes.size()] + '\n';
        int bit = 0;
        for (int s = 0; bit < 64; ++s) {
            const int len = std::max(1, std::min(64 - bit, 1 + int(rng.bounded(16))));
            const QByteArray sig = "Sig_" + QByteArray::number(m) + '_' + QByteArray::number(s) + "_Measured_Value";
            out += " SG_ " + sig + " : " + QByteArray::number(bit) + '|' + QByteArray::number(len) + "@1+ (" +
                   QByteArray::number(0.125 * (1 + rng.bounded(8)), 'g', 17) + ",-" + QByteArray::number(rng.bounded(50)) +
                   ") [0|" + QByteArray::number(rng.bounded(10000)) + "] \"" + units[rng.bounded(13)] + "\" ";
            const int receivers = 1 + int(rng.bounded(4));
            for (int r = 0; r < receivers; ++r)
                out += (r ? "," : "") + nodes[(m + 7 * r + 1) % nodes.size()];
            out += '\n';
            bit += len;
            comments += "CM_ SG_ " + ids + ' ' + sig + " \"Measured value " + QByteArray::number(s) + sentence + "\";\n";
            attributes += "BA_ \"SPN\" SG_ " + ids + ' ' + sig + ' ' + QByteArray::number(rng.bounded(524288)) + ";\n";
            attributes += "BA_ \"GenSigStartValue\" SG_ " + ids + ' ' + sig + " 0;\n";
            attributes += "BA_ \"GenSigSendType\" SG_ " + ids + ' ' + sig + ' ' + QByteArray::number(rng.bounded(3)) + ";\n";
            if (s % 7 == 3)
                attributes += "BA_ \"SystemSignalLongSymbol\" SG_ " + ids + ' ' + sig + " \"" + sig +
                              "_With_Its_Name_Not_Cut_Short\";\n";
            if (len <= 2)
                values += "VAL_ " + ids + ' ' + sig + " 3 \"Not available\" 2 \"Error\" 1 \"On\" 0 \"Off\" ;\n";
        }
        out += '\n';
        comments += "CM_ BO_ " + ids + " \"Status message " + QByteArray::number(m) + sentence + "\";\n";
        attributes += "BA_ \"GenMsgCycleTime\" BO_ " + ids + ' ' + QByteArray::number(10 * (1 + m % 100)) + ";\n";
        attributes += "BA_ \"GenMsgSendType\" BO_ " + ids + " 0;\n";
        attributes += "BA_ \"VFrameFormat\" BO_ " + ids + " 3;\n";
    }
    out += comments;
    out += "BA_DEF_ BO_ \"GenMsgCycleTime\" INT 0 65535;\nBA_DEF_ BO_ \"GenMsgSendType\" INT 0 8;\n"
           "BA_DEF_ SG_ \"SPN\" INT 0 524287;\nBA_DEF_ SG_ \"GenSigStartValue\" INT 0 2147483647;\n"
           "BA_DEF_ SG_ \"GenSigSendType\" INT 0 8;\nBA_DEF_ SG_ \"SystemSignalLongSymbol\" STRING ;\n"
           "BA_DEF_ BO_ \"VFrameFormat\" ENUM \"StandardCAN\",\"ExtendedCAN\",\"reserved\",\"J1939PG\";\n"
           "BA_DEF_DEF_ \"GenMsgCycleTime\" 0;\nBA_DEF_DEF_ \"SPN\" 0;\nBA_DEF_DEF_ \"VFrameFormat\" \"J1939PG\";\n";
    out += attributes;
    out += values;
    return out;
}

// Messages without signals, as a gateway's catalogue exports them.
QByteArray generateSmall(int messages)
{
    QByteArray out = "VERSION \"generated\"\n\nNS_ :\n\nBS_:\n\nBU_: Engine Gateway\n\n";
    out.reserve(qsizetype(messages) * 34 + 256);
    for (int m = 0; m < messages; ++m) {
        const uint32_t pf = 0xF0 + uint32_t(m / 256) % 16, ps = uint32_t(m % 256);
        const uint32_t id = 0x80000000u | (6u << 26) | (pf << 16) | (ps << 8) | uint32_t(m % 240);
        out += "BO_ " + QByteArray::number(id) + " M" + QByteArray::number(m) + ": 8 Engine\n";
    }
    return out;
}

double mb(qint64 bytes) { return double(bytes) / (1024.0 * 1024.0); }

bool writeBytes(const QString &path, const QByteArray &text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.flush()) {
        std::fprintf(stderr, "dbcbench: cannot write %s: %s\n", qPrintable(path), qPrintable(f.errorString()));
        return false;
    }
    return true;
}

// The child's part: read the file once and tell the peak memory before and
// after, and what is held once read ("peak <before> <after> <ms> <messages>
// <signals> <held>").
int measurePeak(const QString &path)
{
    const int64_t before = peakMemoryOwn(), resident = currentMemoryOwn();
    QElapsedTimer t;
    t.start();
    Dbc::File file;
    QString error;
    if (!Dbc::readFile(path, &file, &error)) {
        std::fprintf(stderr, "dbcbench: %s\n", qPrintable(error));
        return 1;
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    const int64_t after = peakMemoryOwn(), held = currentMemoryOwn() - resident;
    long long signalCount = 0;
    for (const Dbc::Message &m : file.messages)
        signalCount += m.signalList.size();
    std::printf("peak %lld %lld %.1f %lld %lld %lld\n", (long long)before, (long long)after, ms,
                (long long)file.messages.size(), signalCount, (long long)held);
    return 0;
}

// Runs --peak on the bytes in a process of its own and prints its line;
// the file is kept under `keep` when given.
bool reportPeak(const QString &what, const QByteArray &text, const QString &keep, const QString &keptName)
{
    QTemporaryDir dir;
    const QString path = keep.isEmpty() ? dir.filePath(QStringLiteral("bench.dbc")) : QDir(keep).filePath(keptName);
    if (!writeBytes(path, text))
        return false;
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--peak"), path});
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::fprintf(stderr, "dbcbench: reading %s failed: %s\n", qPrintable(what), p.readAllStandardError().constData());
        return false;
    }
    const QByteArray said = p.readAllStandardOutput().trimmed();
    const QList<QByteArray> f6 = said.split(' ');
    if (f6.size() != 7 || f6[0] != "peak") {
        std::fprintf(stderr, "dbcbench: reading %s gave \"%s\"\n", qPrintable(what), said.constData());
        return false;
    }
    const qint64 held = f6[6].toLongLong();
    const qint64 before = f6[1].toLongLong(), after = f6[2].toLongLong();
    if (before <= 0) {
        std::printf("%s: %.2f MB, %s messages, %s signals, read in %s ms; peak memory not known here\n",
                    qPrintable(what), mb(text.size()), f6[4].constData(), f6[5].constData(), f6[3].constData());
        return true;
    }
    const double readS = f6[3].toDouble() / 1000.0;
    std::printf("%s: %.2f MB, %s messages, %s signals, read in %s ms (%.1f MB/s, %.0f messages/s)\n"
                "  peak memory %.1f MB before reading, %.1f MB after: %.1f MB for reading, %.2f times the file\n",
                qPrintable(what), mb(text.size()), f6[4].constData(), f6[5].constData(), f6[3].constData(),
                readS > 0 ? mb(text.size()) / readS : 0.0, readS > 0 ? f6[4].toDouble() / readS : 0.0, mb(before),
                mb(after), mb(after - before), double(after - before) / double(text.size()));
    if (held > 0)
        std::printf("  held by the file read: %.1f MB, %.2f times the file\n", mb(held),
                    double(held) / double(text.size()));
    return true;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double minimum(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }

// Milliseconds of a process run to its end, output dropped; negative when it
// cannot be started or fails.
double timeProcess(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    return double(t.nsecsElapsed()) / 1e6;
}

// Runs of a command; empty when one fails.
std::vector<double> timeRuns(const QString &program, const QStringList &args, int runs)
{
    std::vector<double> ms;
    for (int r = 0; r < runs; ++r) {
        const double one = timeProcess(program, args);
        if (one < 0)
            return {};
        ms.push_back(one);
    }
    return ms;
}

void printRuns(const char *what, const std::vector<double> &ms, qint64 bytes, int messages)
{
    const double med = median(ms);
    std::printf("  %-36s min %8.1f ms, median %8.1f ms (%zu runs); at the median %.1f MB/s, %.0f messages/s\n", what,
                minimum(ms), med, ms.size(), mb(bytes) / (med / 1000.0), messages / (med / 1000.0));
}

// The peer the --dbc figures are compared with: canmatrix, the open-source
// Python library for CAN databases, loading the whole file and printing a
// list of its frames, the nearest it comes to --dbc. Its own converter
// writes a whole other file, which is more work than a list.
const char kPeerScript[] =
    "import sys, canmatrix.formats\n"
    "db = canmatrix.formats.loadp_flat(sys.argv[1])\n"
    "rows = ['message,id,extended,pgn,source_address,priority,length,cycle_ms,signals']\n"
    "for f in db.frames:\n"
    "    a = f.arbitration_id\n"
    "    x = a.extended\n"
    "    rows.append('%s,0x%0*X,%d,%s,%s,%s,%d,%s,%d' % (f.name, 8 if x else 3, a.id, x, a.pgn if x else '',\n"
    "                a.j1939_source if x else '', a.j1939_priority if x else '', f.size, f.cycle_time or '',\n"
    "                len(f.signals)))\n"
    "sys.stdout.write('\\n'.join(rows) + '\\n')\n";

struct Peer {
    QString name;      // as printed
    QString program;
    QStringList args;  // the file's path goes after them
};

// A Python 3 that has canmatrix: the one found first along PATH, else the
// system's own (a Python of a user's environment may lack the system's
// packages).
std::optional<Peer> findCanmatrix()
{
    QStringList candidates;
    for (const QString &found : {QStandardPaths::findExecutable(QStringLiteral("python3")),
                                 QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")})})
        if (!found.isEmpty() && !candidates.contains(found))
            candidates << found;
    for (const QString &python : candidates) {
        QProcess p;
        p.start(python, {QStringLiteral("-c"), QStringLiteral("import canmatrix.formats")});
        if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return Peer{QStringLiteral("canmatrix (%1), loading the file and listing its frames").arg(python), python,
                        {QStringLiteral("-c"), QString::fromLatin1(kPeerScript)}};
    }
    return std::nullopt;
}

// --dbc of a generated file of that many messages, in the process (reading
// and the CSV listing) and as the real program, and the peer on the same
// file, each several runs.
bool benchDbcMode(int messages, int runs, const QString &configurator, const std::optional<Peer> &peer,
                  const QString &keep)
{
    const QByteArray text = generate(messages, messages * 15 / 2);
    QTemporaryDir dir;
    const QString path = keep.isEmpty() ? dir.filePath(QStringLiteral("mode.dbc"))
                                        : QDir(keep).filePath(QStringLiteral("mode-%1.dbc").arg(messages));
    if (!writeBytes(path, text))
        return false;
    std::printf("--dbc of %d messages, %d signals (%.2f MB):\n", messages, messages * 15 / 2, mb(text.size()));
    std::vector<double> inProcess;
    qint64 csvBytes = 0;
    for (int r = 0; r < runs; ++r) {
        QString out, err;
        QElapsedTimer t;
        t.start();
        if (CommandLineMode::run({QStringLiteral("--dbc"), path}, &out, &err) != 0) {
            std::fprintf(stderr, "dbcbench: --dbc refused the generated file: %s\n", qPrintable(err));
            return false;
        }
        inProcess.push_back(double(t.nsecsElapsed()) / 1e6);
        csvBytes = out.toUtf8().size();
    }
    printRuns("ours, in the process:", inProcess, text.size(), messages);
    std::printf("  (%lld bytes of CSV)\n", (long long)csvBytes);
    std::vector<double> program;
    if (!configurator.isEmpty()) {
        program = timeRuns(configurator, {QStringLiteral("--dbc"), path}, runs);
        if (program.empty())
            std::printf("  the program failed on the file\n");
        else
            printRuns("ours, the program (start included):", program, text.size(), messages);
    }
    if (!peer) {
        std::printf("  peer: not installed (canmatrix, Debian's python3-canmatrix), or --reference \"command\"\n");
        return true;
    }
    const std::vector<double> theirs = timeRuns(peer->program, peer->args + QStringList{path}, runs);
    if (theirs.empty()) {
        std::printf("  peer %s: failed on the file\n", qPrintable(peer->name));
        return true;
    }
    std::printf("  peer: %s\n", qPrintable(peer->name));
    printRuns("peer (its start included):", theirs, text.size(), messages);
    const std::vector<double> &ours = program.empty() ? inProcess : program;
    const double byMedian = median(ours) / median(theirs), byMinimum = minimum(ours) / minimum(theirs);
    std::printf("  ours%s takes %.3f of the peer's time at the median (1/%.1f), %.3f at the minimum (1/%.1f): %s\n",
                program.empty() ? " (in the process)" : "", byMedian, 1 / byMedian, byMinimum, 1 / byMinimum,
                byMedian <= 0.05 ? "within a twentieth" : "more than a twentieth");
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int messages = 2000, signalCount = 15000, runs = 15, largeMb = 50, small = 1000000;
    QString writeTo, reference, keep;
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--peak"))
        return measurePeak(args[2]);
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--messages")) messages = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--signals")) signalCount = std::max(0, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--runs")) runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--write")) writeTo = args[i + 1];
        else if (args[i] == QLatin1String("--large-mb")) largeMb = std::clamp(args[i + 1].toInt(), 0, 60);
        else if (args[i] == QLatin1String("--small")) small = std::clamp(args[i + 1].toInt(), 0, 1800000);
        else if (args[i] == QLatin1String("--reference")) reference = args[i + 1];
        else if (args[i] == QLatin1String("--keep")) keep = args[i + 1];
    }
    const QByteArray text = generate(messages, signalCount);
    if (!writeTo.isEmpty() && !writeBytes(writeTo, text))
        return 1;
    if (!keep.isEmpty() && !QDir().mkpath(keep)) {
        std::fprintf(stderr, "dbcbench: cannot make %s\n", qPrintable(keep));
        return 1;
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
    const double mid = ms[ms.size() / 2];
    std::printf("DBC file: %d messages, %d signals, %.2f MB\n", gotMessages, gotSignals, mb);
    std::printf("reading (%d runs): min %.1f ms, median %.1f ms; at the median %.1f MB/s, %.0f messages/s, "
                "%.0f signals/s\n",
                runs, ms.front(), mid, mb / (mid / 1000.0), gotMessages / (mid / 1000.0),
                gotSignals / (mid / 1000.0));

    // The --dbc listing of the same file, for scale.
    Dbc::File file;
    Dbc::ParseError error;
    Dbc::parse(text, &file, &error);
    QElapsedTimer t;
    t.start();
    const QString csv = DbcCli::messagesCsv(file);
    const double listMs = double(t.nsecsElapsed()) / 1e6;
    const qint64 csvBytes = csv.toUtf8().size();
    std::printf("message list as CSV: %.1f ms (%lld bytes): %.1f MB/s, %.0f messages/s\n", listMs, (long long)csvBytes,
                double(csvBytes) / (1024.0 * 1024.0) / (listMs / 1000.0), gotMessages / (listMs / 1000.0));

    // Beside the benchmark; found with its ".exe" on Windows.
    const QString configurator = QStandardPaths::findExecutable(QStringLiteral("Marvold_V19392Uvova"),
                                                                {QCoreApplication::applicationDirPath()});
    const int modeRuns = std::min(runs, 7);
    if (!configurator.isEmpty()) {
        // What the program's start costs: --dbc of an empty file.
        QTemporaryDir dir;
        const QString empty = dir.filePath(QStringLiteral("empty.dbc"));
        if (!writeBytes(empty, QByteArray()))
            return 1;
        const std::vector<double> start = timeRuns(configurator, {QStringLiteral("--dbc"), empty}, 3 * modeRuns);
        if (start.empty())
            std::printf("--dbc of an empty file: the program failed\n");
        else
            std::printf("--dbc of an empty file (the program's start): min %.1f ms, median %.1f ms (%zu runs)\n",
                        minimum(start), median(start), start.size());
    }
    std::optional<Peer> peer;
    if (reference.isEmpty()) {
        peer = findCanmatrix();
    } else {
        QStringList words = QProcess::splitCommand(reference);
        if (!words.isEmpty())
            peer = Peer{QStringLiteral("\"%1\"").arg(reference), words.takeFirst(), words};
    }
    for (const int n : {2000, 20000})
        if (!benchDbcMode(n, modeRuns, configurator, peer, keep))
            return 1;

    // Memory, each file read in a process of its own.
    if (!reportPeak(QStringLiteral("generated file"), text, keep, QStringLiteral("generated.dbc")))
        return 1;
    if (largeMb > 0 && !reportPeak(QStringLiteral("large network database"), generateLarge(largeMb), keep,
                                    QStringLiteral("network.dbc")))
        return 1;
    if (small > 0) {
        const QByteArray smallText = generateSmall(small);
        std::printf("record sizes: message %zu bytes, signal %zu bytes; small file: %.1f bytes of text a message\n",
                    sizeof(Dbc::Message), sizeof(Dbc::Signal), double(smallText.size()) / small);
        if (!reportPeak(QStringLiteral("many small messages"), smallText, keep, QStringLiteral("small.dbc")))
            return 1;
    }
    return 0;
}
