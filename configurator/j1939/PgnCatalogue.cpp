#include "PgnCatalogue.h"
#include "IntegerText.h"
#include "J1939Id.h"

#include <QStringList>
#include <algorithm>
#include <iterator>
#include <utility>

namespace J1939 {

namespace {

constexpr int V = PgnInfo::kVariableLength;

const char *const kOnRequest = "on request";
const char *const kAsNeeded = "as needed";
const char *const kMaker = "as the manufacturer defines";

struct Entry {
    int dataPage;
    uint32_t pgn;
    const char *acronym;
    const char *name;
    int length;
    int priority;
    int rateMs;        // 0: not periodic
    const char *rate;  // null: "every <rateMs>"
};

// Sorted by data page, then PGN. Lengths, default priorities and rates are
// those the application, diagnostics, network management and transport
// layers give for each group.
const Entry kEntries[] = {
    // Commands and PDU1 groups (the low byte is the destination).
    {0, 0x0000, "TSC1", "Torque/Speed Control 1", 8, 3, 10, "every 10 ms (50 ms to a retarder)"},
    {0, 0x0100, "TC1", "Transmission Control 1", 8, 3, 50, nullptr},
    {0, 0x9300, "NM", "Name Management", 8, 6, 0, kAsNeeded},
    {0, 0x9E00, "DM29", "Regulated DTC Counts", 8, 6, 0, kOnRequest},
    {0, 0xA400, "DM30", "Scaled Test Results", V, 6, 0, kOnRequest},
    {0, 0xC100, "DM21", "Diagnostic Readiness 2", 8, 6, 0, kOnRequest},
    {0, 0xC200, "DM20", "Monitor Performance Ratio", V, 6, 0, kOnRequest},
    {0, 0xC300, "DM22", "Individual Clear/Reset of Active and Previously Active DTC", 8, 6, 0, kAsNeeded},
    {0, 0xC700, "ETP.DT", "Extended Transport Protocol Data Transfer", 8, 7, 0, kAsNeeded},
    {0, 0xC800, "ETP.CM", "Extended Transport Protocol Connection Management", 8, 7, 0, kAsNeeded},
    {0, 0xD300, "DM19", "Calibration Information", V, 6, 0, kOnRequest},
    {0, 0xD800, "DM15", "Memory Access Response", 8, 6, 0, kAsNeeded},
    {0, 0xD900, "DM14", "Memory Access Request", 8, 6, 0, kAsNeeded},
    {0, 0xDF00, "DM13", "Stop Start Broadcast", 8, 6, 0, kAsNeeded},
    {0, 0xE300, "DM7", "Command Non-Continuously Monitored Test", 8, 6, 0, kAsNeeded},
    {0, 0xE800, "ACKM", "Acknowledgment", 8, 6, 0, kAsNeeded},
    {0, 0xEA00, "RQST", "Request", 3, 6, 0, kAsNeeded},
    {0, 0xEB00, "TP.DT", "Transport Protocol Data Transfer", 8, 7, 0, kAsNeeded},
    {0, 0xEC00, "TP.CM", "Transport Protocol Connection Management", 8, 7, 0, kAsNeeded},
    {0, 0xEE00, "AC", "Address Claimed", 8, 6, 0, kAsNeeded},
    {0, 0xEF00, "PropA", "Proprietary A", V, 6, 0, kMaker},

    // Broadcast groups (PDU2).
    {0, 0xF000, "ERC1", "Electronic Retarder Controller 1", 8, 6, 100, nullptr},
    {0, 0xF001, "EBC1", "Electronic Brake Controller 1", 8, 6, 100, nullptr},
    {0, 0xF002, "ETC1", "Electronic Transmission Controller 1", 8, 3, 10, nullptr},
    {0, 0xF003, "EEC2", "Electronic Engine Controller 2", 8, 3, 50, nullptr},
    {0, 0xF004, "EEC1", "Electronic Engine Controller 1", 8, 3, 0, "engine speed dependent"},
    {0, 0xF005, "ETC2", "Electronic Transmission Controller 2", 8, 6, 100, nullptr},
    {0, 0xF00E, "AT1IG1", "Aftertreatment 1 Intake Gas 1", 8, 6, 50, nullptr},
    {0, 0xF00F, "AT1OG1", "Aftertreatment 1 Outlet Gas 1", 8, 6, 50, nullptr},
    {0, 0xFD80, "DM28", "Permanent DTCs", V, 6, 0, kOnRequest},
    {0, 0xFDB5, "DM23", "Emission-Related Previously Active DTCs", V, 6, 0, kOnRequest},
    {0, 0xFDB6, "DM24", "SPN Support", V, 6, 0, kOnRequest},
    {0, 0xFDB7, "DM25", "Expanded Freeze Frame", V, 6, 0, kOnRequest},
    {0, 0xFDB8, "DM26", "Diagnostic Readiness 3", 8, 6, 0, kOnRequest},
    {0, 0xFDC5, "ECUID", "ECU Identification Information", V, 6, 0, kOnRequest},

    // Generator sets: the generator's AC quantities.
    {0, 0xFDFB, "GPCACR", "Generator Phase C AC Reactive Power", 8, 3, 100, nullptr},
    {0, 0xFDFC, "GPCACP", "Generator Phase C AC Power", 8, 3, 100, nullptr},
    {0, 0xFDFD, "GPCAC", "Generator Phase C Basic AC Quantities", 8, 3, 100, nullptr},
    {0, 0xFDFE, "GPBACR", "Generator Phase B AC Reactive Power", 8, 3, 100, nullptr},
    {0, 0xFDFF, "GPBACP", "Generator Phase B AC Power", 8, 3, 100, nullptr},
    {0, 0xFE00, "GPBAC", "Generator Phase B Basic AC Quantities", 8, 3, 100, nullptr},
    {0, 0xFE01, "GPAACR", "Generator Phase A AC Reactive Power", 8, 3, 100, nullptr},
    {0, 0xFE02, "GPAACP", "Generator Phase A AC Power", 8, 3, 100, nullptr},
    {0, 0xFE03, "GPAAC", "Generator Phase A Basic AC Quantities", 8, 3, 100, nullptr},
    {0, 0xFE04, "GTACR", "Generator Total AC Reactive Power", 8, 3, 100, nullptr},
    {0, 0xFE05, "GTACP", "Generator Total AC Power", 8, 3, 100, nullptr},
    {0, 0xFE06, "GAAC", "Generator Average Basic AC Quantities", 8, 3, 100, nullptr},

    {0, 0xFE56, "AT1T1I", "Aftertreatment 1 Diesel Exhaust Fluid Tank 1 Information", 8, 6, 1000, nullptr},
    {0, 0xFE6B, "DI", "Driver's Identification", V, 6, 0, kOnRequest},
    {0, 0xFE6C, "TCO1", "Tachograph", 8, 3, 50, nullptr},
    {0, 0xFEA4, "ET2", "Engine Temperature 2", 8, 6, 1000, nullptr},
    {0, 0xFEAE, "AIR1", "Air Supply Pressure", 8, 6, 1000, nullptr},
    {0, 0xFEBD, "FD", "Fan Drive", 8, 6, 1000, nullptr},
    {0, 0xFEBE, "EEC4", "Electronic Engine Controller 4", 8, 6, 0, kOnRequest},
    {0, 0xFEBF, "EBC2", "Wheel Speed Information", 8, 6, 100, nullptr},
    {0, 0xFEC0, "SERV", "Service Information", V, 6, 0, kOnRequest},
    {0, 0xFEC1, "VDHR", "High Resolution Vehicle Distance", 8, 6, 1000, nullptr},

    // Diagnostic messages.
    {0, 0xFECA, "DM1", "Active Diagnostic Trouble Codes", V, 6, 1000, "every 1 s and on change"},
    {0, 0xFECB, "DM2", "Previously Active Diagnostic Trouble Codes", V, 6, 0, kOnRequest},
    {0, 0xFECC, "DM3", "Diagnostic Data Clear/Reset of Previously Active DTCs", 0, 6, 0, kOnRequest},
    {0, 0xFECD, "DM4", "Freeze Frame Parameters", V, 6, 0, kOnRequest},
    {0, 0xFECE, "DM5", "Diagnostic Readiness 1", 8, 6, 0, kOnRequest},
    {0, 0xFECF, "DM6", "Emission-Related Pending DTCs", V, 6, 0, kOnRequest},
    {0, 0xFED0, "DM8", "Test Results for Non-Continuously Monitored Systems", V, 6, 0, kOnRequest},
    {0, 0xFED3, "DM11", "Diagnostic Data Clear/Reset for Active DTCs", 0, 6, 0, kOnRequest},
    {0, 0xFED4, "DM12", "Emission-Related Active DTCs", V, 6, 0, kOnRequest},

    {0, 0xFED8, "CA", "Commanded Address", 9, 6, 0, kAsNeeded},
    {0, 0xFEDA, "SOFT", "Software Identification", V, 6, 0, kOnRequest},
    {0, 0xFEDB, "EFL/P2", "Engine Fluid Level/Pressure 2", 8, 6, 500, nullptr},
    {0, 0xFEDC, "IO", "Idle Operation", 8, 6, 0, kOnRequest},
    {0, 0xFEDF, "EEC3", "Electronic Engine Controller 3", 8, 6, 250, nullptr},
    {0, 0xFEE0, "VD", "Vehicle Distance", 8, 6, 100, nullptr},
    {0, 0xFEE1, "RC", "Retarder Configuration", V, 6, 5000, nullptr},
    {0, 0xFEE2, "TCFG", "Transmission Configuration", V, 6, 5000, nullptr},
    {0, 0xFEE3, "EC1", "Engine Configuration 1", V, 6, 5000, "every 5 s and on change"},
    {0, 0xFEE4, "SHUTDN", "Shutdown", 8, 6, 1000, nullptr},
    {0, 0xFEE5, "HOURS", "Engine Hours, Revolutions", 8, 6, 0, kOnRequest},
    {0, 0xFEE6, "TD", "Time/Date", 8, 6, 0, kOnRequest},
    {0, 0xFEE7, "VH", "Vehicle Hours", 8, 6, 0, kOnRequest},
    {0, 0xFEE8, "VDS", "Vehicle Direction/Speed", 8, 6, 1000, nullptr},
    {0, 0xFEE9, "LFC", "Fuel Consumption (Liquid)", 8, 6, 0, kOnRequest},
    {0, 0xFEEA, "VW", "Vehicle Weight", 8, 6, 0, kOnRequest},
    {0, 0xFEEB, "CI", "Component Identification", V, 6, 0, kOnRequest},
    {0, 0xFEEC, "VI", "Vehicle Identification", V, 6, 0, kOnRequest},
    {0, 0xFEED, "CCSS", "Cruise Control/Vehicle Speed Setup", 8, 6, 0, kOnRequest},
    {0, 0xFEEE, "ET1", "Engine Temperature 1", 8, 6, 1000, nullptr},
    {0, 0xFEEF, "EFL/P1", "Engine Fluid Level/Pressure 1", 8, 6, 500, nullptr},
    {0, 0xFEF0, "PTO", "Power Takeoff Information", 8, 6, 100, nullptr},
    {0, 0xFEF1, "CCVS", "Cruise Control/Vehicle Speed", 8, 6, 100, nullptr},
    {0, 0xFEF2, "LFE", "Fuel Economy (Liquid)", 8, 6, 100, nullptr},
    {0, 0xFEF3, "VP", "Vehicle Position", 8, 6, 5000, nullptr},
    {0, 0xFEF4, "TIRE", "Tire Condition", 8, 6, 10000, nullptr},
    {0, 0xFEF5, "AMB", "Ambient Conditions", 8, 6, 1000, nullptr},
    {0, 0xFEF6, "IC1", "Inlet/Exhaust Conditions 1", 8, 6, 500, nullptr},
    {0, 0xFEF7, "VEP1", "Vehicle Electrical Power 1", 8, 6, 1000, nullptr},
    {0, 0xFEF8, "TRF1", "Transmission Fluids 1", 8, 6, 1000, nullptr},
    {0, 0xFEF9, "AI", "Axle Information", 8, 6, 1000, nullptr},
    {0, 0xFEFA, "B", "Brakes", 8, 6, 1000, nullptr},
    {0, 0xFEFB, "RF", "Retarder Fluids", 8, 6, 1000, nullptr},
    {0, 0xFEFC, "DD", "Dash Display", 8, 6, 1000, nullptr},
    {0, 0xFEFD, "A1", "Alternate Fuel 1", 8, 6, 500, nullptr},
    {0, 0xFEFE, "AWPP", "Auxiliary Water Pump Pressure", 8, 6, 1000, nullptr},
    {0, 0xFEFF, "WFI", "Water in Fuel Indicator", 8, 6, 10000, nullptr},
    // Stands for the whole range 0xFF00 to 0xFFFF (see findPgn).
    {0, 0xFF00, "PropB", "Proprietary B", V, 6, 0, kMaker},

    {1, 0xEF00, "PropA2", "Proprietary A2", V, 6, 0, kMaker},
};

QString everyText(int ms)
{
    if (ms >= 1000 && ms % 1000 == 0)
        return QStringLiteral("every %1 s").arg(ms / 1000);
    return QStringLiteral("every %1 ms").arg(ms);
}

bool isHexDigits(const QString &t)
{
    if (t.isEmpty() || t.size() > 5)
        return false;
    for (QChar c : t) {
        const ushort u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
}

bool isDecimalDigits(const QString &t)
{
    if (t.isEmpty() || t.size() > 6)
        return false;
    for (QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// The 18-bit group number (data page bit 16) a search text spells, if any.
// Bare hexadecimal (no prefix, at least one letter) counts only when the
// caller asks: "EEC1", "DD" and "FD" are acronyms before they are numbers.
bool searchNumber(const QString &t, bool bareHex, uint32_t *number)
{
    QString digits;
    int base = 10;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        digits = t.mid(2);
        base = 16;
    } else if (t.startsWith(QLatin1Char('$'))) {
        digits = t.mid(1);
        base = 16;
    } else if (isDecimalDigits(t)) {
        digits = t;
    } else if (bareHex) {
        digits = t;
        base = 16;
    } else {
        return false;
    }
    if (base == 16 ? !isHexDigits(digits) : !isDecimalDigits(digits))
        return false;
    bool ok = false;
    const uint n = digits.toUInt(&ok, base);
    if (!ok || n > 0x1FFFF)
        return false;
    *number = n;
    return true;
}

bool matchesWords(const PgnInfo &i, const QStringList &words)
{
    for (const QString &w : words)
        if (!i.acronym.contains(w, Qt::CaseInsensitive) && !i.name.contains(w, Qt::CaseInsensitive))
            return false;
    return true;
}

} // namespace

const QVector<PgnInfo> &catalogue()
{
    static const QVector<PgnInfo> table = [] {
        QVector<PgnInfo> t;
        t.reserve(int(std::size(kEntries)));
        for (const Entry &e : kEntries) {
            PgnInfo i;
            i.dataPage = e.dataPage;
            i.pgn = e.pgn;
            i.acronym = QLatin1String(e.acronym);
            i.name = QString::fromUtf8(e.name);
            i.length = e.length;
            i.priority = e.priority;
            i.rateMs = e.rateMs;
            i.rate = e.rate ? QString::fromUtf8(e.rate) : everyText(e.rateMs);
            t << i;
        }
        return t;
    }();
    return table;
}

const PgnInfo *findPgn(int dataPage, uint32_t pgn)
{
    pgn = normalisePgn(pgn);
    const QVector<PgnInfo> &all = catalogue();
    auto at = [&](uint32_t p) -> const PgnInfo * {
        const auto it = std::lower_bound(all.begin(), all.end(), std::make_pair(dataPage, p),
                                         [](const PgnInfo &i, const std::pair<int, uint32_t> &k) {
                                             return std::make_pair(i.dataPage, i.pgn) < k;
                                         });
        return (it != all.end() && it->dataPage == dataPage && it->pgn == p) ? &*it : nullptr;
    };
    if (const PgnInfo *i = at(pgn))
        return i;
    if (dataPage == 0 && pgn >= 0xFF00)
        return at(0xFF00);
    return nullptr;
}

QVector<const PgnInfo *> searchCatalogue(const QString &text)
{
    const QVector<PgnInfo> &all = catalogue();
    QVector<const PgnInfo *> out;
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        for (const PgnInfo &i : all)
            out << &i;
        return out;
    }
    const QStringList words = t.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Best first: the acronym itself, the number, the acronym's start, the
    // whole text in the acronym, then in the name, then every word somewhere.
    QVector<const PgnInfo *> exact, byNumber, acronymStart, inAcronym, inName, byWords;
    for (const PgnInfo &i : all) {
        if (i.acronym.compare(t, Qt::CaseInsensitive) == 0)
            exact << &i;
        else if (i.acronym.startsWith(t, Qt::CaseInsensitive))
            acronymStart << &i;
        else if (i.acronym.contains(t, Qt::CaseInsensitive))
            inAcronym << &i;
        else if (i.name.contains(t, Qt::CaseInsensitive))
            inName << &i;
        else if (matchesWords(i, words))
            byWords << &i;
    }
    const bool anyText = !(exact.isEmpty() && acronymStart.isEmpty() && inAcronym.isEmpty() && inName.isEmpty()
                           && byWords.isEmpty());
    uint32_t number = 0;
    // A number names at most one entry.
    if (searchNumber(t, !anyText, &number)) {
        if (const PgnInfo *i = findPgn(int((number >> 16) & 1), number & 0xFFFF))
            byNumber << i;
    }
    for (const QVector<const PgnInfo *> *group : {&exact, &byNumber, &acronymStart, &inAcronym, &inName, &byWords})
        for (const PgnInfo *i : *group)
            if (!out.contains(i))
                out << i;
    return out;
}

QString lengthText(const PgnInfo &info)
{
    if (info.isVariable())
        return QStringLiteral("variable length");
    if (info.length == 0)
        return QStringLiteral("no data");
    if (info.length == 1)
        return QStringLiteral("1 byte");
    return QStringLiteral("%1 bytes").arg(info.length);
}

QString describe(const PgnInfo &info)
{
    return info.acronym + QStringLiteral(" \u2013 ") + info.name + QStringLiteral(", ") + lengthText(info)
        + QStringLiteral(", ") + info.rate;
}

QString describeCells(const QString &dataPageCell, const QString &pgnCell)
{
    const std::optional<int32_t> pgn = IntegerText::parse(pgnCell);
    if (!pgn)
        return QString();
    if (*pgn < 0 || *pgn > 0xFFFF)
        return QStringLiteral("%1: not a PGN (0x0000 to 0xFFFF)").arg(pgnCell.trimmed());
    const int dataPage = IntegerText::toIntDef(dataPageCell, 0) == 1 ? 1 : 0;
    if (const PgnInfo *info = findPgn(dataPage, uint32_t(*pgn)))
        return describe(*info);
    const QString where = dataPage ? QStringLiteral(" on data page 1") : QString();
    return pgnText(uint32_t(*pgn)) + where + QStringLiteral(": not in the catalogue");
}

} // namespace J1939
