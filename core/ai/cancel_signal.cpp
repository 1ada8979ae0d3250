/*
 * One mutex orders stop against start: a cancel that comes first makes hold refuse, a later one
 * runs the held callback.
 */
#include "ai/cancel_signal.hpp"

namespace quorvane {

void CancelSignal::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    if (wake_) wake_();
}

bool CancelSignal::cancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

bool CancelSignal::hold(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    if (cancelled_) return false;
    wake_ = std::move(wake);
    return true;
}

void CancelSignal::release() {
    // Waits out a cancel still inside the callback, so what it uses may be destroyed afterwards.
    std::lock_guard lock(mutex_);
    wake_ = nullptr;
}

}  // namespace quorvane
