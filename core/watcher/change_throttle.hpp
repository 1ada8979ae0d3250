#pragma once
// Rate limit for "vault-changed": at most one report per window, reported on
// the leading edge, plus one catch-up at the window's end when changes were
// dropped inside it, so the last change of every burst is always reported.
#include <chrono>
#include <optional>

namespace quorvane {

class ChangeThrottle {
public:
    using Clock = std::chrono::steady_clock;

    explicit ChangeThrottle(Clock::duration window, Clock::time_point start = Clock::now())
        : window_(window), last_emit_(start - std::chrono::seconds(10)) {}

    // A change happened at `now`; true when it is to be reported at once.
    bool change(Clock::time_point now) {
        if (now - last_emit_ >= window_) {
            last_emit_ = now;
            pending_ = false;
            return true;
        }
        pending_ = true;
        return false;
    }

    // True when a dropped change is due to be reported at `now`.
    bool due(Clock::time_point now) {
        if (!pending_ || now - last_emit_ < window_) return false;
        last_emit_ = now;
        pending_ = false;
        return true;
    }

    // When `due` will next answer true, if anything is pending.
    std::optional<Clock::time_point> deadline() const {
        if (!pending_) return std::nullopt;
        return last_emit_ + window_;
    }

private:
    Clock::duration window_;
    Clock::time_point last_emit_;
    bool pending_ = false;
};

}  // namespace quorvane
