#include "PgnCatalogue.h"
#include "J1939Id.h"

// Placeholder entries; the full table follows.
namespace J1939 {

const QVector<PgnInfo> &catalogue()
{
    static const QVector<PgnInfo> table = [] {
        QVector<PgnInfo> t;
        auto add = [&](int dp, uint32_t pgn, const char *acr, const char *name, int len, int prio, int rateMs, const char *rate) {
            PgnInfo i;
            i.dataPage = dp; i.pgn = pgn; i.acronym = QLatin1String(acr); i.name = QLatin1String(name);
            i.length = len; i.priority = prio; i.rateMs = rateMs; i.rate = QLatin1String(rate);
            t << i;
        };
        add(0, 0x0000, "TSC1", "Torque/Speed Control 1", 8, 3, 10, "10 ms");
        add(0, 0xEA00, "RQST", "Request", 3, 6, 0, "on request");
        add(0, 0xF004, "EEC1", "Electronic Engine Controller 1", 8, 3, 0, "engine speed dependent");
        add(0, 0xFECA, "DM1", "Active Diagnostic Trouble Codes", PgnInfo::kVariableLength, 6, 1000, "1 s and on change");
        add(0, 0xFEEE, "ET1", "Engine Temperature 1", 8, 6, 1000, "1 s");
        return t;
    }();
    return table;
}

const PgnInfo *findPgn(int dataPage, uint32_t pgn)
{
    pgn = normalisePgn(pgn);
    for (const PgnInfo &i : catalogue())
        if (i.dataPage == dataPage && i.pgn == pgn)
            return &i;
    return nullptr;
}

QVector<const PgnInfo *> searchCatalogue(const QString &text)
{
    QVector<const PgnInfo *> out;
    const QString t = text.trimmed();
    for (const PgnInfo &i : catalogue())
        if (t.isEmpty() || i.acronym.contains(t, Qt::CaseInsensitive) || i.name.contains(t, Qt::CaseInsensitive))
            out << &i;
    return out;
}

} // namespace J1939
