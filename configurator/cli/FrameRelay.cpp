#include "FrameRelay.h"

#include <utility>

FrameRelay::FrameRelay(bool threaded, std::function<void(const Capture::CanFrame &)> take) : m_take(std::move(take))
{
    if (!threaded)
        return;
    m_block.reserve(kBlockFrames);
    m_thread = std::thread([this] { follow(); });
}

FrameRelay::~FrameRelay() { stopThread(); }

void FrameRelay::hand()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_queue.size() < kBlocksInFlight; });
    m_queue.push_back(std::move(m_block));
    m_changed.notify_all();
    if (!m_spare.empty()) {
        m_block = std::move(m_spare.back());
        m_spare.pop_back();
    } else {
        m_block = {};
        m_block.reserve(kBlockFrames);
    }
}

void FrameRelay::follow()
{
    for (;;) {
        std::vector<Capture::CanFrame> block;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_queue.empty() || m_closing; });
            if (m_queue.empty())
                return;
            block = std::move(m_queue.front());
            m_queue.pop_front();
            m_changed.notify_all();
        }
        try {
            if (!m_error)
                for (const Capture::CanFrame &f : block)
                    m_take(f);
        } catch (...) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_error = std::current_exception();
        }
        block.clear();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_spare.push_back(std::move(block));
    }
}

void FrameRelay::finish()
{
    if (m_thread.joinable() && !m_block.empty())
        hand();
    stopThread();
    if (m_error)
        std::rethrow_exception(std::exchange(m_error, nullptr));
}

void FrameRelay::stopThread()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closing = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}
