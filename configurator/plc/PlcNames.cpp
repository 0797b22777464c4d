#include "PlcNames.h"

#include <QRegularExpression>

namespace PlcNames {

QString identifier(const QString &text)
{
    // Accented letters keep their base letter ("ü" gives "u").
    const QString plain = text.left(4 * kMaxLength).normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(plain.size());
    for (const QChar c : plain) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        const ushort u = c.unicode();
        const bool alnum = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
        if (alnum)
            out += c;
        else if (!out.isEmpty() && !out.endsWith(QLatin1Char('_')))
            out += QLatin1Char('_');
        if (out.size() > kMaxLength + 2)
            break;
    }
    while (out.endsWith(QLatin1Char('_')))
        out.chop(1);
    if (out.isEmpty())
        return QStringLiteral("Unnamed");
    if (out.at(0).isDigit())
        out.prepend(QStringLiteral("N_"));
    out.truncate(kMaxLength);
    while (out.endsWith(QLatin1Char('_')))
        out.chop(1);
    return out;
}

bool isReserved(const QString &name)
{
    // Keywords, elementary and generic types, standard functions and
    // function blocks of IEC 61131-3 (editions 2 and 3, IL operators
    // included), the words CODESYS, TwinCAT and TIA Portal's SCL add, and
    // the function blocks the strict compilers bring in their libraries.
    static const QSet<QString> words = [] {
        const char *const list[] = {
            // IEC 61131-3 keywords
            "ABSTRACT", "ACTION", "AND", "ARRAY", "AS", "AT", "BY", "CASE", "CLASS", "CONFIGURATION", "CONSTANT",
            "CONTINUE", "DO", "ELSE", "ELSIF", "EN", "ENO", "END_ACTION", "END_CASE", "END_CLASS",
            "END_CONFIGURATION", "END_FOR", "END_FUNCTION", "END_FUNCTION_BLOCK", "END_IF", "END_INTERFACE",
            "END_METHOD", "END_NAMESPACE", "END_PROGRAM", "END_REPEAT", "END_RESOURCE", "END_STEP", "END_STRUCT",
            "END_TRANSITION", "END_TYPE", "END_VAR", "END_WHILE", "EXIT", "EXTENDS", "F_EDGE", "FALSE", "FINAL",
            "FOR", "FROM", "FUNCTION", "FUNCTION_BLOCK", "IF", "IMPLEMENTS", "INITIAL_STEP", "INTERFACE",
            "INTERNAL", "INTERVAL", "METHOD", "MOD", "NAMESPACE", "NON_RETAIN", "NOT", "NULL", "OF", "ON", "OR",
            "OVERLAP", "OVERRIDE", "PRIORITY", "PRIVATE", "PROGRAM", "PROTECTED", "PUBLIC", "R_EDGE", "READ_ONLY",
            "READ_WRITE", "REF", "REF_TO", "REPEAT", "RESOURCE", "RETAIN", "RETURN", "SINGLE", "STEP", "STRUCT",
            "SUPER", "TASK", "THEN", "THIS", "TO", "TRANSITION", "TRUE", "TYPE", "UNTIL", "USING", "VAR",
            "VAR_ACCESS", "VAR_CONFIG", "VAR_EXTERNAL", "VAR_GLOBAL", "VAR_IN_OUT", "VAR_INPUT", "VAR_OUTPUT",
            "VAR_TEMP", "WHILE", "WITH", "XOR",
            // IL operators and the inputs of standard blocks IL calls by name
            "ADD", "ANDN", "CAL", "CALC", "CALCN", "CD", "CLK", "CU", "DIV", "EQ", "GE", "GT", "IN", "JMP", "JMPC",
            "JMPCN", "LD", "LDN", "LE", "LT", "MUL", "NE", "ORN", "PT", "PV", "R", "R1", "RET", "RETC", "RETCN",
            "S", "S1", "ST", "STN", "SUB", "XORN",
            // elementary and generic types
            "ANY", "ANY_BIT", "ANY_CHAR", "ANY_CHARS", "ANY_DATE", "ANY_DERIVED", "ANY_DURATION", "ANY_ELEMENTARY",
            "ANY_INT", "ANY_MAGNITUDE", "ANY_NUM", "ANY_REAL", "ANY_SIGNED", "ANY_STRING", "ANY_UNSIGNED", "BOOL",
            "BYTE", "CHAR", "DATE", "DATE_AND_TIME", "DINT", "DT", "DWORD", "INT", "LDATE", "LDATE_AND_TIME", "LDT",
            "LINT", "LREAL", "LTIME", "LTIME_OF_DAY", "LTOD", "LWORD", "REAL", "SINT", "STRING", "TIME",
            "TIME_OF_DAY", "TOD", "UDINT", "UINT", "ULINT", "USINT", "WCHAR", "WORD", "WSTRING",
            // standard functions
            "ABS", "ACOS", "ADD_DT_TIME", "ADD_LDT_LTIME", "ADD_LTIME", "ADD_LTOD_LTIME", "ADD_TIME", "ADD_TOD_TIME",
            "ASIN", "ATAN", "ATAN2", "CEIL", "CONCAT", "CONCAT_DATE", "CONCAT_DATE_LTOD", "CONCAT_DATE_TOD",
            "CONCAT_DT", "CONCAT_LDT", "CONCAT_LTOD", "CONCAT_TOD", "COS", "DAY_OF_WEEK", "DELETE", "DIVTIME",
            "DIV_LTIME", "DIV_TIME", "EXP", "EXPT", "FIND", "INSERT", "IS_VALID", "IS_VALID_BCD", "LEFT", "LEN",
            "LIMIT", "LN", "LOG", "LOWER_BOUND", "MAX", "MID", "MIN", "MOVE", "MULTIME", "MUL_LTIME", "MUL_TIME",
            "MUX", "REPLACE", "RIGHT", "ROL", "ROR", "ROUND", "SEL", "SHL", "SHR", "SIN", "SPLIT_DATE", "SPLIT_DT",
            "SPLIT_LDT", "SPLIT_LTOD", "SPLIT_TOD", "SQRT", "SUB_DATE_DATE", "SUB_DT_DT", "SUB_DT_TIME",
            "SUB_LDT_LDT", "SUB_LDT_LTIME", "SUB_LTIME", "SUB_LTOD_LTIME", "SUB_LTOD_LTOD", "SUB_TIME",
            "SUB_TOD_TIME", "SUB_TOD_TOD", "TAN", "TRUNC", "UPPER_BOUND",
            // standard function blocks, and those of the compilers' libraries
            "CTD", "CTU", "CTUD", "DERIVATIVE", "F_TRIG", "HYSTERESIS", "INTEGRAL", "LTOF", "LTON", "LTP", "PID",
            "R_TRIG", "RAMP", "RS", "RTC", "SEMA", "SR", "TOF", "TON", "TP",
            // CODESYS and TwinCAT
            "ADR", "ADRINST", "BIT", "BITADR", "END_PROPERTY", "END_UNION", "INDEXOF", "INI", "LTRUNC", "POINTER",
            "PROPERTY", "PVOID", "REFERENCE", "SIZEOF", "UNION", "UXINT", "VAR_INST", "VAR_STAT", "XINT", "XSIZEOF",
            "XWORD", "__NEW", "__DELETE",
            // TIA Portal SCL
            "AUTHOR", "BEGIN", "BLOCK_DB", "BLOCK_FB", "BLOCK_FC", "BLOCK_SDB", "BLOCK_SFB", "BLOCK_SFC", "CONST",
            "COUNTER", "CREF", "DATA_BLOCK", "DB_ANY", "DTL", "END_CONST", "END_DATA_BLOCK", "END_LABEL",
            "END_ORGANIZATION_BLOCK", "END_REGION", "FAMILY", "FLOOR", "FRAC", "GOTO", "KNOW_HOW_PROTECT", "LABEL",
            "NAME", "NIL", "NORM_X", "NREF", "OK", "ORGANIZATION_BLOCK", "REGION", "S5TIME", "SCALE_X", "SQR",
            "SWAP", "TIMER", "TITLE", "VARIANT", "VERSION", "VOID", "DPRD_DAT", "DPWR_DAT", "PEEK", "POKE"};
        QSet<QString> s;
        for (const char *w : list)
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    const QString upper = name.toUpper();
    if (words.contains(upper))
        return true;
    // Conversions (BYTE_TO_DWORD, TO_INT, BCD_TO_INT, INT_TO_BCD), typed
    // calls of overloaded functions (TRUNC_DINT, ADD_INT, CTU_UDINT), and
    // the safety types of edition 3 (SAFEBOOL).
    static const QString types = QStringLiteral(
        "(BOOL|BYTE|WORD|DWORD|LWORD|SINT|INT|DINT|LINT|USINT|UINT|UDINT|ULINT|REAL|LREAL|TIME|LTIME|DATE|LDATE|TOD|"
        "LTOD|TIME_OF_DAY|DT|LDT|DATE_AND_TIME|STRING|WSTRING|CHAR|WCHAR|BCD)");
    static const QRegularExpression derivedForms(
        QStringLiteral("^[A-Z]+_TO_[A-Z_]+$|^TO_%1$|^SAFE%1$|"
                       "^(ABS|ACOS|ADD|AND|ASIN|ATAN|CEIL|CONCAT|COS|CTD|CTU|CTUD|DIV|EQ|EXP|EXPT|FLOOR|GE|GT|LE|LIMIT|"
                       "LN|LOG|LT|MAX|MIN|MOD|MOVE|MUL|MUX|NE|NOT|OR|ROL|ROR|ROUND|SEL|SHL|SHR|SIN|SQRT|SUB|TAN|"
                       "TRUNC|XOR)_%1$")
            .arg(types));
    return derivedForms.match(upper).hasMatch();
}

bool isValid(const QString &name)
{
    static const QRegularExpression form(QStringLiteral("^[A-Za-z](_?[A-Za-z0-9])*$"));
    return name.size() <= kMaxLength && form.match(name).hasMatch() && !isReserved(name);
}

QString NameScope::take(const QString &text)
{
    return takeWith(text, QString(), nullptr);
}

QString NameScope::takeWith(const QString &text, const QString &suffix, QString *companion)
{
    const QString base = identifier(text);
    const auto free = [&](const QString &name) { return !isReserved(name) && !used.contains(name.toUpper()); };
    const auto fits = [&](const QString &stem) {
        return free(stem) && (!companion || (stem.size() + suffix.size() <= kMaxLength && free(stem + suffix)));
    };
    QString stem = base.left(kMaxLength - int(companion ? suffix.size() : 0));
    while (stem.endsWith(QLatin1Char('_')))
        stem.chop(1);
    for (int n = 2; !fits(stem); ++n) {
        const QString number = QStringLiteral("_%1").arg(n);
        stem = base.left(kMaxLength - int(number.size()) - int(companion ? suffix.size() : 0));
        while (stem.endsWith(QLatin1Char('_')))
            stem.chop(1);
        stem += number;
    }
    used.insert(stem.toUpper());
    if (companion) {
        *companion = stem + suffix;
        used.insert(companion->toUpper());
    }
    return stem;
}

} // namespace PlcNames
