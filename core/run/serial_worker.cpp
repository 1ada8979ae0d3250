#include "run/serial_worker.hpp"

namespace quorvane {

SerialWorker::SerialWorker(GMainContext* answers)
    : answers_(answers ? g_main_context_ref(answers) : g_main_context_ref(g_main_context_default())),
      thread_([this] { run(); }) {}

SerialWorker::~SerialWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
    std::deque<Answer> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(outbox_);
        if (delivery_) {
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
    }
    wake_.notify_one();
}

void SerialWorker::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;  // stopping, and everything posted has run
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        Answer answer = job();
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
    for (auto& answer : ready) answer();
    return G_SOURCE_REMOVE;
}

}  // namespace quorvane
