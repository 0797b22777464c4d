#pragma once
#include "J1939Id.h"

#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QExplicitlySharedDataPointer>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <optional>

// A CAN database file (the common ".dbc" text format) as the configurator
// uses it: messages with their signals, comments, attributes and value
// tables. Plain data; read with Dbc::parse or Dbc::readFile.
namespace Dbc {

// A byte each: files hold hundreds of thousands of signals.
enum class ByteOrder : uint8_t { Intel, Motorola };         // "@1" little endian, "@0" big endian
enum class ValueType : uint8_t { Unsigned, Signed, Float, Double };

// One entry of a value table ("0 \"Off\" 1 \"On\"").
struct ValueDescription {
    int64_t value = 0;
    QString text;
};
} // namespace Dbc
Q_DECLARE_TYPEINFO(Dbc::ValueDescription, Q_RELOCATABLE_TYPE);
namespace Dbc {
using ValueTable = QVector<ValueDescription>;

// Attribute values of one object (BA_), as text with strings unquoted, in
// the order first set. Files give thousands of objects a few each, so they
// are kept in one text per object, each name and value after its length;
// names beyond the first kMaxNames of one object are not kept (no file has
// that many).
class AttributeValues
{
public:
    bool contains(const QString &name) const { return valueAt(name) >= 0; }
    // The value, or the default text when the object has none.
    QString value(const QString &name, const QString &def = QString()) const;
    std::optional<QString> find(const QString &name) const;
    // The value as kept (UTF-8), valid until the values change.
    std::optional<QByteArrayView> findUtf8(QStringView name) const;
    static constexpr int kMaxNames = 256;
    void insert(QStringView name, QStringView value);
    int size() const;
    bool isEmpty() const { return packed.isEmpty(); }
    QVector<QPair<QString, QString>> entries() const;
    void squeeze() { packed.squeeze(); }

private:
    // Per entry: the name's length, the name, the value's length, the value;
    // UTF-8, each length in seven bits a byte.
    QByteArray packed;
    qsizetype valueAt(QStringView name) const; // where the value's length starts, or -1
};
} // namespace Dbc
Q_DECLARE_TYPEINFO(Dbc::AttributeValues, Q_RELOCATABLE_TYPE);
namespace Dbc {

struct Signal {
    QString name;               // the full name where a long name attribute gives one
    QString multiplex;          // as written: "", "M", "m3", "m3M"
    int startBit = 0;           // as the file numbers it
    int length = 0;             // bits
    ByteOrder byteOrder = ByteOrder::Intel;
    ValueType valueType = ValueType::Unsigned; // "+"/"-", then SIG_VALTYPE_ 1/2
    // A bit of the signal lies beyond its message's bytes: listed, never
    // carried into the PROFIBUS data.
    bool outsideMessage = false;
    // Numbers of the file beyond the range of a double, read as the largest
    // double of their sign (or as 0 when too small): Beyond* bits.
    enum : uint8_t { BeyondFactor = 1, BeyondOffset = 2, BeyondMinimum = 4, BeyondMaximum = 8 };
    uint8_t beyondRange = 0;
    // SG_MUL_VAL_ names it as the multiplexor of another signal (set by the
    // reader, so that asking does not go through every rule).
    bool selectsBySgMulVal = false;
    double factor = 1;
    double offset = 0;
    double minimum = 0;
    double maximum = 0;
    QString unit;
    QStringList receivers;
    QString comment;
    std::optional<int64_t> spn; // the signal's own "SPN" attribute; a default is not one
    ValueTable values;          // VAL_ of this signal
    AttributeValues attributes; // own BA_ values

    // "M" or "m3M": selects which multiplexed signals a frame holds.
    bool isMultiplexor() const { return multiplex.endsWith(QLatin1Char('M')); }
    // The value that selects it, for "m3" and "m3M".
    std::optional<int64_t> multiplexValue() const;
    // Message bytes (from 0) of the first and the last byte holding a bit
    // of the signal, under its byte order. first > last for length 0.
    int firstByte() const;
    int lastByte() const;
};
} // namespace Dbc
Q_DECLARE_TYPEINFO(Dbc::Signal, Q_RELOCATABLE_TYPE);
namespace Dbc {

// Extended multiplexing (SG_MUL_VAL_): the signal is in a frame when its
// multiplexor's value (Message::RawOf) lies in one of the ranges (bounds
// included).
struct MultiplexRange {
    uint64_t low = 0, high = 0;
};
struct ExtendedMultiplex {
    int signal = 0;             // index into the message's signals
    int multiplexor = 0;        // the same, of the signal that selects it
    QVector<MultiplexRange> ranges;
};
} // namespace Dbc
Q_DECLARE_TYPEINFO(Dbc::MultiplexRange, Q_PRIMITIVE_TYPE);
Q_DECLARE_TYPEINFO(Dbc::ExtendedMultiplex, Q_RELOCATABLE_TYPE);
namespace Dbc {

// The signals of a message, as a list of them reads and changes (shared
// until changed, as QVector is), held through one pointer that stays null
// while there are none: many files are mostly messages without signals.
class SignalList
{
public:
    SignalList() = default;
    SignalList(std::initializer_list<Signal> list) { *this = QVector<Signal>(list); }
    SignalList(const QVector<Signal> &list) { *this = list; }
    SignalList &operator=(const QVector<Signal> &list)
    {
        if (list.isEmpty())
            d.reset();
        else
            toChange() = list;
        return *this;
    }
    SignalList &operator=(std::initializer_list<Signal> list) { return *this = QVector<Signal>(list); }
    operator const QVector<Signal> &() const { return list(); }
    const QVector<Signal> &list() const { return d ? d->list : none(); }
    // Made when there is none, detached when shared.
    QVector<Signal> &toChange()
    {
        if (!d)
            d = new Holder;
        return d->list;
    }

    qsizetype size() const { return d ? d->list.size() : 0; }
    qsizetype count() const { return size(); }
    bool isEmpty() const { return size() == 0; }
    const Signal &at(qsizetype i) const { return list().at(i); }
    const Signal &operator[](qsizetype i) const { return list()[i]; }
    Signal &operator[](qsizetype i) { return toChange()[i]; }
    Signal value(qsizetype i) const { return list().value(i); }
    const Signal &first() const { return list().first(); }
    Signal &first() { return toChange().first(); }
    const Signal &last() const { return list().last(); }
    Signal &last() { return toChange().last(); }
    void append(const Signal &s) { toChange().append(s); }
    void append(Signal &&s) { toChange().append(std::move(s)); }
    void reserve(qsizetype n)
    {
        if (n > 0)
            toChange().reserve(n);
    }
    void squeeze()
    {
        if (d && d->list.isEmpty())
            d.reset();
        else if (d)
            d->list.squeeze();
    }
    const Signal *constData() const { return d ? d->list.constData() : nullptr; }
    const Signal *data() const { return constData(); }
    Signal *data() { return d ? d->list.data() : nullptr; }
    const Signal *begin() const { return constData(); }
    const Signal *end() const { return constData() + size(); }
    const Signal *cbegin() const { return begin(); }
    const Signal *cend() const { return end(); }
    // An empty list stays without a pointer when walked to change it.
    Signal *begin() { return data(); }
    Signal *end() { return data() + size(); }

private:
    struct Holder : QSharedData {
        QVector<Signal> list;
    };
    QSharedDataPointer<Holder> d;
    static const QVector<Signal> &none()
    {
        static const QVector<Signal> empty;
        return empty;
    }
};
} // namespace Dbc
Q_DECLARE_TYPEINFO(Dbc::SignalList, Q_RELOCATABLE_TYPE);
namespace Dbc {

// The names of a file's messages, in one block shared by them all: a file
// of a million small messages would otherwise hold two strings a message.
// Per text: its length in UTF-8 bytes (seven bits a byte, the high bit
// set while more follow), then the bytes. Only ever appended to.
struct MessageTexts : QSharedData {
    QByteArray bytes;
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    uint32_t add(QStringView text); // where the text starts; kNone beyond 4 GB
    QString at(uint32_t offset) const;
};

struct Message;
// What few messages have: kept apart, behind one pointer that is null for
// most messages of a large file.
struct MessageRare : QSharedData {
    QStringList transmitters;   // BO_TX_BU_
    QString comment;
    QVector<ExtendedMultiplex> extendedMultiplex; // by signal index, one a signal
    AttributeValues attributes; // own BA_ values
    std::optional<int64_t> cycleTimeMs; // one that the message's own field cannot hold
};

// Messages and signals are moved by their bytes when their lists grow: a
// list of a million messages is then enlarged in place, not copied beside
// itself.
struct Message {
    SignalList signalList;      // in file order
    uint32_t rawId = 0;         // as written after BO_, extended flag (bit 31) included
    uint32_t id = 0;            // without the flag
    int length = 0;             // bytes, as the file gives it
    // Index of the signal marked "M" alone (the first), -1 for none; -2 not
    // known (a message not made by the reader, or whose signals were
    // changed since): looked up when asked.
    // Beyond the 32767th signal it stays -2.
    int16_t plainMultiplexor = -2;
    // Bit 31 set, or a number above 0x7FF. A "VFrameFormat" attribute is
    // not looked at: the number decides.
    bool extended = false;
    int line = 0;               // line of its BO_ statement, from 1

    // The full name where a long name attribute gives one.
    QString name() const { return texts ? texts->at(nameAt) : QString(); }
    void setName(const QString &text);
    // The sending node (a placeholder name when there is none).
    QString transmitter() const { return texts ? texts->at(transmitterAt) : QString(); }
    void setTransmitter(const QString &text);
    // Both texts already in a block the messages of a file share.
    void setTexts(const QExplicitlySharedDataPointer<MessageTexts> &block, uint32_t name, uint32_t transmitter);
    uint32_t nameOffset() const { return nameAt; }
    uint32_t transmitterOffset() const { return transmitterAt; }

    // The identifier's J1939 fields; meaningful only when extended.
    J1939::Identifier j1939() const { return J1939::decode(id & J1939::kMaxExtendedId); }

    // The message's own "GenMsgCycleTime", else the attribute's default,
    // else none.
    std::optional<int64_t> cycleTimeMs() const;
    void setCycleTimeMs(std::optional<int64_t> ms);

    const QStringList &transmitters() const { return rare ? rare->transmitters : noRare().transmitters; }
    const QString &comment() const { return rare ? rare->comment : noRare().comment; }
    const QVector<ExtendedMultiplex> &extendedMultiplex() const
    {
        return rare ? rare->extendedMultiplex : noRare().extendedMultiplex;
    }
    const AttributeValues &attributes() const { return rare ? rare->attributes : noRare().attributes; }
    void setComment(const QString &text) { rareToChange().comment = text; }
    // For changing them in place; makes the rare part when there is none.
    QStringList &transmittersToChange() { return rareToChange().transmitters; }
    QVector<ExtendedMultiplex> &extendedMultiplexToChange() { return rareToChange().extendedMultiplex; }
    AttributeValues &attributesToChange() { return rareToChange().attributes; }

    // The value of a multiplexor signal in the frame at hand (its raw bits,
    // sign-extended where it is signed); false when the frame does not hold it.
    using RawOf = std::function<bool(const Signal &multiplexor, uint64_t *raw)>;
    // Is the signal (one of signalList, or a copy of one) in the frame
    // whose multiplexors read as getRaw gives them? A signal without
    // multiplexing always is. A multiplexed one is when its multiplexor (the
    // one SG_MUL_VAL_ names, else the message's "M") holds a value that
    // selects it (a range of SG_MUL_VAL_, else the value of its "m<value>")
    // and that multiplexor is itself in the frame. With no multiplexor in the message to select
    // it the file does not say, and it is taken as in the frame. A loop of
    // multiplexors selects nothing. The one rule of multiplexing: the
    // signal codec judges frames by it.
    bool isSelected(const Signal &s, const RawOf &getRaw) const;
    // The signal that selects s, or nullptr (not multiplexed, or no "M").
    const Signal *multiplexorOf(const Signal &s) const;
    // How s is multiplexed, in the file's notation with SG_MUL_VAL_ applied:
    // "m2M" for one both multiplexed and a multiplexor, ranges as
    // "m3,5-10"; as written where SG_MUL_VAL_ says nothing of it.
    QString multiplexText(const Signal &s) const;
    const ExtendedMultiplex *extendedRule(int signalIndex) const;

private:
    // A cycle time that fits here; kNoCycle: none, or one kept in rare.
    static constexpr int32_t kNoCycle = std::numeric_limits<int32_t>::min();
    int32_t cycle = kNoCycle;   // beside line: no padding before the pointers
    QExplicitlySharedDataPointer<MessageTexts> texts;
    QSharedDataPointer<MessageRare> rare;
    uint32_t nameAt = MessageTexts::kNone, transmitterAt = MessageTexts::kNone;
    static const MessageRare &noRare();
    MessageRare &rareToChange();
};
} // namespace Dbc
Q_DECLARE_TYPEINFO(Dbc::Message, Q_RELOCATABLE_TYPE);
namespace Dbc {

struct AttributeDefinition {
    enum Object { Network, Node, Message, Signal, EnvironmentVariable, Relation };
    enum Type { Int, Hex, Float, String, Enum };
    Object object = Network;
    QString name;
    Type type = String;
    QString minimum, maximum;   // as written (INT, HEX, FLOAT)
    QStringList enumValues;     // ENUM
    std::optional<QString> defaultValue; // BA_DEF_DEF_, strings unquoted
};

// What the reader passed over without refusing the file: an attribute
// definition of a type it does not know, a long name that is no name.
struct Note {
    int line = 0;     // of the statement, from 1
    int message = -1; // index into File::messages it concerns; -1: the file
    QString text;
    // "line 12: ..."
    QString lineText() const;
};

struct File {
    QString version;
    QStringList nodes;          // BU_
    QString comment;            // CM_ "..." of the file itself
    QHash<QString, QString> nodeComments;
    QVector<Message> messages;  // file order; the pseudo-message
                                // "VECTOR__INDEPENDENT_SIG_MSG" is left out
    QVector<AttributeDefinition> attributeDefinitions; // file order
    AttributeValues attributes;                        // network BA_ values
    QHash<QString, ValueTable> valueTables;            // VAL_TABLE_
    QVector<Note> notes;                               // file order

    const AttributeDefinition *definition(const QString &name) const;
    const Message *findMessage(uint32_t rawId) const;
};

struct ParseError {
    int line = 0;               // from 1: where the statement that cannot be read starts
    int column = 0;             // from 1; 0 when there is none
    QString what;
    // "line 12, column 7: expected a number"
    QString text() const;
};

// Reads a whole file from its bytes. Returns false and fills *error when it
// cannot be read; *file is then left empty. Never fails on size alone below
// kMaxFileBytes; time and memory grow linearly with the input. A message
// identifier that cannot be a CAN identifier (2^29 or more once bit 31, the
// extended flag, is taken away) is refused.
constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;
bool parse(const QByteArray &bytes, File *file, ParseError *error);

// Reads the file at path; *error is "<file name>: line L, column C: ..."
// or why the file could not be opened. *bytes, when given, gets the file's
// bytes as read (for a copy of the very file that was read), also when they
// do not parse.
bool readFile(const QString &path, File *file, QString *error, QByteArray *bytes = nullptr);

} // namespace Dbc

