#pragma once
// How far a long vault task has come, so the page can show a progress line
// while it waits on the command that runs it (it asks with `task_progress`).
// One slot per kind of task; a task marks its phase and counts through a
// `ProgressScope`, which clears the slot when the task ends however it ends.
#include <cstddef>
#include <mutex>
#include <string_view>
#include <string>

namespace quorvane {

enum class TaskKind { RewriteLinks, Listing };

struct ProgressSnapshot {
    bool active = false;
    std::string phase;      // e.g. "scan", "write", "list"; empty while idle
    std::size_t done = 0;
    std::size_t total = 0;  // 0 when not known in advance
};

class TaskProgress {
public:
    static TaskProgress& of(TaskKind kind);

    void phase(std::string name, std::size_t total);
    void advance(std::size_t by = 1);
    ProgressSnapshot snapshot() const;

private:
    friend class ProgressScope;
    void enter();
    void leave();

    mutable std::mutex mutex_;
    int running_ = 0;  // tasks of this kind under way (listings may overlap)
    ProgressSnapshot state_;
};

// Marks one task of a kind as running for its lifetime.
class ProgressScope {
public:
    explicit ProgressScope(TaskKind kind);
    ~ProgressScope();
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

    TaskProgress& progress() { return progress_; }

private:
    TaskProgress& progress_;
};

// Parses "rewrite_links" / "listing"; false for anything else.
bool task_kind_from_name(std::string_view name, TaskKind& kind);

}  // namespace quorvane
