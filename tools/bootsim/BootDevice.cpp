#include "BootDevice.h"

#include <cstdio>

namespace {
const char Hex[] = "0123456789ABCDEF";

int digit(uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Value of n upper-case hex digits at pos, or -1.
long field(const std::vector<uint8_t> &f, size_t pos, size_t n)
{
    if (pos + n > f.size())
        return -1;
    long v = 0;
    for (size_t i = 0; i < n; ++i) {
        const int d = digit(f[pos + i]);
        if (d < 0)
            return -1;
        v = v * 16 + d;
    }
    return v;
}

void appendText(std::vector<uint8_t> &out, const std::string &s) { out.insert(out.end(), s.begin(), s.end()); }

std::string hex(long v, int digits)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*lX", digits, v);
    return buf;
}
} // namespace

BootDevice::BootDevice(const Faults &f, uint8_t fill) : mem(MemorySize, fill), faults(f), rng(f.seed) {}

bool BootDevice::chance(double percent)
{
    if (percent <= 0)
        return false;
    std::uniform_real_distribution<double> d(0.0, 100.0);
    return d(rng) < percent;
}

Exchange BootDevice::negative(const std::string &code, std::string log)
{
    Exchange e;
    appendText(e.reply, code + " ERR.\r");
    e.log = std::move(log);
    return e;
}

Exchange BootDevice::handle(const std::vector<uint8_t> &received)
{
    Exchange e = answer(received);
    if (e.reply.size() >= 2 && chance(faults.slice)) {
        std::uniform_int_distribution<size_t> at(1, e.reply.size() - 1);
        e.cut = at(rng);
        ++sliced;
        e.log += ", sliced after byte " + std::to_string(e.cut);
    }
    return e;
}

Exchange BootDevice::answer(const std::vector<uint8_t> &received)
{
    ++count;
    if (faults.silentAfter >= 0 && count > faults.silentAfter) {
        Exchange e;
        e.log = "silent";
        return e;
    }
    std::vector<uint8_t> frame = received;
    if (!frame.empty() && chance(faults.corruptFrame)) {
        // What a framing error leaves behind: a byte that is no hex digit.
        std::uniform_int_distribution<size_t> at(0, frame.size() - 1);
        frame[at(rng)] = '~';
        ++injected;
    }

    const long sel = field(frame, 0, 2), addr = field(frame, 2, 6), code = field(frame, 8, 2),
               len = field(frame, 10, 4);
    const std::string codeText = code >= 0 ? hex(code, 2) : "??";
    if (sel < 0 || addr < 0 || code < 0 || len < 0) {
        ++malformed;
        return negative(codeText, "malformed header");
    }
    const std::string where = "0x" + hex(addr, 6);
    if (sel != 0) {
        ++malformed;
        return negative(codeText, "unknown memory selector " + hex(sel, 2));
    }
    if (code != 2 && code != 3) {
        ++malformed;
        return negative(codeText, "unknown command " + codeText);
    }
    if (len < 1 || len > 128) {
        ++malformed;
        return negative(codeText, "bad length " + hex(len, 4));
    }
    const bool isWrite = code == 2;
    std::vector<uint8_t> data;
    if (isWrite) {
        if (frame.size() != size_t(14 + 2 * len + 2)) {
            ++malformed;
            return negative(codeText, "write at " + where + ": frame of " + std::to_string(frame.size()) + " bytes");
        }
        uint8_t sum = 0;
        for (long i = 0; i < len; ++i) {
            const long b = field(frame, size_t(14 + 2 * i), 2);
            if (b < 0) {
                ++malformed;
                return negative(codeText, "write at " + where + ": bad data digit");
            }
            data.push_back(uint8_t(b));
            sum ^= uint8_t(b);
        }
        if (field(frame, size_t(14 + 2 * len), 2) != sum) {
            ++malformed;
            return negative(codeText, "write at " + where + ": checksum mismatch");
        }
    } else if (frame.size() != 14) {
        ++malformed;
        return negative(codeText, "read at " + where + ": frame of " + std::to_string(frame.size()) + " bytes");
    }
    if (addr < long(FirstAddress) || addr + len - 1 > long(LastAddress)) {
        ++refused;
        Exchange e = negative(codeText, "refused");
        e.refusal = std::string(isWrite ? "write" : "read") + " of " + std::to_string(len) + " bytes at " + where
            + " is outside 0x4000..0x27FFF";
        return e;
    }
    if (chance(faults.nak)) {
        ++injected;
        return negative(codeText, (isWrite ? "write at " : "read at ") + where + ": injected negative reply");
    }

    Exchange e;
    if (isWrite) {
        ++writes;
        std::copy(data.begin(), data.end(), mem.begin() + addr);
        appendText(e.reply, codeText + " O.K.\r");
        e.log = "write " + std::to_string(len) + " bytes at " + where;
    } else {
        ++reads;
        uint8_t sum = 0;
        for (long i = 0; i < len; ++i) {
            const uint8_t b = mem[size_t(addr + i)];
            e.reply.push_back(uint8_t(Hex[b >> 4]));
            e.reply.push_back(uint8_t(Hex[b & 15]));
            sum ^= b;
        }
        e.reply.push_back(uint8_t(Hex[sum >> 4]));
        e.reply.push_back(uint8_t(Hex[sum & 15]));
        e.log = "read " + std::to_string(len) + " bytes at " + where;
    }
    if (chance(faults.dropReply)) {
        ++injected;
        e.reply.clear();
        e.log += ", reply dropped";
    } else if (chance(faults.corruptReply)) {
        ++injected;
        std::uniform_int_distribution<size_t> at(0, e.reply.size() - 1);
        std::uniform_int_distribution<int> value(1, 255);
        const size_t i = at(rng);
        e.reply[i] = uint8_t(e.reply[i] ^ value(rng));
        e.log += ", reply corrupted";
    }
    return e;
}
