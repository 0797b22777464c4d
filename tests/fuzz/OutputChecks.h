#pragma once
// Properties of the device outputs that must hold for any project the
// builders accept, shared by the targets that reach the builders.
#include "ConfigImage.h"
#include "FuzzCommon.h"
#include "GsdFile.h"
#include "ProjectDoc.h"
#include "ProjectSize.h"

#include <QList>
#include <QRegularExpression>

namespace OutputChecks {

inline uint32_t word(const QByteArray &image, int at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | uint8_t(image[at + i]);
    return v;
}

inline int rows(const XmlElement *root)
{
    return root ? int(root->children.size()) : 0;
}

// An accepted image is never longer than the device's project region and
// is laid out as its header says; a refused one comes with a message and no
// bytes.
inline void checkImage(const XmlElement *parGen, const XmlElement *rx, const XmlElement *tx,
                       const XmlElement *timers, bool *built = nullptr)
{
    QByteArray image("stale");
    QString error;
    const bool ok = BuildConfigurationImage(parGen, rx, tx, timers, &image, &error);
    if (built)
        *built = ok;
    if (!ok) {
        FUZZ_CHECK(!error.isEmpty() && image.isEmpty(), "refused image without message or with bytes");
        return;
    }
    FUZZ_CHECK(image.size() <= ConfigImage::kMaxImageSize, "image of %d bytes", int(image.size()));
    FUZZ_CHECK(image.size() >= 16, "image of %d bytes has no header", int(image.size()));
    const uint32_t w1 = 16 + 14 * uint32_t(rows(rx));
    const uint32_t w2 = w1 + 6 * uint32_t(rows(tx));
    const uint32_t w3 = w2 + (parGen ? 19 : 0);
    FUZZ_CHECK(word(image, 0) == 16 && word(image, 4) == w1 && word(image, 8) == w2 && word(image, 12) == w3,
               "header %u %u %u %u, want 16 %u %u %u", word(image, 0), word(image, 4), word(image, 8),
               word(image, 12), w1, w2, w3);
    FUZZ_CHECK(uint32_t(image.size()) == w3 + 4 * uint32_t(rows(timers)), "image of %d bytes, timers from %u",
               int(image.size()), w3);
    if (parGen) // number of timers, modulo 256
        FUZZ_CHECK(uint8_t(image[int(w2) + 18]) == uint8_t(rows(timers)), "timer count byte");
}

// An accepted GSD file is ASCII with CRLF after every line; every module
// holds 1 to 64 bytes, is numbered in order and has its slot line; the
// header's counts and lengths add up to the modules written. Most of the
// file is fixed text: its lines are scanned in place, and only the lines
// that carry numbers are read.
inline void checkGsd(const QByteArray &gsd)
{
    FUZZ_CHECK(gsd.endsWith("\r\n"), "GSD file does not end with CRLF");
    uchar bits = 0;
    for (char c : gsd)
        bits |= uchar(c);
    if (bits >= 0x80 || gsd.contains('\0')) {
        for (char c : gsd)
            FUZZ_CHECK(uchar(c) < 0x80 && c != 0, "GSD byte %d is not ASCII text", int(uchar(c)));
    }
    // Every line ends in CR LF and holds no other CR: as many CR as LF, and
    // a CR before every LF.
    FUZZ_CHECK(gsd.count('\r') == gsd.count('\n'), "%d CR for %d lines", int(gsd.count('\r')),
               int(gsd.count('\n')));

    static const QRegularExpression module(QStringLiteral(
        "^Module=\"(DI|DO)  \\(PORT(\\d+)\\)    \" 0x(42|82),0x([0-9A-F]{2}),0x00,0x([0-9A-F]{2,})$"));
    static const QRegularExpression slot(QStringLiteral("^Slot\\((\\d+)\\) = \"Slot (\\d+)\" (\\d+) (\\d+)$"));
    int modules = 0, slotLines = 0, lineNo = 0;
    long long in = 0, out = 0, maxModule = -1, maxIn = -1, maxOut = -1, maxData = -1;
    for (qsizetype from = 0, end; (end = gsd.indexOf('\n', from)) >= 0; from = end + 1) {
        ++lineNo;
        FUZZ_CHECK(end > from && gsd.at(end - 1) == '\r', "GSD line %d without CRLF", lineNo);
        const QByteArrayView raw(gsd.constData() + from, end - 1 - from);
        // Numbers stand only on lines that start with M or S.
        const char first = raw.isEmpty() ? '\0' : raw.front();
        if (first != 'M' && first != 'S')
            continue;
        if (raw.startsWith("Module=")) {
            const auto m = module.match(QString::fromLatin1(raw));
            FUZZ_CHECK(m.hasMatch(), "module line '%s'", raw.toByteArray().constData());
            const bool input = m.capturedView(1) == QLatin1String("DI");
            FUZZ_CHECK(input == (m.capturedView(3) == QLatin1String("42")), "direction and identifier differ");
            const int n = m.capturedView(2).toInt();
            FUZZ_CHECK(n == modules + 1, "module %d after %d", n, modules);
            FUZZ_CHECK(m.capturedView(5).toInt(nullptr, 16) == n, "module number byte of %d", n);
            const int length = m.capturedView(4).toInt(nullptr, 16) + 1;
            FUZZ_CHECK(length >= 1 && length <= 64, "module of %d bytes", length);
            (input ? in : out) += length;
            ++modules;
        } else if (raw.startsWith("Slot(")) {
            const auto m = slot.match(QString::fromLatin1(raw));
            FUZZ_CHECK(m.hasMatch(), "slot line '%s'", raw.toByteArray().constData());
            ++slotLines;
            for (int k = 1; k <= 4; ++k)
                FUZZ_CHECK(m.capturedView(k).toInt() == slotLines, "slot line %d", slotLines);
        } else if (raw.startsWith("Max_")) {
            const QString line = QString::fromLatin1(raw);
            if (line.startsWith(QLatin1String("Max_Module=")))
                maxModule = line.mid(11).trimmed().toLongLong();
            else if (line.startsWith(QLatin1String("Max_Input_Len=")))
                maxIn = line.mid(14).trimmed().toLongLong();
            else if (line.startsWith(QLatin1String("Max_Output_Len=")))
                maxOut = line.mid(15).trimmed().toLongLong();
            else if (line.startsWith(QLatin1String("Max_Data_Len=")))
                maxData = line.mid(13).trimmed().toLongLong();
        }
    }
    FUZZ_CHECK(maxModule == modules && slotLines == modules, "Max_Module=%lld, %d modules, %d slotLines", maxModule,
               modules, slotLines);
    FUZZ_CHECK(maxIn == in && maxOut == out && maxData == in + out,
               "lengths %lld/%lld/%lld, modules hold %lld/%lld", maxIn, maxOut, maxData, in, out);
}

inline void checkGsd(const XmlElement *parGen, const XmlElement *rx, const XmlElement *tx, bool *built = nullptr)
{
    QByteArray gsd("stale");
    QString error;
    const bool ok = BuildGsdFile(parGen, rx, tx, &gsd, &error);
    if (built)
        *built = ok;
    if (!ok) {
        FUZZ_CHECK(!error.isEmpty() && gsd.isEmpty(), "refused GSD file without message or with bytes");
        return;
    }
    checkGsd(gsd);
}

inline bool sizeCheck(const XmlElement *parGen, const XmlElement *rx, const XmlElement *tx, QString *message)
{
    ProjectDocuments docs(parGen, rx, tx, nullptr);
    const bool ok = CheckProjectSize(docs, message);
    FUZZ_CHECK(ok || !message->isEmpty(), "size check failed without a message");
    return ok;
}

} // namespace OutputChecks
