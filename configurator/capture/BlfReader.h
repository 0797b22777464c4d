#pragma once
#include "CanFrame.h"

#include <QString>
#include <cstdint>
#include <functional>

class QIODevice;

// Vector's binary logging format (BLF), read as a stream: the file header,
// then objects, most of them inside log containers (stored or
// zlib-compressed). CAN frames, CAN FD objects (classic frames in them) and
// error frames are handed on; other objects are counted. Private to
// CaptureReader, which holds the public interface.
namespace Capture {
namespace Blf {

// "LOGG": the first four bytes of every BLF file.
bool isBlf(const char *head, int n);

struct Events {
    // Threads that inflate log containers (1: all on the calling thread).
    // The events are the same for any number, in the same order, on the
    // calling thread.
    int jobs = 1;
    std::function<bool()> stopped;                 // polled between chunks (and containers)
    std::function<void(int64_t bytes)> progress;  // bytes taken from the device so far
    // A frame; channelNumber as the file numbers its channels (from 1).
    std::function<void(CanFrame &f, int channelNumber)> frame;
    std::function<void()> fd;                     // a CAN FD frame, skipped
    std::function<void()> other;                  // an object of another type
    std::function<void(int64_t offset)> unreadable; // byte offset in the file (of the container for inner objects)
};

enum class Result { Done, Stopped, NotBlf, ReadError };

// Reads dev from its current position to the end. *objects gets the count
// of objects read (containers not counted, their content is).
Result read(QIODevice *dev, const Events &events, int64_t *objects, QString *error);

// Object types read here.
enum ObjectType : uint32_t {
    kCanMessage = 1,
    kCanError = 2,
    kLogContainer = 10,
    kCanErrorExt = 73,
    kCanMessage2 = 86,
    kCanFdMessage = 100,
    kCanFdMessage64 = 101,
    kCanFdError64 = 104,
};

} // namespace Blf
} // namespace Capture
