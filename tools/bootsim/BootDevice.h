#pragma once
// The simulated boot loader: program memory and the answers to write (02)
// and read (03) frames, with optional faults. No I/O here.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

struct Faults {
    double corruptReply = 0;  // percent: one reply byte replaced
    double dropReply = 0;     // percent: the reply is not sent (the work is done)
    double nak = 0;           // percent: a negative reply, nothing done
    double corruptFrame = 0;  // percent: one received byte replaced by a non-digit
    long silentAfter = -1;    // exchanges answered before the device goes quiet
    double slice = 0;         // percent: the reply reaches the host in two parts, as
                              // through a USB serial adapter (not a fault: nothing is lost)
    uint32_t seed = 1;
};

struct Exchange {
    std::vector<uint8_t> reply; // empty: nothing is sent
    size_t cut = 0;             // > 0: the reply leaves in two parts, the second from this byte on
    std::string log;            // one line for the verbose log
    std::string refusal;        // non-empty: an access outside the writable memory
};

class BootDevice
{
public:
    static constexpr uint32_t MemorySize = 0x28000;
    static constexpr uint32_t FirstAddress = 0x4000;
    static constexpr uint32_t LastAddress = 0x27FFF;

    BootDevice(const Faults &faults, uint8_t fill);

    // frame without its carriage return
    Exchange handle(const std::vector<uint8_t> &frame);

    std::vector<uint8_t> &memory() { return mem; }
    long exchanges() const { return count; }
    long writes = 0, reads = 0, refused = 0, malformed = 0, injected = 0, sliced = 0;

private:
    Exchange answer(const std::vector<uint8_t> &frame);
    bool chance(double percent);
    Exchange negative(const std::string &code, std::string log);
    std::vector<uint8_t> mem;
    Faults faults;
    std::mt19937 rng;
    long count = 0;
};
