#pragma once
// Stopping a request from another thread: the page's Stop sets the signal,
// and a transfer waiting on the network is woken at once to end itself.
#include <functional>
#include <mutex>

namespace quorvane {

class CancelSignal {
public:
    // From any thread; wakes the transfer waiting on it, if one is.
    void cancel();
    bool cancelled() const;

    // A transfer about to wait hands over how to wake it; false, and nothing
    // kept, when the signal was set already (it must not start). `wake` is
    // called with the signal's lock held, until `release`.
    bool hold(std::function<void()> wake);
    void release();

private:
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    std::function<void()> wake_;
};

}  // namespace quorvane
