#pragma once

#include <QByteArray>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace sorvane {

// Blocks of sound handed from the thread that makes them (the renderer, or
// the sound server's event thread) to the thread that writes the file. The
// producer never waits; the consumer waits with a deadline.
class BlockQueue
{
public:
    enum class Status { Block, TimedOut, Closed };

    // Returns false, keeping nothing, once more than limit bytes wait: the
    // consumer (the disk) has not kept up for a long while.
    bool push(const void *data, size_t bytes)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (closed_)
                return true;
            if (queued_ + bytes > limit_)
                return false;
            blocks_.emplace_back(static_cast<const char *>(data), qsizetype(bytes));
            queued_ += bytes;
        }
        ready_.notify_one();
        return true;
    }

    explicit BlockQueue(size_t limit) : limit_(limit) {}
    // Before any block is pushed.
    void setLimit(size_t limit) { limit_ = limit; }

    // No block is accepted after this; those already queued can still be taken.
    void close()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closed_ = true;
        }
        ready_.notify_one();
    }

    Status take(QByteArray &block, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!ready_.wait_for(lock, timeout, [this] { return !blocks_.empty() || closed_; }))
            return Status::TimedOut;
        if (blocks_.empty())
            return Status::Closed;
        block = std::move(blocks_.front());
        blocks_.pop_front();
        queued_ -= size_t(block.size());
        return Status::Block;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<QByteArray> blocks_;
    bool closed_ = false;
    size_t queued_ = 0;
    size_t limit_;
};

} // namespace sorvane
