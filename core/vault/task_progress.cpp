/*
 * Keeps one progress record per kind of task, each behind its own mutex, so one thread can report
 * while another takes snapshots. A scope's constructor and destructor bracket the task, and
 * overlapping tasks of a kind share one record.
 */
#include "vault/task_progress.hpp"

#include <array>
#include <string_view>

namespace quorvane {

TaskProgress& TaskProgress::of(TaskKind kind) {
    static std::array<TaskProgress, 2> slots;
    // The enum value is the index, so a new kind needs a larger array.
    return slots[static_cast<std::size_t>(kind)];
}

void TaskProgress::phase(std::string name, std::size_t total) {
    const std::lock_guard lock(mutex_);
    state_.phase = std::move(name);
    state_.done = 0;
    state_.total = total;
}

void TaskProgress::advance(std::size_t by) {
    const std::lock_guard lock(mutex_);
    state_.done += by;
}

ProgressSnapshot TaskProgress::snapshot() const {
    const std::lock_guard lock(mutex_);
    ProgressSnapshot copy = state_;
    copy.active = running_ > 0;
    return copy;
}

void TaskProgress::enter() {
    const std::lock_guard lock(mutex_);
    // Only the first task in clears the record; a later one must not wipe counts still in use.
    if (running_++ == 0) state_ = {};
}

void TaskProgress::leave() {
    const std::lock_guard lock(mutex_);
    if (--running_ == 0) state_ = {};
}

ProgressScope::ProgressScope(TaskKind kind) : progress_(TaskProgress::of(kind)) { progress_.enter(); }
ProgressScope::~ProgressScope() { progress_.leave(); }

bool task_kind_from_name(std::string_view name, TaskKind& kind) {
    if (name == "rewrite_links") {
        kind = TaskKind::RewriteLinks;
        return true;
    }
    if (name == "listing") {
        kind = TaskKind::Listing;
        return true;
    }
    return false;
}

}  // namespace quorvane
