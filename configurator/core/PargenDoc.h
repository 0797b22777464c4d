#pragma once
#include "ProjectDoc.h"
#include <QString>
#include <QStringList>

// The communication settings of a project (pargen.xml), as the window shows
// them. Texts of edit boxes are kept exactly as typed.
struct PargenSettings {
    int canBaud = 5;       // index into canBaudRates(), -1: none chosen
    int sendData = 0;      // 0 data change, 1 every Edit2 ms, 2 decide per frame
    QString delaySend = QStringLiteral("1000");
    QString timeOut = QStringLiteral("5");
    bool peer = false;
    bool filterFeca = false;
    QString timeOutFeca = QStringLiteral("1");
    QString profiId = QStringLiteral("1");
    int profiBaud = 10;    // always automatic detection
    bool profiModule = false;
    bool sendJ1939 = false;

    bool operator==(const PargenSettings &o) const;
    bool operator!=(const PargenSettings &o) const { return !(*this == o); }
};

namespace PargenDoc {

const QStringList &canBaudRates();
const QStringList &profiBaudRates();
// The twelve elements, in the order they are written.
const QStringList &elementNames();

// What the window shows when the project has no pargen.xml.
PargenSettings defaults();

// Fills *s from the root of pargen.xml. *s starts as defaults(); on a read
// failure it keeps what was read up to the failing element and *error says
// which element failed.
bool load(const XmlElement &root, PargenSettings *s, QString *error);

// The checks of "OK" in their order; false with the one message to show.
bool check(const PargenSettings &s, QString *message);

// The document written after the checks passed.
XmlElement build(const PargenSettings &s);

} // namespace PargenDoc
