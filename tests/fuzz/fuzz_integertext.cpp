// The integer text rule, strict and lenient, 32 and 64 bits, against a
// plain model of the rule written from its description rather than the code.
#include "FuzzCommon.h"
#include "IntegerText.h"

#include <optional>
#include <string>

namespace {

// Leading blanks, optional sign, "$" / "x" / "X" / "0x" / "0X" for hex,
// then digits only. Decimal must fit the signed range; hex may have up to
// bits/4 significant digits and is a two's-complement pattern.
std::optional<int64_t> model(const QString &text, int bits)
{
    std::u16string s(reinterpret_cast<const char16_t *>(text.utf16()), size_t(text.size()));
    size_t i = 0;
    while (i < s.size() && s[i] == u' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
        negative = s[i++] == u'-';
    bool hex = false;
    if (s.compare(i, 2, u"0x") == 0 || s.compare(i, 2, u"0X") == 0) {
        hex = true;
        i += 2;
    } else if (i < s.size() && (s[i] == u'$' || s[i] == u'x' || s[i] == u'X')) {
        hex = true;
        i += 1;
    }
    std::u16string digits = s.substr(i);
    if (digits.empty())
        return std::nullopt;
    for (char16_t c : digits) {
        const bool dec = c >= u'0' && c <= u'9';
        const bool hx = (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!(dec || (hex && hx)))
            return std::nullopt;
    }
    size_t z = digits.find_first_not_of(u'0');
    digits = z == std::u16string::npos ? std::u16string() : digits.substr(z);

    if (hex) {
        if (digits.size() > size_t(bits / 4))
            return std::nullopt;
        uint64_t v = 0;
        for (char16_t c : digits)
            v = v * 16 + uint64_t(c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10);
        if (negative)
            v = 0 - v;
        return bits == 32 ? int64_t(int32_t(uint32_t(v))) : int64_t(v);
    }
    const std::u16string maxMag = bits == 32 ? (negative ? u"2147483648" : u"2147483647")
                                             : (negative ? u"9223372036854775808" : u"9223372036854775807");
    if (digits.size() > maxMag.size() || (digits.size() == maxMag.size() && digits > maxMag))
        return std::nullopt;
    uint64_t v = 0;
    for (char16_t c : digits)
        v = v * 10 + uint64_t(c - u'0');
    return negative ? int64_t(0 - v) : int64_t(v);
}

void check(const QString &text)
{
    const auto m32 = model(text, 32);
    const auto p32 = IntegerText::parse(text);
    FUZZ_CHECK(m32.has_value() == p32.has_value() && (!m32 || *m32 == *p32),
               "32-bit '%s': model %s%lld, parse %s%lld", printable(text).constData(),
               m32 ? "" : "invalid ", (long long)m32.value_or(0),
               p32 ? "" : "invalid ", (long long)p32.value_or(0));
    FUZZ_CHECK(IntegerText::isValid(text) == m32.has_value(), "isValid '%s'", printable(text).constData());
    FUZZ_CHECK(IntegerText::toIntDef(text, -1) == (m32 ? int32_t(*m32) : -1),
               "toIntDef '%s'", printable(text).constData());

    const auto m64 = model(text, 64);
    const auto p64 = IntegerText::parse64(text);
    FUZZ_CHECK(m64.has_value() == p64.has_value() && (!m64 || *m64 == *p64),
               "64-bit '%s': model %s%lld, parse %s%lld", printable(text).constData(),
               m64 ? "" : "invalid ", (long long)m64.value_or(0),
               p64 ? "" : "invalid ", (long long)p64.value_or(0));
    FUZZ_CHECK(IntegerText::toInt64Def(text, -1) == m64.value_or(-1),
               "toInt64Def '%s'", printable(text).constData());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 256)
        return -1; // long texts add nothing the rule could treat differently
    const QByteArray bytes = fuzzBytes(data, size);
    // Documents deliver UTF-8; the windows deliver any UTF-16.
    check(QString::fromUtf8(bytes));
    check(QString::fromLatin1(bytes));
    if (size % 2 == 0)
        check(QString::fromUtf16(reinterpret_cast<const char16_t *>(data), qsizetype(size / 2)));
    return 0;
}
