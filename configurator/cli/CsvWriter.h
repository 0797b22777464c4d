#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

// The one CSV writer of the command-line modes: fields formatted in place
// (no allocation per number) into a large buffer that goes out in blocks of
// whole lines through Cli::write, the place that checks every write.
class CsvWriter
{
public:
    static constexpr size_t kBlock = 1 << 20;

    explicit CsvWriter(QString *out);
    // Keeps its text (a batch formatted on another thread): nothing goes
    // out; data(), size() and clear() give it.
    CsvWriter();
    ~CsvWriter();
    CsvWriter(const CsvWriter &) = delete;
    CsvWriter &operator=(const CsvWriter &) = delete;

    // Called once when the output cannot be written (no use working on).
    std::function<void()> onFailure;

    // Fields; the caller puts the commas (comma()) and ends the line.
    void text(const QString &field);        // quoted where RFC 4180 needs it
    void bytes(const char *data, size_t n); // as they are (already CSV)
    void bytes(const QByteArray &b) { bytes(b.constData(), size_t(b.size())); }
    void integer(int64_t v);
    void unsignedInteger(uint64_t v);
    void value(double v, int decimals);     // as ValueText writes it
    void seconds(int64_t us);               // "12.000345"
    void hex(const uint8_t *data, size_t n); // upper case, two digits a byte
    void comma() { put(','); }
    void endLine();
    // A whole line of text fields.
    void line(const QStringList &fields);

    // Whole lines formatted elsewhere: they go out in the same blocks as
    // when written here line by line.
    void lines(const char *data, size_t n);

    void flush();
    void discard() { used = 0; }
    const char *data() const { return buf.data(); }
    size_t size() const { return used; }
    void clear() { used = 0; }
    bool failed() const { return writeFailed; }

private:
    void put(char c)
    {
        room(1);
        buf[used++] = c;
    }
    char *room(size_t n);
    void send(const char *data, size_t n);

    QString *out = nullptr;
    bool keep = false; // no output: the text stays
    std::vector<char> buf;
    size_t used = 0;
    bool writeFailed = false;
};
