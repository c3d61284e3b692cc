#pragma once

#include <thread>
#include <utility>

namespace sorvane {

// A thread that is joined when it goes out of scope, so that no owner can
// forget it. The body must end by itself once its owner asks it to (every
// wait in it has a deadline or watches a stop flag).
class JoiningThread
{
public:
    JoiningThread() = default;
    template <typename Body>
    explicit JoiningThread(Body &&body) : thread_(std::forward<Body>(body)) {}
    ~JoiningThread() { join(); }

    JoiningThread(JoiningThread &&) = default;
    JoiningThread &operator=(JoiningThread &&other)
    {
        join();
        thread_ = std::move(other.thread_);
        return *this;
    }

    void join()
    {
        if (!thread_.joinable())
            return;
        // A thread cannot wait for itself; its owner is going away from
        // inside it, and the thread ends right after.
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
            thread_.join();
    }
    bool running() const { return thread_.joinable(); }

private:
    std::thread thread_;
};

} // namespace sorvane
