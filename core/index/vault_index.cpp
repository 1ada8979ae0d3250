#include "index/vault_index.hpp"

#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <unordered_set>

#include "base/utf8.hpp"
#include "vault/file_ops.hpp"
#include "vault/listing.hpp"
#include "vault/vault_dir.hpp"
#include "vault/vault_scan.hpp"

namespace quorvane {

namespace {

// Files are handed out in small runs, as the scan does.
constexpr std::size_t kRun = 16;
// How much lower than the window the reading threads run.
constexpr int kNicer = 10;

bool settled_since(const struct stat& st, std::chrono::nanoseconds settle) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto ns = [](const struct timespec& t) { return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec); };
    return ns(st.st_ctim) + settle <= ns(now);
}

}  // namespace

VaultIndex::VaultIndex(const VaultState& state, Options options)
    : state_(state), options_(std::move(options)), thread_([this](std::stop_token stop) { run(stop); }) {}

VaultIndex::~VaultIndex() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    caught_up_.notify_all();
    thread_.request_stop();
    wake_.notify_all();
}

void VaultIndex::note_changed() {
    {
        const std::lock_guard lock(mutex_);
        ++requested_;
        full_ = true;
    }
    wake_.notify_one();
}

void VaultIndex::note_written(std::string path) {
    {
        const std::lock_guard lock(mutex_);
        ++requested_;
        written_.push_back(std::move(path));
    }
    wake_.notify_one();
}

void VaultIndex::note_paths(const std::vector<std::string>& files, const std::vector<std::string>& folders) {
    constexpr std::size_t kMostPaths = 4096;
    {
        const std::lock_guard lock(mutex_);
        ++requested_;
        if (written_.size() + folders_.size() + files.size() + folders.size() > kMostPaths) {
            full_ = true;
        } else {
            written_.insert(written_.end(), files.begin(), files.end());
            folders_.insert(folders_.end(), folders.begin(), folders.end());
        }
    }
    wake_.notify_one();
}

VaultIndex::Source VaultIndex::last_source() const {
    const std::lock_guard lock(mutex_);
    return last_source_;
}

std::size_t VaultIndex::files_read() const {
    const std::lock_guard lock(mutex_);
    return files_read_;
}

std::size_t VaultIndex::full_passes() const {
    const std::lock_guard lock(mutex_);
    return full_passes_;
}

bool VaultIndex::current_for(std::unique_lock<std::mutex>& lock, const Result<std::filesystem::path>& root) {
    if (root && root_ == *root && ready_) {
        // Everything noted before this question is taken in first.
        const auto asked = requested_;
        caught_up_.wait(lock, [&] { return completed_ >= asked || stopping_; });
        if (ready_ && root_ == *root && !stopping_) return true;
    }
    // Not (or no longer) the current vault: a pass is on its way, and the caller scans meanwhile.
    if (completed_ >= requested_) {
        ++requested_;
        full_ = true;
        wake_.notify_one();
    }
    return false;
}

Result<LinksRecord> VaultIndex::links_for(std::string_view path) {
    const auto root = state_.root_of();
    std::unique_lock lock(mutex_);
    if (current_for(lock, root)) {
        last_source_ = Source::Index;
        return table_.record(*resolver_, std::string(path));
    }
    last_source_ = Source::Scan;
    lock.unlock();
    return quorvane::links_for(state_, path);
}

Result<SearchAnswer> VaultIndex::search(std::string_view q, std::size_t limit, const std::function<bool()>& replaced) {
    const auto root = state_.root_of();
    std::unique_lock lock(mutex_);
    if (!current_for(lock, root)) {
        last_source_ = Source::Scan;
        lock.unlock();
        return search_notes(state_, q, limit, replaced);
    }
    last_source_ = Source::Index;
    // The list stays as it is while this search holds it: a pass makes a new one.
    const auto resolver = resolver_;
    const auto& list = resolver->files();
    SearchAnswer answer;
    if (q.empty()) {
        for (std::size_t i = 0; i < list.size() && i < limit; ++i) answer.hits.push_back({list[i], {}, 0});
        return answer;
    }
    // Every hit's text holds q, or a tag (ASCII, lower-cased in place) whose name holds q without its "#".
    const std::string_view wanted = q.starts_with('#') ? q.substr(1) : q;
    // What the index knows bounds each score: its name's part and its tags' are known, only whether
    // the text holds q is not (and not even that when the sketch rules it out).
    struct Candidate {
        std::size_t index;
        int most;  // the highest score reading it can give
    };
    std::vector<std::pair<std::size_t, NoteHit>> found;
    std::vector<Candidate> candidates;
    std::vector<int> least;  // each file's lowest possible score above 0
    std::string lowered;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!is_text_path(list[i])) continue;
        const auto known = table_.known_for(list[i], wanted);
        if (known.holds == LinkTable::Holds::Unreadable) continue;
        lower_into(list[i], lowered);
        const int named = path_score(lowered, q);
        if (known.holds == LinkTable::Holds::No) {
            // Scored without reading, with no snippet.
            if (const int score = named + known.tag_score; score > 0) {
                found.push_back({i, NoteHit{{}, {}, score}});
                least.push_back(score);
            }
            continue;
        }
        if (known.holds == LinkTable::Holds::Unknown) {
            // Not known to read as text: it bounds nothing.
            candidates.push_back({i, INT32_MAX});
            continue;
        }
        candidates.push_back({i, named + known.tag_score + kContentWeight});
        if (named + known.tag_score > 0) least.push_back(named + known.tag_score);
    }
    // The limit-th best score is at least the limit-th best of the lowest: a file that cannot reach
    // that is never answered, so it need not be read.
    int floor = 1;
    if (limit == 0) {
        floor = INT32_MAX;
    } else if (least.size() >= limit) {
        std::nth_element(least.begin(), least.begin() + static_cast<std::ptrdiff_t>(limit - 1), least.end(), std::greater<>());
        floor = least[limit - 1];
    }
    std::vector<std::size_t> to_read;
    for (const auto& candidate : candidates) {
        if (candidate.most >= floor) to_read.push_back(candidate.index);
    }
    lock.unlock();

    auto dir = VaultDir::open(*root);
    if (!dir) return fail(dir.error());
    std::vector<std::string> paths;
    paths.reserve(to_read.size());
    for (const auto i : to_read) paths.push_back(list[i]);
    std::mutex found_mutex;
    std::atomic<std::size_t> read{0};
    const auto visit = [&](std::size_t k, std::string_view text) {
        read.fetch_add(1, std::memory_order_relaxed);
        thread_local std::string lower_text;
        NoteHit hit = score_note(paths[k], text, q, lower_text, false);
        if (hit.score <= 0) return;
        const std::lock_guard found_lock(found_mutex);
        found.emplace_back(to_read[k], std::move(hit));
    };
    ScanOptions options;
    options.stop = replaced;
    if (!scan_text_files(*dir, paths, visit, options)) {
        answer.replaced = true;
        return answer;
    }
    auto ranked = rank_found(std::move(found), list, limit, q, *dir);
    ranked.files_read = read.load();
    return ranked;
}

std::optional<std::unordered_set<std::string>> VaultIndex::files_naming_move(std::string_view from, std::string_view to) {
    const auto root = state_.root_of();
    std::unique_lock lock(mutex_);
    if (!current_for(lock, root)) {
        last_source_ = Source::Scan;
        return std::nullopt;
    }
    last_source_ = Source::Index;
    // The paths the move concerns, at their old places and their new ones, as the rewrite finds them.
    const auto& list = resolver_->files();
    const MovedItem moved = moved_item(std::string(from), std::string(to), list);
    const std::vector<std::string> affected = moved_paths(moved, list);
    auto files = table_.files_naming(affected);
    return std::unordered_set<std::string>(std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
}

bool VaultIndex::wait_current(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(mutex_);
    for (;;) {
        const auto root = state_.root_of();
        if (!root) return false;
        if (completed_ >= requested_) {
            if (ready_ && root_ == *root) return true;
            ++requested_;
            full_ = true;
            wake_.notify_one();
        }
        const auto asked = requested_;
        if (!caught_up_.wait_until(lock, deadline, [&] { return completed_ >= asked || stopping_; })) return false;
        if (stopping_) return false;
    }
}

void VaultIndex::run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!wake_.wait(lock, stop, [&] { return requested_ > completed_; })) return;
        const auto taking = requested_;
        bool full = std::exchange(full_, false);
        const auto written = std::exchange(written_, {});
        const auto folders = std::exchange(folders_, {});
        lock.unlock();
        bool ok = false;
        if (const auto root = state_.root_of()) {
            if (root_ != *root) {
                switch_root(*root);
                full = true;
            }
            if (full || !ready_) {
                ok = refresh_all(stop);
                // What the reading threads let go (each file's text, its lower-case copy)
                // stays in their allocator arenas until trimmed: about as much again as
                // the index itself after a first build of 100,000 notes.
                ::malloc_trim(0);
            } else {
                ok = refresh_paths(written, folders, stop);
            }
        }
        lock.lock();
        if (!ok) ready_ = false;
        completed_ = taking;
        caught_up_.notify_all();
    }
}

void VaultIndex::switch_root(const std::filesystem::path& root) {
    {
        const std::lock_guard lock(mutex_);
        table_ = LinkTable{};
        resolver_.reset();
        root_ = root;
        ready_ = false;
    }
    store_.reset();
    if (options_.data_dir.empty()) return;
    // Without its database the index still works, in memory.
    auto opened = IndexStore::open(index_database_path(options_.data_dir, root));
    if (!opened) return;
    store_.emplace(std::move(*opened));
    auto rows = store_->load();
    if (!rows) {
        store_.reset();
        return;
    }
    const std::lock_guard lock(mutex_);
    table_.reserve(rows->size());
    for (auto& [path, file] : *rows) table_.put(path, std::move(file));
}

bool VaultIndex::take_in(const VaultDir& dir, const std::string& path, const FileState* known, IndexedFile& file) {
    struct stat st {};
    // Following links as the read does: what counts is the file reached.
    if (::fstatat(dir.fd(), path.c_str(), &st, 0) != 0) {
        // Gone or unreachable since it was listed: a scan would pass over it too.
        if (known && !known->readable && known->stamp == FileStamp{}) return false;
        file = IndexedFile{};
        return true;
    }
    if (known && known->settled && known->stamp == stamp_of(st)) return false;
    std::string text;
    struct stat read_status {};
    if (auto read = read_text_into(dir, path, text, &read_status); !read) {
        file = IndexedFile{};
        file.stamp = stamp_of(st);
        file.settled = settled_since(st, options_.settle);
        return true;
    }
    file = indexed_text(text, options_.sketches);
    file.stamp = stamp_of(read_status);
    file.settled = settled_since(read_status, options_.settle) && static_cast<off_t>(text.size()) == read_status.st_size;
    return true;
}

bool VaultIndex::refresh_all(const std::stop_token& stop) {
    auto vault = list_vault(state_);
    if (!vault) return false;
    const auto resolver = resolver_for(std::move(vault->files));
    const auto& list = resolver->files();
    std::vector<std::uint32_t> texts;
    for (std::uint32_t i = 0; i < list.size(); ++i) {
        if (is_text_path(list[i])) texts.push_back(i);
    }

    // Every file checked, and read where its stamp moved, across cores. Only
    // this thread changes the table, so the readers may look at it unlocked.
    std::vector<std::optional<IndexedFile>> taken(texts.size());
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> reads{0};
    const auto work = [&] {
        for (;;) {
            if (stop.stop_requested()) return;
            const std::size_t begin = next.fetch_add(kRun, std::memory_order_relaxed);
            if (begin >= texts.size()) return;
            for (std::size_t k = begin; k < std::min(texts.size(), begin + kRun); ++k) {
                const std::string& path = list[texts[k]];
                IndexedFile file;
                if (take_in(vault->dir, path, table_.find(path), file)) {
                    reads.fetch_add(1, std::memory_order_relaxed);
                    taken[k] = std::move(file);
                }
            }
        }
    };
    unsigned threads = options_.threads ? options_.threads : std::max(1u, std::thread::hardware_concurrency());
    threads = static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(threads, (texts.size() + kRun - 1) / kRun)));
    {
        std::vector<std::jthread> readers;
        for (unsigned t = 0; t < threads; ++t) {
            readers.emplace_back([&] {
                ::setpriority(PRIO_PROCESS, 0, ::getpriority(PRIO_PROCESS, 0) + kNicer);
                work();
            });
        }
    }
    if (stop.stop_requested()) return false;

    std::unordered_set<std::string_view> listed;
    listed.reserve(texts.size());
    for (const auto i : texts) listed.insert(list[i]);
    std::vector<std::string> removed;
    table_.for_each_path([&](const std::string& path) {
        if (!listed.contains(path)) removed.push_back(path);
    });
    std::vector<std::string_view> put;  // into the list, which the resolver keeps
    {
        const std::lock_guard lock(mutex_);
        table_.reserve(texts.size());
        // Each file is copied in and the reading threads' copies let go only
        // after the last: freed one by one as they were put, each would be
        // handed straight back for the next file's copy, and the index would
        // end up spread over every reading thread's arena, which then could
        // never be given back.
        for (std::size_t k = 0; k < texts.size(); ++k) {
            if (!taken[k]) continue;
            put.push_back(list[texts[k]]);
            table_.put(list[texts[k]], *taken[k]);
        }
        for (const auto& path : removed) table_.erase(path);
        resolver_ = resolver;
        ready_ = true;
        files_read_ += reads.load();
        ++full_passes_;
    }
    // Let go on a thread of its own, whose cache of freed blocks goes back
    // to the arenas when it ends: freed here, some would stay in this
    // thread's cache, pinning the reading threads' arenas until reused.
    std::thread([&taken] { taken = {}; }).join();
    persist(put, removed);
    return true;
}

bool VaultIndex::refresh_paths(const std::vector<std::string>& files, const std::vector<std::string>& folders,
                               const std::stop_token& stop) {
    if (files.empty() && folders.empty()) return true;
    // A path the listing spells otherwise (not UTF-8 text, a backslash it reads as "/"), or the
    // ignore file that decides what it shows: only a full pass can tell.
    const auto spelled_otherwise = [](const std::string& path) {
        return path == ".gitignore" || !is_valid_utf8(path) || path.find('\\') != std::string::npos;
    };
    if (std::any_of(files.begin(), files.end(), spelled_otherwise) || std::any_of(folders.begin(), folders.end(), spelled_otherwise)) {
        return refresh_all(stop);
    }
    const auto root = state_.root_of();
    if (!root || !resolver_) return refresh_all(stop);
    auto dir = VaultDir::open(*root);
    if (!dir) return refresh_all(stop);
    const auto patterns = load_gitignore(*root);

    // What the listing holds now at each path, and where the list held something below it before.
    std::unordered_set<std::string> looked;
    std::unordered_set<std::string> now;  // listed now, at or below the paths looked at
    std::unordered_set<std::string_view> below;  // paths whose files the list held before are looked for
    const auto look = [&](const std::string& path, bool folder) -> bool {
        if (!looked.insert(path).second) return true;
        auto at = list_files_below(*root, path, patterns);
        if (!at) return false;
        if (folder || at->folder) below.insert(*looked.find(path));
        if (!at->listed) return true;
        if (!at->folder) now.insert(path);
        for (auto& file : at->files) now.insert(std::move(file));
        return true;
    };
    for (const auto& path : folders) {
        if (!look(path, true)) return refresh_all(stop);
    }
    for (const auto& path : files) {
        if (!look(path, false)) return refresh_all(stop);
    }
    const auto& list = resolver_->files();
    std::unordered_set<std::string> gone;
    for (const auto& path : looked) {
        if (place_in(list, path) && !now.contains(path)) gone.insert(path);
    }
    if (!below.empty()) {
        for (const auto& file : list) {
            for (auto slash = file.find('/'); slash != std::string::npos; slash = file.find('/', slash + 1)) {
                if (below.contains(std::string_view(file).substr(0, slash))) {
                    if (!now.contains(file)) gone.insert(file);
                    break;
                }
            }
        }
    }
    std::vector<std::string> came;
    for (const auto& path : now) {
        if (!place_in(list, path)) came.push_back(path);
    }

    // The list changes only when files came or went; then its resolver is made anew.
    std::shared_ptr<const WikiResolver> resolver = resolver_;
    if (!gone.empty() || !came.empty()) {
        // In byte order, as a fresh list is.
        std::sort(came.begin(), came.end());
        std::vector<std::string> next;
        next.reserve(list.size() - gone.size() + came.size());
        auto in = came.begin();
        for (const auto& file : list) {
            if (gone.contains(file)) continue;
            for (; in != came.end() && *in < file; ++in) next.push_back(*in);
            next.push_back(file);
        }
        next.insert(next.end(), in, came.end());
        resolver = resolver_for(std::move(next));
    }

    // Every text file at the paths looked at is checked, and read where its stamp moved.
    std::vector<std::pair<std::string, IndexedFile>> taken;
    for (const auto& path : now) {
        if (!is_text_path(path)) continue;
        IndexedFile file;
        if (take_in(*dir, path, table_.find(path), file)) taken.emplace_back(path, std::move(file));
    }
    std::vector<std::string> removed;
    for (const auto& path : gone) {
        if (table_.contains(path)) removed.push_back(path);
    }
    std::vector<std::string_view> put;  // into the list, which the resolver keeps
    {
        const std::lock_guard lock(mutex_);
        for (auto& [path, file] : taken) table_.put(path, std::move(file));
        for (const auto& path : removed) table_.erase(path);
        files_read_ += taken.size();
        resolver_ = resolver;
    }
    for (const auto& [path, file] : taken) put.push_back(path);
    persist(put, removed);
    return true;
}

void VaultIndex::persist(const std::vector<std::string_view>& put, const std::vector<std::string>& removed) {
    if (!store_) return;
    // In runs of rows, so a first build never holds a second copy of the whole index; a run lost
    // to a crash is only read again at the next start.
    constexpr std::size_t kRows = 4096;
    std::size_t next = 0;
    do {
        std::vector<std::pair<std::string, IndexedFile>> rows;
        for (; next < put.size() && rows.size() < kRows; ++next) {
            if (auto file = table_.file(std::string(put[next]))) rows.emplace_back(put[next], std::move(*file));
        }
        // A database that fails a write is let go: the index goes on in memory.
        if (!store_->save(rows, next >= put.size() ? removed : std::vector<std::string>{})) {
            store_.reset();
            return;
        }
    } while (next < put.size());
}

}  // namespace quorvane
