// A bounded queue between the thread that reads and decodes a clip and the one that
// filters and encodes it: a full queue holds the reader back, a closed one ends both.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace prismend::video {

template <typename Item> class FrameQueue {
public:
    explicit FrameQueue(size_t capacity) : capacity(capacity) {}

    // False when the queue was closed: the reader stops.
    bool push(Item item)
    {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return closed || items.size() < capacity; });
        if (closed)
            return false;
        items.push_back(std::move(item));
        changed.notify_all();
        return true;
    }

    // The next item; none once the queue is finished and empty, or closed.
    std::optional<Item> pop()
    {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return closed || finished || !items.empty(); });
        if (closed || items.empty())
            return std::nullopt;
        Item item = std::move(items.front());
        items.pop_front();
        changed.notify_all();
        return item;
    }

    // The reader has no more items.
    void finish()
    {
        const std::lock_guard<std::mutex> hold(lock);
        finished = true;
        changed.notify_all();
    }

    // The consumer stops: pushes fail, waiting ends, what is queued is dropped.
    void close()
    {
        const std::lock_guard<std::mutex> hold(lock);
        closed = true;
        items.clear();
        changed.notify_all();
    }

private:
    const size_t capacity;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Item> items;
    bool finished = false;
    bool closed = false;
};

} // namespace prismend::video
