#pragma once
#include <QString>
#include <cstddef>

// Standard output of the command-line modes, written and checked in one
// place: every byte goes out directly (no buffer that could lose the tail
// at exit), and the first failed write is kept, so that a mode never ends
// with 0 after losing output.
namespace StandardOutput {

// Before a mode runs: a closed pipe or a file past its size limit shows as a
// failed write, not as a signal that kills the process mid-write.
void begin();

// Writes all of it; false when a write failed, now or earlier (later
// writes are then dropped).
bool write(const char *data, size_t size);
bool failed();
// The reader went away (a closed pipe, as "| head").
bool brokenPipe();
// The system's reason of the failed write ("No space left on device").
QString errorText();
// Ends the process as a program killed by the closed pipe ends (on POSIX
// systems by SIGPIPE), without a message.
[[noreturn]] void endForBrokenPipe();
// Writes text to standard error; false when that failed.
bool writeError(const QByteArray &text);

} // namespace StandardOutput
