#include "run/vault_commands.hpp"

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>

#include "history/origin.hpp"
#include "index/vault_index.hpp"
#include "run/history_keeper.hpp"
#include "vault/empty_folders.hpp"
#include "run/operation_records.hpp"
#include "vault/file_ops.hpp"
#include "vault/paths.hpp"
#include "vault/proposal_paths.hpp"
#include "vault/file_stamps.hpp"
#include "vault/journaled_move.hpp"
#include "vault/link_rewrite.hpp"
#include "vault/task_progress.hpp"
#include "vault/links_record.hpp"
#include "vault/listing.hpp"
#include "vault/listing_difference.hpp"
#include "vault/note_search.hpp"
#include "vault/page_text.hpp"
#include "vault/reveal.hpp"
#include "vault/trash.hpp"

namespace quorvane {

namespace {

constexpr const char* kUnknownOrigin =
    "Unknown origin: the origins are typed, outside, ai-edit, link-rewrite, restore and deleted";

const std::string& text_arg(const Json& args, const char* key) {
    return args.at(key).get_ref<const std::string&>();
}

// Lifts a vault operation's answer into the command's JSON answer.
CommandResult answer(const Result<std::string>& result) {
    if (!result) return fail(result.error());
    JsonText json;
    append_json_string(json.text, *result);
    return json;
}

CommandResult answer(const Result<std::vector<std::string>>& result) {
    if (!result) return fail(result.error());
    return string_list_json(*result);
}

CommandResult answer(const Result<std::vector<TreeNode>>& result) {
    if (!result) return fail(result.error());
    return tree_json(*result);
}

CommandResult answer(const Status& status) {
    if (!status) return fail(status.error());
    return json_text(nullptr);
}

// Why the history could not keep what a command changed, if it could not;
// the command itself goes on regardless.
struct HistoryNote {
    std::optional<std::string> not_kept;

    void failed(const Error& error) {
        if (!not_kept) not_kept = "The local history could not be kept: " + error.message;
    }
};

// The store for this command, or nullptr (no history here, or it failed to open and the note says why).
HistoryStore* history_store(CommandContext& context, const fs::path& root, HistoryNote& note) {
    if (!context.history || note.not_kept) return nullptr;
    auto store = context.history->store_for(root);
    if (!store) {
        note.failed(store.error());
        return nullptr;
    }
    return *store;
}

// The one spelling of a note's path the history knows it by.
std::optional<std::string> history_key(const fs::path& root, std::string_view path) {
    auto absolute = resolve_safe(root, path);
    if (!absolute) return std::nullopt;
    auto key = rel_posix(root, *absolute);
    if (key.empty() || key == ".") return std::nullopt;
    return key;
}

void keep_version(CommandContext& context, const fs::path& root, const std::string& key, std::string_view text,
                  Origin origin, HistoryNote& note) {
    HistoryStore* store = history_store(context, root, note);
    if (!store) return;
    // Spooled: one write on the save path; the store takes it into the database later.
    if (auto kept = store->keep(key, text, origin, context.history->stamp_ms()); !kept) note.failed(kept.error());
}

// Adds "historyNotKept" to an object answer; any other answer travels as
// {"value": answer, "historyNotKept": reason}.
CommandResult noted(CommandResult result, const HistoryNote& note) {
    if (!result || !note.not_kept) return result;
    std::string reason;
    append_json_string(reason, *note.not_kept);
    std::string& text = result->text;
    if (text.size() >= 2 && text.front() == '{' && text.back() == '}') {
        text.pop_back();
        if (text.size() > 1) text += ',';
        text += "\"historyNotKept\":" + reason + '}';
    } else {
        text = "{\"value\":" + text + ",\"historyNotKept\":" + reason + '}';
    }
    return result;
}

}  // namespace

CommandResult cmd_get_vault_path(CommandContext& context, const Json&) {
    return answer(get_vault_path(context.vault));
}

CommandResult cmd_set_vault_path(CommandContext& context, const Json& args) {
    auto set = set_vault_path(context.vault, text_arg(args, "path"));
    if (set && context.history) context.history->forget();
    return answer(set);
}

CommandResult cmd_pick_vault_folder(CommandContext& context, const Json&) {
    // Never fails: no picker, a cancelled dialog or anything else is null.
    if (!context.pick_folder) return json_text(nullptr);
    const auto chosen = context.pick_folder();
    return chosen ? json_text(*chosen) : json_text(nullptr);
}

CommandResult cmd_abs_path(CommandContext& context, const Json& args) {
    return answer(abs_path(context.vault, text_arg(args, "path")));
}

CommandResult cmd_list_tree(CommandContext& context, const Json&) {
    return answer(list_tree(context.vault));
}

namespace {

// The last listing sent, in slices, so that a large one reaches the page in
// replies small enough to read between other work.
constexpr std::size_t kSliceBytes = 256 * 1024;
// A difference of up to this many items is sent whatever the listing's size.
constexpr std::size_t kSmallDifference = 256;

struct HeldListing {
    std::mutex mutex;
    std::string stamp;
    std::vector<std::string> parts;
};

HeldListing& held_listing() {
    static HeldListing held;
    return held;
}

// Cuts at line ends, so every part holds whole items.
std::vector<std::string> slice_lines(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.size();
        if (text.size() - from > kSliceBytes) {
            const auto line_end = text.find('\n', from + kSliceBytes);
            end = line_end == std::string::npos ? text.size() : line_end + 1;
        }
        parts.push_back(text.substr(from, end - from));
        from = end;
    }
    if (parts.empty()) parts.emplace_back();
    return parts;
}

}  // namespace

// The listing travels only when it differs from the one the caller holds:
// most changes in a vault (saves) leave it as it was, and a large listing
// costs the page far more to read than the core to make. It comes in parts:
// the first here, the others from `list_tree_part`. A caller that asks for
// the difference and holds the listing sent last gets only what changed
// (`difference`, with `entries` null), unless that is a large share of it.
CommandResult cmd_list_tree_if_changed(CommandContext& context, const Json& args) {
    const auto listed = list_tree(context.vault);
    if (!listed) return fail(listed.error());
    std::string entries;
    append_listing_lines(entries, *listed, 0);
    // Two 64-bit hashes of the text (plain and salted) make a stamp that two listings share only by being equal.
    const auto first = std::hash<std::string>{}(entries);
    const auto second = std::hash<std::string>{}(entries + '\x1f' + std::to_string(entries.size()));
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%016zx%016zx", first, second);
    JsonText json;
    json.text = "{\"stamp\":";
    append_json_string(json.text, stamp);
    const std::string& since = text_arg(args, "since");
    auto& held = held_listing();
    const std::lock_guard lock(held.mutex);
    if (since == stamp) {
        json.text += ",\"entries\":null,\"parts\":0}";
        if (held.stamp != stamp) held.parts = slice_lines(entries);
    } else {
        const bool wanted = args.contains("difference") && args.at("difference").get<bool>();
        std::optional<ListingDifference> difference;
        if (wanted && !since.empty() && since == held.stamp) {
            // Past a quarter of the listing, the whole of it is about as quick to take in.
            const auto lines = static_cast<std::size_t>(std::count(entries.begin(), entries.end(), '\n'));
            difference = listing_difference(held.parts, *listed, std::max<std::size_t>(kSmallDifference, lines / 4));
        }
        auto parts = slice_lines(entries);
        if (difference) {
            json.text += ",\"entries\":null,\"parts\":0,\"difference\":";
            append_difference_json(json.text, *difference);
            json.text += '}';
        } else {
            json.text += ",\"entries\":";
            append_json_string(json.text, parts.front());
            json.text += ",\"parts\":" + std::to_string(parts.size()) + '}';
        }
        held.parts = std::move(parts);
    }
    held.stamp = stamp;
    return json;
}

CommandResult cmd_list_tree_part(CommandContext&, const Json& args) {
    const auto part = args.at("part").get<std::size_t>();
    auto& held = held_listing();
    const std::lock_guard lock(held.mutex);
    if (held.stamp != text_arg(args, "stamp") || part >= held.parts.size()) {
        return fail("The vault listing changed while it was being read; list it again");
    }
    JsonText json;
    append_json_string(json.text, held.parts[part]);
    return json;
}

CommandResult cmd_list_files(CommandContext& context, const Json&) {
    return answer(list_files(context.vault));
}

CommandResult cmd_read_file(CommandContext& context, const Json& args) {
    if (args.contains("stamp") && args.at("stamp").get<bool>()) {
        auto read = read_file_stamped(context.vault, text_arg(args, "path"));
        if (!read) return fail(read.error());
        JsonText json;
        json.text = "{\"text\":";
        append_json_string(json.text, read->text);
        json.text += ",\"stamp\":";
        append_json_string(json.text, read->stamp);
        json.text += '}';
        return json;
    }
    return answer(read_file(context.vault, text_arg(args, "path")));
}

namespace {

// The origin a write gives, typed when it gives none.
std::optional<Origin> origin_arg(const Json& args) {
    if (!args.contains("origin")) return Origin::Typed;
    return origin_from_name(text_arg(args, "origin"));
}

}  // namespace

CommandResult cmd_write_file(CommandContext& context, const Json& args) {
    const std::string& path = text_arg(args, "path");
    const std::string& content = text_arg(args, "content");
    const auto named = origin_arg(args);
    if (!named) return fail(kUnknownOrigin);
    const Origin origin = *named;
    // Checked here too, whatever the page did: an AI text never plants configuration.
    if (origin == Origin::AiEdit) {
        if (auto refused = proposal_path_refusal(context.vault, path)) return fail(*refused);
    }
    WriteOptions options;
    const bool must_exist = args.contains("mustExist") && args.at("mustExist").get<bool>();
    options.mode = must_exist ? WriteMode::ReplaceOnly : WriteMode::ReplaceOrCreate;
    if (args.contains("expectStamp")) options.expect_stamp = text_arg(args, "expectStamp");
    HistoryNote note;
    HistoryStore* kept_in = nullptr;
    if (context.history) {
        // The text being replaced is kept first, so no moment exists when it is in neither place.
        const auto root = context.vault.root_of();
        const auto key = root ? history_key(*root, path) : std::nullopt;
        if (key) {
            const auto current = read_file_stamped(context.vault, path);
            // A text another program wrote since the page read the note is not ours to label: the write refuses it.
            if (current && options.expect_stamp && !same_text_stamp(current->stamp, *options.expect_stamp)) {
                return fail(changed_on_disk(path));
            }
            if (current && current->text != content) {
                keep_version(context, *root, *key, current->text, origin, note);
                if (!note.not_kept) kept_in = history_store(context, *root, note);
            }
        }
    }
    // A write in place could be cut short by a power cut: the kept text must be on disk before it starts.
    options.before_in_place = [&] {
        if (!kept_in) return;
        if (auto synced = kept_in->sync_spool(); !synced) note.failed(synced.error());
    };
    auto written = write_file(context.vault, path, content, options);
    if (!written) return fail(written.error());
    Json answer{{"created", written->created}};
    if (!written->stamp.empty()) answer["stamp"] = written->stamp;
    return noted(json_text(answer), note);
}

CommandResult cmd_create_file(CommandContext& context, const Json& args) {
    const auto origin = origin_arg(args);
    if (!origin) return fail(kUnknownOrigin);
    if (*origin == Origin::AiEdit) {
        if (auto refused = proposal_path_refusal(context.vault, text_arg(args, "path"))) return fail(*refused);
    }
    auto created = create_file(context.vault, text_arg(args, "path"), text_arg(args, "content"));
    if (!created) return fail(created.error());
    return json_text(Json{{"created", true}, {"madeFolders", created->made_folders}});
}

CommandResult cmd_remove_empty_folders(CommandContext& context, const Json& args) {
    std::vector<std::string> folders;
    for (const auto& folder : args.at("folders")) {
        if (!folder.is_string()) return fail("Argument \"folders\" of command remove_empty_folders must hold strings");
        folders.push_back(folder.get<std::string>());
    }
    auto removed = remove_empty_folders(context.vault, std::move(folders));
    if (!removed) return fail(removed.error());
    return json_text(Json(*removed));
}

CommandResult cmd_proposal_path_refusal(CommandContext& context, const Json& args) {
    const auto refused = proposal_path_refusal(context.vault, text_arg(args, "path"));
    return json_text(refused ? Json(*refused) : Json(nullptr));
}

namespace {

// Every regular text file at or under `key` (unreadable and too large ones left out), with its text.
std::vector<std::pair<std::string, std::string>> texts_under(const VaultState& vault, const fs::path& root,
                                                             const std::string& key) {
    std::vector<std::pair<std::string, std::string>> texts;
    const auto take = [&](const std::string& rel) {
        if (auto text = read_file(vault, rel)) texts.emplace_back(rel, std::move(*text));
    };
    const fs::path top = root / fs::path(key);
    std::error_code error;
    const auto status = fs::symlink_status(top, error);
    if (error) return texts;
    if (fs::is_regular_file(status)) {
        take(key);
    } else if (fs::is_directory(status)) {
        for (fs::recursive_directory_iterator it(top, fs::directory_options::skip_permission_denied, error), end;
             !error && it != end; it.increment(error)) {
            std::error_code entry_error;
            if (!it->is_regular_file(entry_error) || it->is_symlink(entry_error)) continue;
            if (it->file_size(entry_error) > kMaxTextBytes || entry_error) continue;
            take(rel_posix(root, it->path()));
        }
    }
    return texts;
}

}  // namespace

CommandResult cmd_delete_path(CommandContext& context, const Json& args) {
    const std::string& path = text_arg(args, "path");
    const bool permanent = args.contains("permanent") && args.at("permanent").get<bool>();
    HistoryNote note;
    // The texts go into the history before the files go, all at one time, so
    // the files of one folder's delete read as one delete.
    std::vector<std::int64_t> added;
    HistoryStore* store = nullptr;
    if (context.history) {
        const auto root = context.vault.root_of();
        const auto key = root ? history_key(*root, path) : std::nullopt;
        if (key) {
            const auto texts = texts_under(context.vault, *root, *key);
            store = texts.empty() ? nullptr : history_store(context, *root, note);
            if (store) {
                std::vector<NewVersion> versions;
                versions.reserve(texts.size());
                for (const auto& [rel, text] : texts) versions.push_back({rel, text});
                auto recorded = store->record_all(versions, Origin::Deleted, context.history->stamp_ms());
                if (!recorded) {
                    note.failed(recorded.error());
                } else {
                    for (const auto& version : *recorded) {
                        if (version.added) added.push_back(version.id);
                    }
                }
            }
        }
    }
    if (permanent) return noted(answer(delete_path(context.vault, path)), note);
    auto trashed = trash_path(context.vault, path);
    // The trash takes an item whole or not at all: nothing was deleted.
    if (!trashed && store && !added.empty()) static_cast<void>(store->withdraw(added));
    return noted(answer(trashed), note);
}

namespace {

// The note's history follows it to its new place.
void rename_history(CommandContext& context, const std::string& from, const std::string& to, HistoryNote& note) {
    if (!context.history) return;
    const auto root = context.vault.root_of();
    const auto from_key = root ? history_key(*root, from) : std::nullopt;
    const auto to_key = root ? history_key(*root, to) : std::nullopt;
    if (from_key && to_key && *from_key != *to_key) {
        if (HistoryStore* store = history_store(context, *root, note)) {
            if (auto renamed = store->rename(*from_key, *to_key); !renamed) note.failed(renamed.error());
        }
    }
}

Result<JournaledMove> journaled_move(CommandContext& context, const std::string& from, const std::string& to,
                                     bool rewrite_links, HistoryNote& note) {
    const auto root = context.vault.root_of();
    if (!root) return fail(root.error());
    JournaledMoveOptions options;
    options.rewrite_links = rewrite_links;
    if (context.history) {
        options.before_write = [&, root = *root](const RewrittenFile& file) {
            if (const auto key = history_key(root, file.path)) {
                keep_version(context, root, *key, file.previous, Origin::LinkRewrite, note);
            }
        };
    }
    // The index narrows the notes read to those whose links name the item; without it all are read.
    std::optional<std::unordered_set<std::string>> naming;
    if (rewrite_links && context.index) naming = context.index->files_naming_move(from, to);
    if (naming) options.may_link = [&](std::string_view path) { return naming->contains(std::string(path)); };
    auto moved = move_with_links(context.vault, from, to, move_record_path(*root), options);
    if (moved) rename_history(context, from, moved->path, note);
    if (moved && context.index) {
        // What a recovery first finished or undid is not known by path.
        if (!moved->recovered.empty()) context.index->note_changed();
        std::vector<std::string> rewritten;
        for (const auto& file : moved->rewritten) rewritten.push_back(file.path);
        if (!rewritten.empty()) context.index->note_paths(rewritten, {});
    }
    return moved;
}

}  // namespace

CommandResult cmd_move_path(CommandContext& context, const Json& args) {
    HistoryNote note;
    const auto moved = journaled_move(context, text_arg(args, "from"), text_arg(args, "to"), false, note);
    if (!moved) return fail(moved.error());
    return noted(answer(Result<std::string>(moved->path)), note);
}

CommandResult cmd_move_with_links(CommandContext& context, const Json& args) {
    HistoryNote note;
    const auto moved = journaled_move(context, text_arg(args, "from"), text_arg(args, "to"), true, note);
    if (!moved) return fail(moved.error());
    JsonText json;
    json.text = "{\"path\":";
    append_json_string(json.text, moved->path);
    // Only what the page needs: which notes changed (their paths before the move) and their new stamps.
    json.text += ",\"rewritten\":[";
    for (std::size_t i = 0; i < moved->rewritten.size(); ++i) {
        if (i) json.text += ',';
        json.text += "{\"path\":";
        append_json_string(json.text, moved->rewritten[i].path);
        json.text += ",\"stamp\":";
        append_json_string(json.text, i < moved->stamps.size() ? moved->stamps[i] : std::string());
        json.text += '}';
    }
    json.text += "],\"recovered\":";
    json.text += string_list_json(moved->recovered).text + '}';
    return noted(json, note);
}

CommandResult cmd_recover_operations(CommandContext& context, const Json&) {
    const auto root = context.vault.root_of();
    if (!root) return fail(root.error());
    auto notices = recover_operations(context.vault, move_record_path(*root));
    if (!notices) return fail(notices.error());
    // An open AI preview is not undone here: the page shows it again, for the user to decide.
    Json preview = nullptr;
    const fs::path preview_file = preview_record_path(*root);
    if (auto bytes = read_record_file(preview_file); bytes && *bytes) {
        if (auto record = decode_preview_record(**bytes)) {
            preview = Json{{"path", record->path}, {"proposal", record->proposal}};
            preview["original"] = record->original ? Json(*record->original) : Json(nullptr);
        } else {
            notices->push_back("The record of an AI preview left open could not be used (" + record.error().message +
                               "); the file is as the preview left it.");
            static_cast<void>(remove_record_file(preview_file));
        }
    }
    return JsonText{"{\"notices\":" + string_list_json(*notices).text + ",\"preview\":" + dump_json(preview) + '}'};
}

CommandResult cmd_preview_begin(CommandContext& context, const Json& args) {
    const auto root = context.vault.root_of();
    if (!root) return fail(root.error());
    PreviewRecord record{text_arg(args, "path"), std::nullopt, text_arg(args, "proposal")};
    if (args.contains("original")) record.original = text_arg(args, "original");
    if (auto written = write_record_file(preview_record_path(*root), encode_preview_record(record)); !written) {
        return fail(written.error().kind, "The preview was not opened because its record could not be kept (" +
                                              written.error().message + "); the file was not changed.");
    }
    return json_text(nullptr);
}

CommandResult cmd_preview_end(CommandContext& context, const Json&) {
    const auto root = context.vault.root_of();
    if (!root) return fail(root.error());
    return answer(remove_record_file(preview_record_path(*root)));
}

CommandResult cmd_reveal_path(CommandContext& context, const Json& args) {
    return answer(reveal_path(context.vault, text_arg(args, "path")));
}

CommandResult cmd_stat_files(CommandContext& context, const Json& args) {
    const Json& list = args.at("paths");
    std::vector<std::string> paths;
    paths.reserve(list.size());
    for (const Json& entry : list) {
        if (!entry.is_string()) return fail("Argument \"paths\" of command stat_files must be an array of strings");
        paths.push_back(entry.get<std::string>());
    }
    const auto stamps = file_stamps(context.vault, paths);
    if (!stamps) return fail(stamps.error());
    // Keyed by each path exactly as the page sent it, a path sent twice once.
    // Appended straight to the object's list: looking each key up in an
    // insertion-ordered object is a walk of every key before it.
    Json answer = Json::object();
    auto& entries = answer.get_ref<Json::object_t&>();
    entries.reserve(paths.size());
    std::unordered_set<std::string_view> seen;
    seen.reserve(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (!seen.insert(paths[i]).second) continue;
        entries.Container::emplace_back(paths[i], (*stamps)[i] ? Json(*(*stamps)[i]) : Json(nullptr));
    }
    return json_text(answer);
}

namespace {

// Searches on one channel replace each other: each call takes the channel's
// next number, and a search whose number is no longer the newest stops.
std::shared_ptr<std::atomic<std::uint64_t>> search_channel(const std::string& name) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<std::atomic<std::uint64_t>>> channels;
    const std::lock_guard lock(mutex);
    auto& channel = channels[name];
    if (!channel) channel = std::make_shared<std::atomic<std::uint64_t>>(0);
    return channel;
}

}  // namespace

CommandResult cmd_search_notes(CommandContext& context, const Json& args) {
    const auto channel = search_channel(text_arg(args, "channel"));
    const std::uint64_t mine = ++*channel;
    const auto replaced = [&] { return channel->load(std::memory_order_relaxed) != mine; };
    const auto query = text_arg(args, "query");
    const auto limit = args.at("limit").get<std::size_t>();
    const auto found = context.index ? context.index->search(query, limit, replaced)
                                     : search_notes(context.vault, query, limit, replaced);
    if (!found) return fail(found.error());
    return search_answer_json(*found);
}

CommandResult cmd_search_snippets(CommandContext& context, const Json& args) {
    const Json& list = args.at("paths");
    std::vector<std::string> paths;
    paths.reserve(list.size());
    for (const Json& entry : list) {
        if (!entry.is_string()) return fail("Argument \"paths\" of command search_snippets must be an array of strings");
        paths.push_back(entry.get<std::string>());
    }
    const auto snippets = snippets_for(context.vault, text_arg(args, "query"), paths);
    if (!snippets) return fail(snippets.error());
    JsonText json{"["};
    for (std::size_t i = 0; i < snippets->size(); ++i) {
        if (i) json.text += ',';
        append_json_utf16(json.text, (*snippets)[i]);
    }
    json.text += ']';
    return json;
}

CommandResult cmd_links_for(CommandContext& context, const Json& args) {
    const auto record = context.index ? context.index->links_for(text_arg(args, "path"))
                                      : links_for(context.vault, text_arg(args, "path"));
    if (!record) return fail(record.error());
    return links_record_json(*record);
}

CommandResult cmd_rewrite_links(CommandContext& context, const Json& args) {
    HistoryNote note;
    const auto root = context.vault.root_of();
    std::function<void(const RewrittenFile&)> keep;
    if (context.history && root) {
        keep = [&](const RewrittenFile& file) {
            if (const auto key = history_key(*root, file.path)) {
                keep_version(context, *root, *key, file.previous, Origin::LinkRewrite, note);
            }
        };
    }
    JsonText answer;
    // The index narrows the files read to those whose links name the item; without it all are read.
    std::function<bool(std::string_view)> may_link;
    std::optional<std::unordered_set<std::string>> naming;
    if (context.index) naming = context.index->files_naming_move(text_arg(args, "from"), text_arg(args, "to"));
    if (naming) may_link = [&](std::string_view path) { return naming->contains(std::string(path)); };
    const auto rewritten = rewrite_links_for_move(context.vault, text_arg(args, "from"), text_arg(args, "to"), keep, may_link, &answer);
    if (!rewritten) return fail(rewritten.error());
    return noted(std::move(answer), note);
}

namespace {

Result<HistoryStore*> history_for_reading(CommandContext& context) {
    if (!context.history) return fail("No local history is kept here");
    const auto root = context.vault.root_of();
    if (!root) return fail(root.error());
    return context.history->store_for(*root);
}

}  // namespace

CommandResult cmd_history_versions(CommandContext& context, const Json& args) {
    const auto store = history_for_reading(context);
    if (!store) return fail(store.error());
    const auto root = context.vault.root_of();
    const auto key = history_key(*root, text_arg(args, "path"));
    if (!key) return fail(ErrorKind::Escapes, kPathEscapes);
    const auto versions = (*store)->versions(*key);
    if (!versions) return fail(versions.error());
    Json list = Json::array();
    for (const auto& version : *versions) {
        list.push_back({{"id", version.id},
                        {"time", version.time_ms},
                        {"origin", std::string(origin_name(version.origin))},
                        {"size", version.size}});
    }
    return json_text(list);
}

CommandResult cmd_history_text(CommandContext& context, const Json& args) {
    const auto store = history_for_reading(context);
    if (!store) return fail(store.error());
    const auto id = args.at("id").get<std::uint64_t>();
    if (id > static_cast<std::uint64_t>(INT64_MAX)) {
        return fail(ErrorKind::NotFound, "That version is no longer in the local history");
    }
    return answer((*store)->text(static_cast<std::int64_t>(id)));
}

CommandResult cmd_history_record(CommandContext& context, const Json& args) {
    const auto root = context.vault.root_of();
    if (!root) return fail(root.error());
    const auto key = history_key(*root, text_arg(args, "path"));
    if (!key) return fail(ErrorKind::Escapes, kPathEscapes);
    const auto origin = origin_from_name(text_arg(args, "origin"));
    if (!origin) return fail(kUnknownOrigin);
    HistoryNote note;
    if (!context.history) note.failed(Error{ErrorKind::Other, "no local history is kept here"});
    HistoryStore* store = history_store(context, *root, note);
    if (store) {
        const auto id = store->record(*key, text_arg(args, "content"), *origin, context.history->stamp_ms());
        if (id) return json_text(Json{{"id", *id}});
        note.failed(id.error());
    }
    return fail(ErrorKind::Other, *note.not_kept);
}

CommandResult cmd_history_deleted(CommandContext& context, const Json&) {
    const auto store = history_for_reading(context);
    if (!store) return fail(store.error());
    const auto root = context.vault.root_of();
    // Back on disk (put back from the trash, say): no longer deleted.
    const auto exists = [&](const std::string& key) {
        const auto absolute = resolve_safe(*root, key);
        std::error_code error;
        return absolute && fs::exists(fs::symlink_status(*absolute, error));
    };
    const auto deleted = (*store)->recently_deleted(exists);
    if (!deleted) return fail(deleted.error());
    Json list = Json::array();
    for (const auto& item : *deleted) {
        list.push_back({{"path", item.path}, {"time", item.time_ms}, {"version", item.version}});
    }
    return json_text(list);
}

CommandResult cmd_history_size(CommandContext& context, const Json&) {
    const auto store = history_for_reading(context);
    if (!store) return fail(store.error());
    const auto bytes = (*store)->size_bytes();
    if (!bytes) return fail(bytes.error());
    std::uintmax_t file_bytes = 0;
    for (const char* suffix : {"", "-wal"}) {
        std::error_code error;
        const auto size = fs::file_size((*store)->path().string() + suffix, error);
        if (!error) file_bytes += size;
    }
    return json_text(Json{{"bytes", *bytes}, {"fileBytes", file_bytes}});
}

CommandResult cmd_history_clear(CommandContext& context, const Json&) {
    const auto store = history_for_reading(context);
    if (!store) return fail(store.error());
    return answer((*store)->clear());
}

CommandResult cmd_task_progress(CommandContext&, const Json& args) {
    TaskKind kind{};
    if (!task_kind_from_name(text_arg(args, "task"), kind)) return fail("Unknown task: the tasks are rewrite_links and listing");
    const ProgressSnapshot now = TaskProgress::of(kind).snapshot();
    return JsonText{dump_json(Json{{"active", now.active}, {"phase", now.phase}, {"done", now.done}, {"total", now.total}})};
}

}  // namespace quorvane
