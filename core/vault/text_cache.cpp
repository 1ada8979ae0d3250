/*
 * Answers a file's text from memory when a fresh status query matches the stored one, and
 * otherwise reads the file and offers the result to the cache. The mutex is not held during disk
 * access, so two threads may read the same file at once; the later one replaces the entry.
 */
#include "vault/text_cache.hpp"

#include <fcntl.h>
#include <time.h>

#include "vault/file_ops.hpp"
#include "vault/vault_dir.hpp"

namespace quorvane {

namespace {

bool same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The file was last changed at least `settle` before now.
bool settled(const struct stat& st, std::chrono::nanoseconds settle) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto ns = [](const struct timespec& t) {
        return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    };
    // Uses the change time because programs can set the modification time at will. With a settle
    // of 1 s, a change at 10.2 s read at 11.1 s is too recent.
    return ns(st.st_ctim) + settle <= ns(now);
}

}  // namespace

TextCache::TextCache(std::size_t budget, std::size_t largest, std::chrono::nanoseconds settle)
    : budget_(budget), largest_(largest), settle_(settle) {}

std::size_t TextCache::bytes() const {
    const std::lock_guard lock(mutex_);
    return bytes_;
}

Result<std::shared_ptr<const std::string>> TextCache::read(const VaultDir& dir, const std::string& path) {
    struct stat now {};
    // Following links as the read does: what counts is that the file reached is the one kept.
    if (::fstatat(dir.fd(), path.c_str(), &now, 0) == 0) {
        const std::lock_guard lock(mutex_);
        // Keys are relative paths, so an entry from another vault could carry the same key.
        if (root_ == dir.root()) {
            const auto found = entries_.find(path);
            if (found != entries_.end()) {
                const Entry& kept = found->second;
                if (kept.device == now.st_dev && kept.inode == now.st_ino && kept.size == now.st_size &&
                    same_time(kept.changed, now.st_ctim) && same_time(kept.modified, now.st_mtim)) {
                    return kept.text;
                }
            }
        }
    }
    std::string text;
    struct stat read_status {};
    // The status handed to the read is the one stored, not `now`, as the file may have changed in
    // between.
    if (auto read = read_text_into(dir, path, text, &read_status); !read) return fail(read.error());
    auto shared = std::make_shared<const std::string>(std::move(text));
    keep(dir, path, read_status, shared);
    return shared;
}

void TextCache::keep(const VaultDir& dir, const std::string& path, const struct stat& st,
                     std::shared_ptr<const std::string> text) {
    const bool keepable = text->size() <= largest_ && settled(st, settle_) && static_cast<off_t>(text->size()) == st.st_size;
    const std::lock_guard lock(mutex_);
    // One vault at a time: a different root drops all entries.
    if (root_ != dir.root()) {
        entries_.clear();
        bytes_ = 0;
        root_ = dir.root();
    }
    const auto found = entries_.find(path);
    // The old entry goes even if the new text cannot be kept; it is outdated, and emplace would
    // not overwrite it.
    if (found != entries_.end()) {
        bytes_ -= found->second.text->size();
        entries_.erase(found);
    }
    // A full cache turns the newcomer away and evicts nothing: with a budget of 100 and 90 held, a
    // text of 20 is not kept.
    if (!keepable || bytes_ + text->size() > budget_) return;
    // Must precede the next line, which moves `text` away.
    bytes_ += text->size();
    entries_.emplace(path, Entry{st.st_dev, st.st_ino, st.st_size, st.st_ctim, st.st_mtim, std::move(text)});
}

TextCache& shared_text_cache() {
    static TextCache cache(256u << 20);
    return cache;
}

}  // namespace quorvane
