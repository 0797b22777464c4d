#pragma once
// Reads at an offset of an open file without moving what its QFile reads
// next, so that several threads can read one file at once. One file per
// platform.
#include <QString>

#include <cstdint>

class QFileDevice;

namespace Capture {

// A handle for readAt() (the file must stay open), or nullptr when the
// device cannot be read this way.
void *positionedHandle(QFileDevice *file);
// Up to n bytes at offset into buf: the bytes read (0 at the end), or -1
// with *error.
int64_t readAt(void *handle, int64_t offset, char *buf, int64_t n, QString *error);

} // namespace Capture
