#include "TextRules.h"

namespace TextRules {

qsizetype firstNonXmlCharacter(const QString &text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x20) {
            if (c != 0x09 && c != 0x0A && c != 0x0D)
                return i;
        } else if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 < n && text.at(i + 1).isLowSurrogate())
                ++i; // a pair: one character beyond U+FFFF
            else
                return i;
        } else if ((c >= 0xDC00 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF) {
            return i;
        }
    }
    return -1;
}

bool isRefusedInput(const QString &text, qsizetype i)
{
    const char16_t c = text.at(i).unicode();
    if (c == 0x09)
        return false;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xFFFE || c == 0xFFFF)
        return true;
    if (c >= 0xD800 && c <= 0xDBFF)
        return !(i + 1 < text.size() && text.at(i + 1).isLowSurrogate());
    if (c >= 0xDC00 && c <= 0xDFFF)
        return !(i > 0 && text.at(i - 1).isHighSurrogate());
    return false;
}

QString withoutRefusedInput(const QString &text, int *removed)
{
    QString out;
    out.reserve(text.size());
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isRefusedInput(text, i))
            ++count;
        else
            out += text.at(i);
    }
    if (removed)
        *removed = count;
    return count ? out : text;
}

QString codePointName(const QString &text, qsizetype i)
{
    char32_t cp = text.at(i).unicode();
    if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        cp = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
    return QStringLiteral("U+%1").arg(uint(cp), 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace TextRules
