#pragma once
#include "CanFrame.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Frames handed from the reading thread to one other thread that follows
// them in file order (a mode's gateway view), so that reading and
// following run at once. A few blocks of frames are in flight at most.
// Unthreaded, each frame is taken at once on the calling thread.
class FrameRelay
{
public:
    static constexpr size_t kBlockFrames = 8192;
    static constexpr size_t kBlocksInFlight = 4;

    FrameRelay(bool threaded, std::function<void(const Capture::CanFrame &)> take);
    ~FrameRelay();
    FrameRelay(const FrameRelay &) = delete;
    FrameRelay &operator=(const FrameRelay &) = delete;

    void add(const Capture::CanFrame &f)
    {
        if (!m_thread.joinable()) {
            m_take(f);
            return;
        }
        m_block.push_back(f);
        if (m_block.size() >= kBlockFrames)
            hand();
    }
    // Hands the rest on and waits until every frame is taken; the first
    // exception the other thread met is thrown here.
    void finish();

private:
    void hand();
    void follow();
    void stopThread();

    std::function<void(const Capture::CanFrame &)> m_take;
    std::vector<Capture::CanFrame> m_block;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<Capture::CanFrame>> m_queue;
    std::vector<std::vector<Capture::CanFrame>> m_spare;
    bool m_closing = false;
    std::exception_ptr m_error;
    std::thread m_thread;
};
