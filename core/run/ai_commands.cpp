#include "run/ai_commands.hpp"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "ai/cancel_signal.hpp"
#include "ai/key_store.hpp"
#include "ai/model_catalogue.hpp"
#include "ai/provider_gateway.hpp"

namespace quorvane {

namespace {

// The chats under way, by the page's request id, so a stop finds its
// request. A stop may overtake its chat on the way in (the chat waits for a
// worker thread): it is kept, and the chat, when it comes, never connects.
class ChatStops {
public:
    std::shared_ptr<CancelSignal> begin(const std::string& id) {
        auto signal = std::make_shared<CancelSignal>();
        std::lock_guard lock(mutex_);
        if (const auto early = std::find(early_.begin(), early_.end(), id); early != early_.end()) {
            early_.erase(early);
            signal->cancel();
        }
        running_[id] = signal;
        return signal;
    }

    void end(const std::string& id, const std::shared_ptr<CancelSignal>& signal) {
        std::lock_guard lock(mutex_);
        if (const auto it = running_.find(id); it != running_.end() && it->second == signal) running_.erase(it);
    }

    void stop(const std::string& id) {
        std::lock_guard lock(mutex_);
        if (const auto it = running_.find(id); it != running_.end()) {
            it->second->cancel();
            return;
        }
        // A stop for a chat that has ended already is kept too, and soon forgotten.
        early_.push_back(id);
        if (early_.size() > kEarlyKept) early_.pop_front();
    }

private:
    static constexpr std::size_t kEarlyKept = 64;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<CancelSignal>> running_;
    std::deque<std::string> early_;
};

ChatStops& chat_stops() {
    static ChatStops stops;
    return stops;
}

// A chat's place among those under way, for as long as it runs.
class RunningChat {
public:
    explicit RunningChat(std::string id) : id_(std::move(id)) {
        if (!id_.empty()) signal_ = chat_stops().begin(id_);
    }
    ~RunningChat() {
        if (signal_) chat_stops().end(id_, signal_);
    }
    RunningChat(const RunningChat&) = delete;
    RunningChat& operator=(const RunningChat&) = delete;
    CancelSignal* signal() const { return signal_.get(); }

private:
    std::string id_;
    std::shared_ptr<CancelSignal> signal_;
};

// Returns a reference into `args`, so it is valid only while `args` lives. A missing key or a
// value that is not a string throws; the table's check rules both out, and `run_command` catches
// whatever still escapes.
const std::string& text_arg(const Json& args, const char* key) {
    return args.at(key).get_ref<const std::string&>();
}

// Quotes and escapes plain text: the reply Hi travels as "Hi" with its quotes, since the page runs
// `JSON.parse` on each answer.
CommandResult text_answer(const std::string& text) {
    JsonText json;
    append_json_string(json.text, text);
    return json;
}

// The table checks that `messages` is an array; its elements are checked
// here, the same way and before the command does anything: each must be an
// object with text `role` and `content`. Other keys (`attachments`) are
// dropped.
Result<std::vector<ChatMessage>> chat_messages(const Json& messages) {
    std::vector<ChatMessage> turns;
    turns.reserve(messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const Json& turn = messages[i];
        // For an element that is not an object, `end()` only fills the iterator; the test below
        // stops at `!turn.is_object()` before reading it.
        const auto role = turn.is_object() ? turn.find("role") : turn.end();
        const auto content = turn.is_object() ? turn.find("content") : turn.end();
        if (!turn.is_object() || role == turn.end() || !role->is_string() || content == turn.end() ||
            !content->is_string()) {
            return fail("Argument \"messages\" of command ai_chat must hold objects with string \"role\" and "
                        "\"content\" (element " +
                        std::to_string(i) + " does not)");
        }
        turns.push_back({role->get<std::string>(), content->get<std::string>()});
    }
    return turns;
}

}  // namespace

CommandResult cmd_ai_chat(CommandContext&, const Json& args) {
    auto messages = chat_messages(args.at("messages"));
    if (!messages) return fail(messages.error());
    const RunningChat running(args.contains("requestId") ? text_arg(args, "requestId") : std::string());
    const ChatRequest request{text_arg(args, "provider"), text_arg(args, "apiKey"), text_arg(args, "model"),
                              text_arg(args, "system"), std::move(*messages), running.signal()};
    const auto reply = ai_chat(request);
    if (!reply) return fail(reply.error());
    return text_answer(*reply);
}

CommandResult cmd_cancel_ai_chat(CommandContext&, const Json& args) {
    chat_stops().stop(text_arg(args, "requestId"));
    return json_text(nullptr);
}

CommandResult cmd_list_ai_models(CommandContext&, const Json& args) {
    const auto models = list_ai_models(text_arg(args, "provider"), text_arg(args, "apiKey"));
    if (!models) return fail(models.error());
    // Starts as an array, so an empty model list answers [] and not null.
    Json list = Json::array();
    for (const auto& model : *models) list.push_back({{"id", model.id}, {"label", model.label}});
    return json_text(list);
}

CommandResult cmd_get_ai_key(CommandContext&, const Json&) {
    const auto key = load_ai_key();
    if (!key) return fail(key.error());
    return text_answer(*key);
}

CommandResult cmd_set_ai_key(CommandContext&, const Json& args) {
    if (auto saved = save_ai_key(text_arg(args, "key")); !saved) return fail(saved.error());
    return json_text(nullptr);
}

}  // namespace quorvane
