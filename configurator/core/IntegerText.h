#pragma once
#include <QString>
#include <cstdint>
#include <optional>

// The one rule by which every reader turns text into an integer:
// leading blanks, an optional sign, then decimal or hexadecimal introduced
// by "$", "x", "X", "0x" or "0X"; nothing may follow.
namespace IntegerText {

// 32-bit form: decimal must fit a signed 32-bit integer, hexadecimal may have
// up to 8 significant digits and is taken as a two's-complement pattern.
std::optional<int32_t> parse(const QString &text);
// Same rule over 64 bits (hexadecimal up to 16 significant digits).
std::optional<int64_t> parse64(const QString &text);

inline bool isValid(const QString &text) { return parse(text).has_value(); }
// Lenient form: invalid text gives the caller's default.
inline int32_t toIntDef(const QString &text, int32_t def) { return parse(text).value_or(def); }
inline int64_t toInt64Def(const QString &text, int64_t def) { return parse64(text).value_or(def); }
// Strict form: the message a reader reports for invalid text.
QString invalidMessage(const QString &text);

} // namespace IntegerText
