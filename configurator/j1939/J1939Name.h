#pragma once
#include <QString>
#include <cstdint>

// The NAME an ECU claims its address with (SAE J1939-81): 64 bits, sent low
// byte first in the Address Claimed message. Fields from bit 0 up.
namespace J1939 {

struct Name {
    uint32_t identityNumber = 0;  // 21 bits
    int manufacturerCode = 0;     // 11 bits
    int ecuInstance = 0;          // 3 bits
    int functionInstance = 0;     // 5 bits
    int function = 0;             // 8 bits
    int reserved = 0;             // 1 bit
    int vehicleSystem = 0;        // 7 bits
    int vehicleSystemInstance = 0; // 4 bits
    int industryGroup = 0;        // 3 bits
    bool arbitraryAddressCapable = false; // bit 63

    static Name decode(uint64_t value);
    // The eight data bytes of an Address Claimed message.
    static Name fromBytes(const uint8_t bytes[8]);
    // Fields wider than their bits are cut to them.
    uint64_t encode() const;
};

uint64_t nameFromBytes(const uint8_t bytes[8]);

// "0x8000000000001000": the form tables and CSV columns show.
QString nameText(uint64_t name);
// The inverse: 1 to 16 hexadecimal digits, "0x" optional; false on
// anything else.
bool nameOfText(const QString &text, uint64_t *name);

// The standard name of a function: 0 to 127 mean the same in every
// industry group, and the common ones of them are named; above 127 the
// meaning depends on the industry group and vehicle system, and is left
// unnamed. Empty when not known.
QString functionName(int function, int industryGroup = 0, int vehicleSystem = 0);
// "Global", "On-Highway Equipment", ...
QString industryGroupName(int industryGroup);

// The one who claims an address it cannot have answers from here.
constexpr int kNullAddress = 254;
constexpr uint32_t kPgnCommandedAddress = 0xFED8;

} // namespace J1939
