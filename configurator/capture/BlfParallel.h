#pragma once
// Private to the BLF reader (BlfReader.cpp).
#include "BlfStream.h"

#include <QThreadPool>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace Capture {
namespace Blf {

// The log containers inflated on worker threads. The reading thread takes
// each container's bytes whole, a worker inflates them into a list of what
// the container gave (its content and its faults, as a Container gives them
// to its output), and the reading thread replays the lists in file order
// into the inner stream, which joins objects split between containers. The
// top level's own events wait their turn behind the containers before
// them. At most 2 * jobs containers are in flight; a container too large
// to keep, or one that inflates to too much, is read as one thread reads
// it, after the ones before it.
class Parallel : public ContainerTaker
{
public:
    // Containers are usually 128 KiB inflated; at most 2 * jobs * 1.5 MiB
    // are kept.
    static constexpr uint32_t kMaxPacked = 512 << 10; // container bytes kept for a worker
    static constexpr size_t kMaxPlain = 1 << 20;      // inflated bytes a worker keeps
    static constexpr size_t kMaxLater = 4096;       // top-level events kept waiting

    Parallel(const Events &ev, ObjectStream *inner, int jobs);
    ~Parallel() override { stopWorkers(); }

    // The events the top level's stream is to be given.
    const Events &outerEvents() const { return m_outer; }

    void begin(uint32_t size, uint16_t headerSize, int64_t offset) override;
    void push(const uint8_t *p, size_t n) override;

    // After a read from the device: progress is told as what was read is
    // handed on (each container's end, the bytes read by the last).
    void read(int64_t done);
    // The input ended or failed: the container being taken is inflated as
    // far as it came, and everything is handed on.
    void finish()
    {
        if (m_collecting)
            submit();
        drain();
    }
    // Whether the last container began had all its bytes.
    bool lastUnfinished() const
    {
        if (m_streaming)
            return m_streamed.unfinished();
        return m_lastOffset >= 0 && m_lastUnfinished;
    }
    int64_t lastOffset() const { return m_lastOffset; }
    bool stopped() const { return m_stopped; }
    // Hands on all that came before the container being taken.
    void handOn() { drain(); }
    void stopWorkers()
    {
        m_pool.clear();
        m_pool.waitForDone();
    }

private:
    // A top-level event held until the containers before it are handed on.
    struct Later {
        enum Kind : uint8_t { Frame, Fd, Other, Unreadable } kind;
        int channel;
        int64_t offset;
        CanFrame frame;
    };
    // What a container gave, in order: content (up to an end in plain),
    // a fault, or the inner stream's bytes dropped.
    struct Step {
        enum Kind : uint8_t { Content, Unreadable, Discard } kind;
        size_t end;
        int64_t offset;
    };
    struct Item {
        bool container = false;
        int64_t doneAfter = 0; // progress to tell once handed on
        // A container: its bytes after the object header, as they came.
        uint32_t size = 0;
        uint16_t headerSize = 0;
        int64_t offset = 0;
        uint32_t left = 0;
        std::vector<uint8_t> packed;
        std::vector<uint32_t> pieces; // ends of the pieces in packed
        // What the worker made of it.
        bool entered = false;
        bool tooLarge = false; // inflated to more than kMaxPlain: read again here
        std::vector<uint8_t> plain;
        std::vector<Step> steps;
        bool ready = false; // guarded by m_mutex
        // Otherwise top-level events.
        std::vector<Later> later;
    };

    // A container inflated into its item's plain and steps.
    class Recorder : public ContainerOutput
    {
    public:
        explicit Recorder(Item *item) : m_item(item) {}
        void enter(int64_t) override { m_item->entered = true; }
        bool content(const uint8_t *p, size_t n) override
        {
            if (n == 0)
                return true;
            const size_t need = m_item->plain.size() + n;
            if (need > kMaxPlain) {
                m_item->tooLarge = true;
                return false;
            }
            if (need > m_item->plain.capacity()) // grown to kMaxPlain at most
                m_item->plain.reserve(qMin(qMax(need, m_item->plain.capacity() * 2), kMaxPlain));
            m_item->plain.insert(m_item->plain.end(), p, p + n);
            if (!m_item->steps.empty() && m_item->steps.back().kind == Step::Content)
                m_item->steps.back().end = m_item->plain.size();
            else
                m_item->steps.push_back({Step::Content, m_item->plain.size(), 0});
            return true;
        }
        void unreadable(int64_t offset) override { m_item->steps.push_back({Step::Unreadable, 0, offset}); }
        void discard() override { m_item->steps.push_back({Step::Discard, 0, 0}); }

    private:
        Item *m_item;
    };

    // Feeds an item's bytes to a container in the pieces they came in.
    static void run(const Item &c, ContainerOutput *out);

    std::unique_ptr<Item> spareItem();
    void recycle(std::unique_ptr<Item> it);

    std::vector<Later> &later();

    void submit();

    void deliverReady()
    {
        while (deliverFront(false)) {
        }
    }
    void drain()
    {
        while (deliverFront(true)) {
        }
    }

    // Hands the first item on; wait: until its worker is done.
    bool deliverFront(bool wait);

    void replay(const Item &c);

    const Events &m_ev;
    Events m_outer;
    ObjectStream *m_inner;
    DirectOutput m_direct;
    Container m_streamed; // a container too large to keep, read as it comes
    bool m_streaming = false;
    const size_t m_max;
    size_t m_inflight = 0;
    std::deque<std::unique_ptr<Item>> m_items;
    std::vector<std::unique_ptr<Item>> m_spare;
    Item *m_collecting = nullptr;
    int64_t m_lastOffset = -1;
    bool m_lastUnfinished = false;
    bool m_stopped = false;
    std::mutex m_mutex;
    std::condition_variable m_readyChanged;
    QThreadPool m_pool;
};

} // namespace Blf
} // namespace Capture
