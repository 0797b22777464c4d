#pragma once
#include "CsvWriter.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// CSV lines made on worker threads and written in order. The calling thread
// appends compact records of what is to be written (in file order) to
// batches; workers turn whole batches into CSV text; one writer thread
// hands the texts, in order, to the CsvWriter, which writes them in the
// blocks it writes by itself. A fixed number of batches is in flight, so
// memory stays bounded. With one job everything happens on the calling
// thread. The bytes written are the same for any jobs and batch size.
class CsvBatches
{
public:
    // On cache lines of its own: the thread filling one batch must not
    // share a line with the threads formatting others.
    struct alignas(64) Batch {
        std::vector<unsigned char> records; // the first used bytes hold them
        size_t used = 0;
        size_t touched = 0; // written to from here, ahead of the records
        int count = 0;     // records counted by next()
        size_t lines = 0;  // at most, by next()
        uint64_t sequence = 0;
        alignas(64) CsvWriter text; // kept in memory
    };
    // Writes the CSV of a batch's records into text; called on any thread,
    // for several batches at once.
    using Format = std::function<void(const Batch &batch, CsvWriter &text)>;

    // Records per batch when not told.
    static constexpr int kDefaultRecords = 2048;
    // A batch is also handed on when its records take this many bytes, or
    // may make this many lines (which bounds the text of the batches in
    // flight).
    static constexpr size_t kMaxRecordBytes = 256 << 10;
    static constexpr size_t kMaxLines = 16384;
    // Records per batch for batches made from now on (0: the default); tests
    // make them small.
    static void setBatchRecords(int records);

    // jobs: 1 keeps all on the calling thread.
    CsvBatches(CsvWriter *out, int jobs, Format format);
    ~CsvBatches();
    CsvBatches(const CsvBatches &) = delete;
    CsvBatches &operator=(const CsvBatches &) = delete;

    // Begins a record of at most lines lines: hands the current batch on
    // first when it is full. Returns the sequence number of the batch the
    // record goes into.
    uint64_t next(size_t lines = 1);
    // Room for n more bytes of the record (or of an uncounted one, as the
    // state a batch starts from) at the end of the current batch.
    unsigned char *put(size_t n)
    {
        Batch &b = *m_current;
        if (b.used + n > b.touched)
            touchAhead(b.used + n);
        unsigned char *at = b.records.data() + b.used;
        b.used += n;
        return at;
    }
    template <class T> void putValue(const T &v) { std::memcpy(put(sizeof v), &v, sizeof v); }

    // Hands the last batch on and waits until every batch is written; the
    // first exception a worker met is thrown here.
    void finish();

    // Reading records back, in a Format.
    struct Reader {
        const unsigned char *p, *end;
        explicit Reader(const Batch &b) : p(b.records.data()), end(b.records.data() + b.used) {}
        bool atEnd() const { return p >= end; }
        template <class T> T value()
        {
            T v;
            std::memcpy(&v, p, sizeof v);
            p += sizeof v;
            return v;
        }
        const unsigned char *take(size_t n)
        {
            const unsigned char *at = p;
            p += n;
            return at;
        }
    };

private:
    // Makes room up to end and writes to the lines ahead of it, a few KB at
    // once: they were last read by a worker, and fetching them one by one,
    // as the records reach them, would stall every record.
    void touchAhead(size_t end);
    void submit();
    void work();
    void write();
    void stopThreads();

    CsvWriter *m_out;
    Format m_format;
    int m_records;
    std::vector<std::unique_ptr<Batch>> m_slots;
    Batch *m_current = nullptr;
    uint64_t m_sequence = 0;

    // What the threads share, apart from what the calling thread uses for
    // every record above.
    alignas(64) std::mutex m_mutex;
    std::condition_variable m_freed, m_queued, m_formatted;
    std::vector<Batch *> m_free, m_queue;
    std::map<uint64_t, Batch *> m_done;
    uint64_t m_written = 0; // batches written
    bool m_closing = false;
    std::exception_ptr m_error;
    std::vector<std::thread> m_workers;
    std::thread m_writer;
};
