#include "CsvBatches.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace {
std::atomic<int> g_batchRecords{0};
// More workers than this gain nothing on the formatting of one capture.
constexpr int kMaxWorkers = 16;
} // namespace

void CsvBatches::setBatchRecords(int records) { g_batchRecords.store(std::max(0, records)); }

CsvBatches::CsvBatches(CsvWriter *out, int jobs, Format format) : m_out(out), m_format(std::move(format))
{
    const int set = g_batchRecords.load();
    m_records = set > 0 ? set : kDefaultRecords;
    const int workers = jobs <= 1 ? 0 : std::min(jobs, kMaxWorkers);
    // Enough batches that every worker has one while the writer writes one
    // and the calling thread fills one.
    const int count = workers == 0 ? 1 : workers + 4;
    for (int i = 0; i < count; ++i)
        m_slots.push_back(std::make_unique<Batch>());
    m_current = m_slots[0].get();
    for (int i = 1; i < count; ++i)
        m_free.push_back(m_slots[size_t(i)].get());
    for (int i = 0; i < workers; ++i)
        m_workers.emplace_back([this] { work(); });
    if (workers > 0)
        m_writer = std::thread([this] { write(); });
}

CsvBatches::~CsvBatches() { stopThreads(); }

uint64_t CsvBatches::next(size_t lines)
{
    if (m_current->count >= m_records || m_current->used >= kMaxRecordBytes ||
        (m_current->count > 0 && m_current->lines + lines > kMaxLines))
        submit();
    ++m_current->count;
    m_current->lines += lines;
    return m_current->sequence;
}

void CsvBatches::touchAhead(size_t end)
{
    constexpr size_t kAhead = 4096;
    Batch &b = *m_current;
    if (end + kAhead > b.records.size())
        b.records.resize(std::max(b.records.size() * 2, end + kAhead));
    const size_t from = std::max(b.touched, b.used);
    const size_t to = end + kAhead;
    unsigned char *p = b.records.data();
    for (size_t at = from; at < to; at += 64)
        p[at] = 0;
    b.touched = to;
}

void CsvBatches::submit()
{
    Batch *b = m_current;
    if (m_workers.empty()) {
        m_format(*b, b->text);
        m_out->lines(b->text.data(), b->text.size());
        b->text.clear();
    } else {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_queue.push_back(b);
        m_queued.notify_one();
        m_freed.wait(lock, [this] { return !m_free.empty(); });
        b = m_free.back();
        m_free.pop_back();
        m_current = b;
    }
    b->used = 0;
    b->touched = 0;
    b->count = 0;
    b->lines = 0;
    b->sequence = ++m_sequence;
}

void CsvBatches::work()
{
    for (;;) {
        Batch *b = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_queued.wait(lock, [this] { return !m_queue.empty() || m_closing; });
            if (m_queue.empty())
                return;
            b = m_queue.front();
            m_queue.erase(m_queue.begin());
        }
        try {
            m_format(*b, b->text);
        } catch (...) {
            b->text.clear();
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_error)
                m_error = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done.emplace(b->sequence, b);
        m_formatted.notify_one();
    }
}

void CsvBatches::write()
{
    for (;;) {
        Batch *b = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_formatted.wait(lock, [this] {
                return (!m_done.empty() && m_done.begin()->first == m_written) || m_closing;
            });
            if (m_done.empty() || m_done.begin()->first != m_written)
                return;
            b = m_done.begin()->second;
            m_done.erase(m_done.begin());
        }
        try {
            m_out->lines(b->text.data(), b->text.size());
        } catch (...) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_error)
                m_error = std::current_exception();
        }
        b->text.clear();
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_written;
        m_free.push_back(b);
        m_freed.notify_all();
    }
}

void CsvBatches::finish()
{
    if (m_current->count > 0 || m_current->used > 0)
        submit();
    if (!m_workers.empty()) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_freed.wait(lock, [this] { return m_written == m_sequence; });
    }
    stopThreads();
    if (m_error)
        std::rethrow_exception(std::exchange(m_error, nullptr));
}

void CsvBatches::stopThreads()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closing = true;
    }
    m_queued.notify_all();
    m_formatted.notify_all();
    for (std::thread &t : m_workers)
        t.join();
    m_workers.clear();
    if (m_writer.joinable())
        m_writer.join();
}
