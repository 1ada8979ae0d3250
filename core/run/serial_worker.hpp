#pragma once
// One worker thread that runs jobs one at a time, in the order they were
// posted, and hands each job's answer back to a GLib main context in that
// same order. The desktop host runs its disk commands here: the window keeps
// drawing during a large listing, and a write followed by a read of the same
// note answer in that order.
#include <glib.h>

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

private:
    void run();
    void hand_back(Answer answer);
    static gboolean deliver(gpointer self);

    GMainContext* answers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::deque<Answer> outbox_;
    GSource* delivery_ = nullptr;  // attached while answers wait in the outbox
    std::thread thread_;
};

}  // namespace quorvane
