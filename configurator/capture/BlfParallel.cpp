#include "BlfParallel.h"

namespace Capture {
namespace Blf {

Parallel::Parallel(const Events &ev, ObjectStream *inner, int jobs)
    : m_ev(ev), m_inner(inner), m_direct(ev, inner), m_streamed(&m_direct), m_max(size_t(jobs) * 2)
{
    m_pool.setMaxThreadCount(jobs);
    m_outer = ev;
    m_outer.frame = [this](CanFrame &f, int channel) {
        if (m_items.empty())
            return m_ev.frame(f, channel);
        later().push_back({Later::Frame, channel, 0, f});
    };
    m_outer.fd = [this] {
        if (m_items.empty())
            return m_ev.fd();
        later().push_back({Later::Fd, 0, 0, CanFrame()});
    };
    m_outer.other = [this] {
        if (m_items.empty())
            return m_ev.other();
        later().push_back({Later::Other, 0, 0, CanFrame()});
    };
    m_outer.unreadable = [this](int64_t offset) {
        if (m_items.empty())
            return m_ev.unreadable(offset);
        later().push_back({Later::Unreadable, 0, offset, CanFrame()});
    };
}

void Parallel::begin(uint32_t size, uint16_t headerSize, int64_t offset)
{
    if (m_collecting)
        submit(); // (its bytes have all come before the next object)
    m_streaming = false;
    m_lastOffset = offset;
    m_lastUnfinished = false;
    if (m_stopped)
        return;
    if (size - headerSize > kMaxPacked) {
        drain();
        m_streaming = true;
        m_streamed.begin(size, headerSize, offset);
        return;
    }
    std::unique_ptr<Item> job = spareItem();
    job->container = true;
    job->size = size;
    job->headerSize = headerSize;
    job->offset = offset;
    job->left = size - headerSize;
    m_collecting = job.get();
    m_items.push_back(std::move(job));
    if (m_collecting->left == 0)
        submit();
}

void Parallel::push(const uint8_t *p, size_t n)
{
    if (m_streaming) {
        m_streamed.push(p, n);
        return;
    }
    if (!m_collecting || n == 0)
        return;
    Item &c = *m_collecting;
    c.packed.insert(c.packed.end(), p, p + n);
    c.pieces.push_back(uint32_t(c.packed.size()));
    if (c.packed.size() >= c.left)
        submit();
}

void Parallel::read(int64_t done)
{
    deliverReady();
    if (m_items.empty()) {
        if (m_ev.progress)
            m_ev.progress(done);
    } else {
        m_items.back()->doneAfter = done;
    }
}

void Parallel::run(const Item &c, ContainerOutput *out)
{
    Container container(out);
    container.begin(c.size, c.headerSize, c.offset);
    size_t from = 0;
    for (uint32_t end : c.pieces) {
        container.push(c.packed.data() + from, end - from);
        from = end;
    }
}

std::unique_ptr<Parallel::Item> Parallel::spareItem()
{
    std::unique_ptr<Item> it;
    if (m_spare.empty()) {
        it = std::make_unique<Item>();
    } else {
        it = std::move(m_spare.back());
        m_spare.pop_back();
    }
    it->container = false;
    it->doneAfter = 0;
    it->packed.clear();
    it->pieces.clear();
    it->entered = false;
    it->tooLarge = false;
    it->plain.clear();
    it->steps.clear();
    it->ready = false;
    it->later.clear();
    return it;
}

void Parallel::recycle(std::unique_ptr<Item> it)
{
    // Keeps the buffers of a few items of the usual size.
    if (m_spare.size() < m_max + 2 && it->plain.capacity() <= kMaxPlain / 4
        && it->packed.capacity() <= kMaxPacked / 2 && it->later.capacity() <= kMaxLater / 4)
        m_spare.push_back(std::move(it));
}

std::vector<Parallel::Later> &Parallel::later()
{
    if (m_items.back()->container) {
        m_items.push_back(spareItem());
        m_items.back()->ready = true;
    }
    std::vector<Later> &l = m_items.back()->later;
    if (l.size() >= kMaxLater) {
        drain(); // hands this list on too: it starts again empty
        m_items.push_back(spareItem());
        m_items.back()->ready = true;
        return m_items.back()->later;
    }
    return l;
}

void Parallel::submit()
{
    Item *c = m_collecting;
    m_collecting = nullptr;
    m_lastUnfinished = c->packed.size() < c->left;
    if (!m_lastUnfinished)
        c->doneAfter = c->offset + int64_t(c->size); // the file's bytes up to its end
    ++m_inflight;
    {
        // The item passes to the worker through this lock (the pool's own
        // hand-over is not one the thread checkers see).
        std::lock_guard<std::mutex> lock(m_mutex);
    }
    m_pool.start(QRunnable::create([this, c] {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
        }
        Recorder rec(c);
        run(*c, &rec);
        std::lock_guard<std::mutex> lock(m_mutex);
        c->ready = true;
        m_readyChanged.notify_all();
    }));
    while (m_inflight >= m_max && !m_stopped && deliverFront(true)) {
    }
    deliverReady();
}

bool Parallel::deliverFront(bool wait)
{
    if (m_items.empty() || m_items.front().get() == m_collecting || m_stopped)
        return false;
    Item &it = *m_items.front();
    if (it.container) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!it.ready) {
            if (!wait)
                return false;
            m_readyChanged.wait(lock, [&] { return it.ready; });
        }
    }
    if (m_ev.stopped && m_ev.stopped()) {
        m_stopped = true;
        return false;
    }
    if (it.container) {
        --m_inflight;
        replay(it);
    } else {
        for (Later &l : it.later) {
            switch (l.kind) {
            case Later::Frame: m_ev.frame(l.frame, l.channel); break;
            case Later::Fd: m_ev.fd(); break;
            case Later::Other: m_ev.other(); break;
            case Later::Unreadable: m_ev.unreadable(l.offset); break;
            }
        }
    }
    const int64_t done = it.doneAfter;
    recycle(std::move(m_items.front()));
    m_items.pop_front();
    if (done > 0 && m_ev.progress)
        m_ev.progress(done);
    return true;
}

void Parallel::replay(const Item &c)
{
    if (c.tooLarge) {
        run(c, &m_direct);
        return;
    }
    if (c.entered)
        m_inner->containerOffset = c.offset;
    size_t from = 0;
    for (const Step &s : c.steps) {
        switch (s.kind) {
        case Step::Content:
            m_inner->push(c.plain.data() + from, s.end - from);
            from = s.end;
            break;
        case Step::Unreadable: m_ev.unreadable(s.offset); break;
        case Step::Discard: m_inner->discard(); break;
        }
    }
}

} // namespace Blf
} // namespace Capture
