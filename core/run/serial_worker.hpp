#pragma once
// One worker thread that runs jobs one at a time, in the order they were
// posted, and hands each job's answer back to a GLib main context in that
// same order. The desktop host runs its disk commands here: the window keeps
// drawing during a large listing, and a write followed by a read of the same
// note answer in that order.
#include <glib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace quorvane {

class SerialWorker {
public:
    // Runs later on the answer context. Answers are created on the worker
    // but always run or destroyed on the answer context's thread, so they
    // may hold references that must be released there.
    using Answer = std::move_only_function<void()>;
    // Runs on the worker; an empty answer means nothing to hand back.
    using Job = std::move_only_function<Answer()>;

    // `answers`: where answers run; nullptr is the default main context.
    explicit SerialWorker(GMainContext* answers = nullptr);

    // Runs the jobs already posted (a queued write is the user's text), then
    // stops the thread. Answers not delivered yet are dropped. Call from the
    // answer context's thread.
    ~SerialWorker();

    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    void post(Job job);

    // Upkeep for quiet moments: once no job has come for `after`, `step`
    // runs on the worker, again and again while it answers true (more to
    // do), until it answers false; then it waits for the next job and
    // another quiet `after`. A job posted meanwhile turns `interrupted`
    // true, so a step ends early and the job runs next. Set it before
    // posting, from the thread that posts.
    using IdleStep = std::function<bool(const std::function<bool()>& interrupted)>;
    void set_idle_work(std::chrono::milliseconds after, IdleStep step);

private:
    void run();
    void hand_back(Answer answer);
    static gboolean deliver(gpointer self);

    GMainContext* answers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    // Jobs waiting, or stopping: what ends an idle step early.
    std::atomic<bool> wanted_{false};
    std::chrono::milliseconds idle_after_{0};
    IdleStep idle_;
    bool idle_due_ = false;  // a job ran since the idle work last finished
    std::deque<Answer> outbox_;
    GSource* delivery_ = nullptr;  // attached while answers wait in the outbox
    std::thread thread_;
};

}  // namespace quorvane
