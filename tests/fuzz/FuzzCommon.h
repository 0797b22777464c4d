#pragma once
// Small helpers shared by the fuzz targets.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A property that does not hold is reported like a crash, so that libFuzzer
// keeps the input and the short run fails.
#define FUZZ_CHECK(cond, ...)                                                  \
    do {                                                                       \
        if (!(cond)) {                                                         \
            std::fprintf(stderr, "property failed: %s (%s:%d)\n", #cond,       \
                         __FILE__, __LINE__);                                  \
            std::fprintf(stderr, __VA_ARGS__);                                 \
            std::fprintf(stderr, "\n");                                        \
            std::abort();                                                      \
        }                                                                      \
    } while (0)

inline QByteArray fuzzBytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), int(size));
}

inline QByteArray printable(const QString &s)
{
    return s.toUtf8().toPercentEncoding(" $+-");
}
