// The configuration image reader (--explain-image, --compare-image,
// --recover, the device read's length) on any bytes.
#include "FuzzCommon.h"
#include "ImageContents.h"
#include "ImageRecovery.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray image = fuzzBytes(data, size);
    QString error;
    const int length = ImageLayout::imageLength(image, &error);
    FUZZ_CHECK(length >= -1 && length <= ImageLayout::kMaxImageSize, "length %d", length);
    // The device read asks for more only while the length is not known yet.
    const int needed = ImageLayout::bytesToTellLength(image);
    FUZZ_CHECK(needed >= -1 && needed <= ImageLayout::kMaxImageSize, "needed %d", needed);
    if (needed >= 0 && needed <= image.size())
        FUZZ_CHECK(length >= 0 || error.contains(QLatin1String("byte offset")), "%s", printable(error).constData());
    if (length >= 0)
        FUZZ_CHECK(needed >= 0 && length >= needed, "length %d needed %d", length, needed);

    ImageLayout::Contents c;
    error.clear();
    if (!ImageLayout::parse(image, &c, &error)) {
        // Every refusal names where it lies.
        FUZZ_CHECK(error.contains(QLatin1String("byte offset")), "%s", printable(error).constData());
        return 0;
    }
    FUZZ_CHECK(c.size == image.size(), "size %d of %d", c.size, int(image.size()));
    for (const ImageLayout::Value &v : c.values)
        FUZZ_CHECK(v.offset >= 0 && v.offset < image.size(), "offset %d", v.offset);
    FUZZ_CHECK(ImageLayout::compare(c, c).empty(), "an image differs from itself");
    const QByteArray csv = ImageLayout::explainCsv(c);
    FUZZ_CHECK(csv.count('\n') == int(c.values.size()) + 1, "lines of the explanation");
    // The device read stops where the file ends (the parameter block counts
    // the timers in one byte; without it they cannot be counted).
    if (c.hasParameters && c.timerCount < 256)
        FUZZ_CHECK(length == image.size(), "length %d of %d", length, int(image.size()));

    // A recovered project gives the image back (recover() proves it itself;
    // here it must not crash on what it refuses).
    ImageRecovery::Documents docs;
    ImageRecovery::recover(image, &docs, &error);
    return 0;
}
