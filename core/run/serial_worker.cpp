#include "run/serial_worker.hpp"

namespace quorvane {

SerialWorker::SerialWorker(GMainContext* answers)
    : answers_(answers ? g_main_context_ref(answers) : g_main_context_ref(g_main_context_default())),
      thread_([this] { run(); }) {}

SerialWorker::~SerialWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        wanted_ = true;
    }
    wake_.notify_one();
    thread_.join();
    std::deque<Answer> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(outbox_);
        if (delivery_) {
            // Once destroyed, the source can no longer call deliver() with a pointer to this
            // object.
            g_source_destroy(delivery_);
            g_source_unref(delivery_);
            delivery_ = nullptr;
        }
    }
    dropped.clear();  // here, on the answer context's thread, outside the lock
    g_main_context_unref(answers_);
}

void SerialWorker::post(Job job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        jobs_.push_back(std::move(job));
        wanted_ = true;
    }
    wake_.notify_one();
}

void SerialWorker::set_idle_work(std::chrono::milliseconds after, IdleStep step) {
    std::lock_guard lock(mutex_);
    idle_after_ = after;
    idle_ = std::move(step);
}

void SerialWorker::run() {
    const std::function<bool()> interrupted = [this] { return wanted_.load(std::memory_order_relaxed); };
    // Right after a step that left more to do, the next one need not wait.
    bool more = false;
    for (;;) {
        Job job;
        IdleStep idle;
        {
            std::unique_lock lock(mutex_);
            const auto has_work = [this] { return stopping_ || !jobs_.empty(); };
            if (idle_ && idle_due_) {
                const bool woken = more ? has_work() : wake_.wait_for(lock, idle_after_, has_work);
                if (!woken) idle = idle_;
            } else {
                wake_.wait(lock, has_work);
            }
            if (!idle) {
                if (jobs_.empty()) return;  // stopping, and everything posted has run
                job = std::move(jobs_.front());
                jobs_.pop_front();
                if (jobs_.empty() && !stopping_) wanted_ = false;
                idle_due_ = true;
            }
        }
        if (idle) {
            more = idle(interrupted);
            if (!more) {
                std::lock_guard lock(mutex_);
                idle_due_ = false;
            }
            continue;
        }
        more = false;
        // Nothing may end this thread: every later command would wait for it forever.
        Answer answer;
        try {
            answer = job();
        } catch (...) {
            answer = nullptr;  // a job that failed to make its answer (out of memory) is dropped
        }
        if (answer) hand_back(std::move(answer));
    }
}

void SerialWorker::hand_back(Answer answer) {
    std::lock_guard lock(mutex_);
    outbox_.push_back(std::move(answer));
    if (delivery_ || stopping_) return;  // one source carries every waiting answer
    delivery_ = g_idle_source_new();
    g_source_set_priority(delivery_, G_PRIORITY_DEFAULT);
    g_source_set_callback(delivery_, &SerialWorker::deliver, this, nullptr);
    g_source_attach(delivery_, answers_);
}

gboolean SerialWorker::deliver(gpointer data) {
    auto* self = static_cast<SerialWorker*>(data);
    std::deque<Answer> ready;
    {
        std::lock_guard lock(self->mutex_);
        ready.swap(self->outbox_);
        g_source_unref(self->delivery_);  // the context keeps it until this returns
        self->delivery_ = nullptr;
    }
    // Run outside the lock, so an answer may itself call post() without deadlock.
    for (auto& answer : ready) answer();
    return G_SOURCE_REMOVE;
}

}  // namespace quorvane
