#pragma once
// The simulator's end of the serial line, and the stop signals. Everything
// that depends on the operating system is behind these calls.
#include <cstdint>
#include <string>

namespace Line {

// Opens a pseudo-terminal and makes linkPath a symbolic link to its other
// end (an existing symbolic link there is replaced, anything else is not).
bool open(const std::string &linkPath, std::string &error);
std::string peerName(); // the device the link points to
// Waits up to timeoutMs (-1: no limit) for received bytes. >0 bytes read,
// 0 nothing within the time (or a stop request), -1 the line failed.
int read(uint8_t *buffer, int max, int timeoutMs);
bool write(const uint8_t *data, int n);
// Closes both ends and removes the link: the port disappears.
void close();

// SIGTERM / SIGINT end the simulator; waits and reads return early then.
void installStopSignals();
bool stopRequested();
// Sleeps for us microseconds unless a stop is requested first.
void sleepMicros(int64_t us);

} // namespace Line
