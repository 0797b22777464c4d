#include "J1939Name.h"

namespace J1939 {

Name Name::decode(uint64_t v)
{
    Name n;
    n.identityNumber = uint32_t(v & 0x1FFFFF);
    n.manufacturerCode = int((v >> 21) & 0x7FF);
    n.ecuInstance = int((v >> 32) & 0x7);
    n.functionInstance = int((v >> 35) & 0x1F);
    n.function = int((v >> 40) & 0xFF);
    n.reserved = int((v >> 48) & 0x1);
    n.vehicleSystem = int((v >> 49) & 0x7F);
    n.vehicleSystemInstance = int((v >> 56) & 0xF);
    n.industryGroup = int((v >> 60) & 0x7);
    n.arbitraryAddressCapable = ((v >> 63) & 1) != 0;
    return n;
}

uint64_t nameFromBytes(const uint8_t bytes[8])
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= uint64_t(bytes[i]) << (8 * i);
    return v;
}

Name Name::fromBytes(const uint8_t bytes[8])
{
    return decode(nameFromBytes(bytes));
}

uint64_t Name::encode() const
{
    return uint64_t(identityNumber & 0x1FFFFF) | (uint64_t(manufacturerCode & 0x7FF) << 21)
        | (uint64_t(ecuInstance & 0x7) << 32) | (uint64_t(functionInstance & 0x1F) << 35)
        | (uint64_t(function & 0xFF) << 40) | (uint64_t(reserved & 0x1) << 48)
        | (uint64_t(vehicleSystem & 0x7F) << 49) | (uint64_t(vehicleSystemInstance & 0xF) << 56)
        | (uint64_t(industryGroup & 0x7) << 60) | (uint64_t(arbitraryAddressCapable ? 1 : 0) << 63);
}

QString nameText(uint64_t name)
{
    return QStringLiteral("0x%1").arg(name, 16, 16, QLatin1Char('0')).toUpper().replace(0, 2, QStringLiteral("0x"));
}

bool nameOfText(const QString &given, uint64_t *name)
{
    QString text = given.trimmed();
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        text = text.mid(2);
    if (text.isEmpty() || text.size() > 16)
        return false;
    for (QChar c : text)
        if (!c.isDigit() && !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
            return false;
    bool ok = false;
    const uint64_t v = text.toULongLong(&ok, 16);
    if (!ok)
        return false;
    *name = v;
    return true;
}

namespace {

// Functions 0..127, the same in every industry group.
const char *const kCommonFunctions[] = {
    "Engine",                                  // 0
    "Auxiliary Power Unit",                    // 1
    "Electric Propulsion Control",             // 2
    "Transmission",                            // 3
    "Battery Pack Monitor",                    // 4
    "Shift Control",                           // 5
    "Power Take-Off (Main or Rear)",           // 6
    "Axle, Steering",                          // 7
    "Axle, Drive",                             // 8
    "Brakes, System Controller",               // 9
    "Brakes, Steer Axle",                      // 10
    "Brakes, Drive Axle",                      // 11
    "Retarder, Engine",                        // 12
    "Retarder, Driveline",                     // 13
    "Cruise Control",                          // 14
    "Fuel System",                             // 15
    "Steering Controller",                     // 16
    "Suspension, Steer Axle",                  // 17
    "Suspension, Drive Axle",                  // 18
    "Instrument Cluster",                      // 19
    "Trip Recorder",                           // 20
    "Cab Climate Control",                     // 21
    "Aerodynamic Control",                     // 22
    "Vehicle Navigation",                      // 23
    "Vehicle Security",                        // 24
    "Network Interconnect ECU",                // 25
    "Body Controller",                         // 26
    "Power Take-Off (Secondary or Front)",     // 27
    "Off-Vehicle Gateway",                     // 28
    "Virtual Terminal (in cab)",               // 29
    "Management Computer",                     // 30
    "Propulsion Battery Charger",              // 31
    "Headway Controller",                      // 32
    "System Monitor",                          // 33
    "Hydraulic Pump Controller",               // 34
    "Suspension, System Controller",           // 35
    "Pneumatic, System Controller",            // 36
    "Cab Controller",                          // 37
    "Tire Pressure Control",                   // 38
    "Ignition Control Module",                 // 39
    "Seat Control",                            // 40
    "Lighting, Operator Controls",             // 41
    "Water Pump Control",                      // 42
    "Transmission Display",                    // 43
    "Exhaust Emission Control",                // 44
    "Vehicle Dynamic Stability Control",       // 45
    "Oil Sensor Unit",                         // 46
    "Information System Controller",           // 47
    "Ramp Control",                            // 48
    "Clutch/Converter Control",                // 49
    "Auxiliary Heater",                        // 50
    "Forward-Looking Collision Warning",       // 51
    "Chassis Controller",                      // 52
    "Alternator/Charging System",              // 53
    "Communications Unit, Cellular",           // 54
    "Communications Unit, Satellite",          // 55
    "Communications Unit, Radio",              // 56
    "Steering Column Unit",                    // 57
    "Fan Drive Controller",                    // 58
    "Starter",                                 // 59
    "Cab Display",                             // 60
    "File Server/Printer",                     // 61
    "On-Board Diagnostic Unit",                // 62
    "Engine Valve Controller",                 // 63
    "Endurance Braking",                       // 64
    "Gas Flow Measurement",                    // 65
    "I/O Controller",                          // 66
    "Electrical System Controller",            // 67
};
constexpr int kCommonCount = int(sizeof(kCommonFunctions) / sizeof(kCommonFunctions[0]));

} // namespace

QString functionName(int function, int, int)
{
    if (function >= 0 && function < kCommonCount)
        return QString::fromLatin1(kCommonFunctions[function]);
    if (function == 255)
        return QStringLiteral("Not Available");
    return QString();
}

QString industryGroupName(int industryGroup)
{
    switch (industryGroup) {
    case 0: return QStringLiteral("Global");
    case 1: return QStringLiteral("On-Highway Equipment");
    case 2: return QStringLiteral("Agricultural and Forestry Equipment");
    case 3: return QStringLiteral("Construction Equipment");
    case 4: return QStringLiteral("Marine");
    case 5: return QStringLiteral("Industrial, Process Control, Stationary");
    default: return QStringLiteral("Reserved");
    }
}

} // namespace J1939
