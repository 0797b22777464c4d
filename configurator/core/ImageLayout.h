#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

// Where each number lies in the configuration image (bank.bin). The builder
// writes by these tables and every reader of an image reads by them, so the
// two cannot drift apart. All numbers are little-endian.
namespace ImageLayout {

struct Field {
    const char *name; // as the project documents call it; derived numbers plainly
    int offset;       // inside its record or block
    int size;         // bytes
    uint8_t mask;     // a flag of a byte shared with others; 0: the whole field
};

enum Section { Header, ReceiveRecord, SendRecord, Parameters, Timer };

// Header: four offsets (receive records, send records, parameter block,
// timer table); the receive records follow the header at once.
constexpr int kHeaderSize = 16;
constexpr int kReceiveRecordSize = 14;
constexpr int kSendRecordSize = 6;
constexpr int kParameterBlockSize = 19;
constexpr int kTimerSize = 4;
// The device's configuration region holds at most this many bytes.
constexpr int kMaxImageSize = 16384;

// Indices into fields() of each section.
enum HeaderField { ReceiveOffset, SendOffset, ParametersOffset, TimersOffset };
enum ReceiveField { RxDataPage, RxPgn, RxSa, RxTp, RxTpStart, RxTpNByte, RxDataOffset, RxDelete, RxOnRequest, RxOnReqTime };
enum SendField { TxPriority, TxDataPage, TxPgn, TxSa, TxTt };
enum ParameterField {
    PCanBaud, PCanType, PCanSendData, PCanDelaySend, PCanTimeOut, PCanPeer, PProfiId, PProfiBaud,
    PReceiveDataTotal, PSendDataTotal, PProfiModule, PReceiveCount, PSendCount,
    PFilterFeca, PTimeOutFeca, PProfiSendJ1939, PTimerCount
};
enum TimerField { TimerInterval };

const std::vector<Field> &fields(Section s);
QString sectionName(Section s); // "header", "receive record", ...

// A field's value read from a record starting at base (bounds are the
// caller's); a flag reads as 0 or 1.
uint32_t read(const QByteArray &image, int base, const Field &f);
// Writes the value, cut to the field's width, into a record at base.
void write(QByteArray *image, int base, const Field &f, uint32_t value);

// One value of an image, where it lies and what it holds.
struct Value {
    Section section;
    int record; // 1-based for receive, send and timer records; 0 otherwise
    int field;  // index into fields(section)
    int offset; // absolute offset in the image
    uint32_t value;
};

// An image read into its values. Refuses, with the byte offset, an image
// whose header or sections do not fit together.
struct Contents {
    std::vector<Value> values; // in image order
    int receiveCount = 0, sendCount = 0, timerCount = 0;
    bool hasParameters = false;
    int size = 0;

    const Value *find(Section s, int record, int field) const;
    uint32_t get(Section s, int record, int field) const; // 0 when absent
};
bool parse(const QByteArray &image, Contents *contents, QString *error);

// Reads an image file (a regular file, at most kMaxImageSize bytes: a
// larger one is refused unread); false with the reason naming the file.
bool readFile(const QString &path, QByteArray *image, QString *error);

// How many bytes of data that begins with an image belong to it: the
// header's timer offset plus the timers the parameter block counts. -1 with
// *error while the data are too short to tell, or when the header is not one
// of an image.
int imageLength(const QByteArray &start, QString *error);

// --explain-image: "section,record,field,offset,size,value", one line a field.
QByteArray explainCsv(const Contents &contents);

// One field in which two images differ. A record only one image has shows an
// empty value for the other.
struct Difference {
    Section section;
    int record;
    QString field;
    QString projectValue, imageValue;
};
std::vector<Difference> compare(const Contents &project, const Contents &image);
// "section,record,field,project,image" lines for the differences.
QByteArray differencesCsv(const std::vector<Difference> &differences);

} // namespace ImageLayout
