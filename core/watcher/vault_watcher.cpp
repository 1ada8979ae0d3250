#include "watcher/vault_watcher.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>

#include "base/json.hpp"
#include "base/utf8.hpp"
#include "watcher/change_throttle.hpp"
#include "watcher/tree_watch.hpp"

namespace quorvane {

namespace {

constexpr int kSettleMs = 10;

int milliseconds_until(ChangeThrottle::Clock::time_point when) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        when - ChangeThrottle::Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count()) + 1;
}

}  // namespace

VaultWatcher::VaultWatcher(VaultState& state, Events events, Options options)
    : state_(state), events_(std::move(events)), options_(options) {
    stop_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stop_fd_ < 0) {
        std::fputs("failed to spawn thread\n", stderr);
        std::abort();
    }
    thread_ = std::thread([this] {
        // Out of memory ends one round of watching, never the process: the
        // watch is made again from the start once some time has passed.
        for (;;) {
            try {
                run();
                return;
            } catch (const std::bad_alloc&) {
                pollfd stop = {stop_fd_, POLLIN, 0};
                if (::poll(&stop, 1, 1000) != 0) return;
            }
        }
    });
}

VaultWatcher::~VaultWatcher() {
    const uint64_t one = 1;
    if (::write(stop_fd_, &one, sizeof one) < 0) { /* the thread is woken by poll anyway */ }
    if (thread_.joinable()) thread_.join();
    ::close(stop_fd_);
}

void VaultWatcher::run() {
    using Clock = ChangeThrottle::Clock;
    const Timing& timing = options_.timing;
    ChangeThrottle throttle(timing.throttle);
    TreeWatch watch(options_.max_watches);
    if (!watch.ok()) return;  // no notifier: the app runs on without events

    std::optional<fs::path> told_limit_for;  // the current root, once its limit was reported
    constexpr auto kNever = Clock::time_point::max();
    auto next_poll = kNever;  // of the folders the limit kept out
    auto next_check = Clock::now();
    ChangeReport pending;  // seen since the last report, handed on with the next
    for (;;) {
        if (Clock::now() >= next_check) {
            // Only a copy of the root is taken under the vault lock: the walk
            // below can take seconds on a large tree, and every command needs
            // that lock.
            const auto root = state_.root_of();
            if (root && (!watch.watched() || *watch.watched() != *root)) {
                if (told_limit_for != *root) told_limit_for.reset();  // a vault of its own: tell again
                watch.retarget(*root);
                pending = ChangeReport{};  // relative to the old root
                pending.seen.see_everything();
            }
            next_check = Clock::now() + timing.retarget;
        }
        if (watch.limited()) {
            if (watch.watched() && told_limit_for != *watch.watched()) {
                told_limit_for = *watch.watched();
                if (events_.watch_limited) {
                    events_.watch_limited({watch.limit_reached_at().value_or(watch.watch_count()), inotify_watch_limit()});
                }
            }
            if (next_poll == kNever) next_poll = Clock::now() + timing.unwatched_poll;
        } else {
            next_poll = kNever;
        }
        auto wake_at = next_check;
        if (auto deadline = throttle.deadline(); deadline && *deadline < wake_at) wake_at = *deadline;
        if (next_poll < wake_at) wake_at = next_poll;

        pollfd fds[2] = {{watch.fd(), POLLIN, 0}, {stop_fd_, POLLIN, 0}};
        const int ready = ::poll(fds, 2, milliseconds_until(wake_at));
        if (ready < 0 && errno != EINTR) return;
        if (fds[1].revents & POLLIN) return;

        bool report = false;
        if (fds[0].revents & POLLIN) {
            // One save arrives as several notifications within microseconds;
            // a short settle lets them count as the one change they are.
            pollfd stop = {stop_fd_, POLLIN, 0};
            if (::poll(&stop, 1, kSettleMs) > 0) return;
            if (watch.drain() > 0) report = throttle.change(Clock::now());
            for (auto& move : watch.take_moves()) pending.moves.push_back(std::move(move));
            pending.seen.merge(watch.take_seen());
        }
        if (Clock::now() >= next_poll) {
            if (watch.poll_unwatched()) {
                report = throttle.change(Clock::now()) || report;
                pending.seen.see_everything();  // a poll tells that something differs, not what
            }
            next_poll = Clock::now() + timing.unwatched_poll;
        }
        report = throttle.due(Clock::now()) || report;
        if (report) {
            // Changes that named no path (a folder's own notifications) are told as everything.
            if (pending.seen.empty()) pending.seen.see_everything();
            if (events_.changed) events_.changed(pending);
            pending = ChangeReport{};
        }
    }
}

std::string vault_changed_payload(const std::vector<PathMove>& moves) {
    Json list = Json::array();
    for (const auto& move : moves) {
        if (!is_valid_utf8(move.from) || !is_valid_utf8(move.to)) continue;
        list.push_back(Json{{"from", move.from}, {"to", move.to}});
    }
    if (list.empty()) return "null";
    return dump_json(Json{{"moves", std::move(list)}});
}

}  // namespace quorvane
