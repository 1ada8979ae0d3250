#pragma once
// What the vault index knows of every text file (its stamp, tags and link
// targets as written) and the table that answers a links record from it
// without reading any file. Targets are kept as written and resolved at each
// question against the current file list, so a note created, deleted or
// moved elsewhere changes the answers at once, as a scan would.
#include <sys/stat.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vault/links_record.hpp"
#include "vault/wiki_links.hpp"

namespace quorvane {

// A file's identity and times; a file whose stamp is unchanged is not read again.
struct FileStamp {
    std::int64_t device = 0;
    std::int64_t inode = 0;
    std::int64_t size = -1;
    std::int64_t changed_ns = 0;
    std::int64_t modified_ns = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp stamp_of(const struct stat& st);

// Lists of texts packed into one string (each as its byte count in 4 bytes,
// low byte first, then its bytes): one allocation per list instead of one
// per item keeps the index of 100,000 notes small. The database stores them
// as they are.
void pack_into(std::string& packed, std::string_view item);
// False when `packed` is not such a list; `visit` sees each item until then.
template <typename Visit>
bool for_each_packed(std::string_view packed, Visit&& visit) {
    while (!packed.empty()) {
        if (packed.size() < 4) return false;
        std::uint32_t size = 0;
        for (int i = 0; i < 4; ++i) size |= static_cast<std::uint32_t>(static_cast<unsigned char>(packed[i])) << (8 * i);
        packed.remove_prefix(4);
        if (packed.size() < size) return false;
        visit(packed.substr(0, size));
        packed.remove_prefix(size);
    }
    return true;
}

struct FileState {
    FileStamp stamp;
    // Read at least a clock tick after its last change: an equal stamp then
    // proves an equal text. An unsettled file is read again at the next check.
    bool settled = false;
    bool readable = false;  // read as text (a scan passes over the others)
};

struct IndexedFile : FileState {
    std::string tags;     // packed: each once, in order of first appearance
    std::string targets;  // packed: every wiki link's target, in text order
    // Packed: the lower-case names and stems its targets name (sorted, each
    // once): only a file of one of those names can be linked from it.
    std::string keys;
    // Which three-byte runs its lower-case text holds (gram_sketch), so a
    // search reads it only when it may hold the query.
    std::string grams;
    // How often each of `tags` occurs, in their order, each a base-128
    // number (seven bits a byte, low first, the high bit set on all but the
    // last byte): a search scores tags without reading the file.
    std::string tag_counts;
};

// Whether `counts` holds exactly one well-formed count for each of the `tags` packed.
bool counts_fit(std::string_view tags, std::string_view counts);

// The tags, targets, keys and (with `sketch`) runs of a text.
IndexedFile indexed_text(std::string_view text, bool sketch = true);

// The place of `path` in `files`, a list in byte order; nothing when it is not there.
std::optional<std::uint32_t> place_in(const std::vector<std::string>& files, std::string_view path);

class LinkTable {
public:
    LinkTable() = default;
    // Moved, never copied: a copy's name map would view the original's names.
    LinkTable(LinkTable&&) = default;
    LinkTable& operator=(LinkTable&&) = default;
    LinkTable(const LinkTable&) = delete;
    LinkTable& operator=(const LinkTable&) = delete;

    bool contains(const std::string& path) const { return slot_of_.contains(path); }
    const FileState* find(const std::string& path) const;
    // The file as it was put (its keys packed again), for the database.
    std::optional<IndexedFile> file(const std::string& path) const;
    void put(const std::string& path, const IndexedFile& file);
    // Room for `files` files, before putting that many.
    void reserve(std::size_t files);
    void erase(const std::string& path);
    std::size_t size() const { return slot_of_.size(); }
    // What a search knows of a file without reading it.
    enum class Holds {
        Unknown,     // not held, or held without its runs: read it
        Unreadable,  // a scan passes over it
        No,          // its text cannot hold the query
        Maybe,
    };
    struct Known {
        Holds holds = Holds::Unknown;
        int tag_score = 0;  // what its tags add to a search's score, when it is held
    };
    // `wanted` is the query without one leading "#", in lower case.
    Known known_for(std::string_view path, std::string_view wanted) const;
    // Every path held, in no particular order.
    template <typename Visit>
    void for_each_path(Visit&& visit) const {
        for (const auto& [path, slot] : slot_of_) visit(path);
    }

    // The links record of `path` as a scan of the files in `resolver`'s list
    // (in byte order, as the vault lists them) would answer it, provided the
    // table holds every text file of that list as it is on disk.
    LinksRecord record(const WikiResolver& resolver, const std::string& path) const;

    // The files whose targets name one of `paths` by name or stem: a superset
    // of those with a link that resolves to one of them.
    std::vector<std::string> files_naming(const std::vector<std::string>& paths) const;

private:
    struct Slot {
        std::string path;
        FileState state;
        std::string tags;
        std::string targets;
        std::string grams;
        std::string tag_counts;
        std::vector<std::uint32_t> keys;  // the buckets it is in
    };
    void unbucket(std::uint32_t slot);
    std::uint32_t key_id(std::string_view key);

    std::vector<Slot> slots_;
    std::vector<std::uint32_t> free_;
    std::unordered_map<std::string, std::uint32_t, StringHash, std::equal_to<>> slot_of_;
    // Each lower-case name or stem a target names, once, by number. The
    // names are kept once: the map's keys view the deque's strings, which a
    // deque never moves as it grows.
    std::deque<std::string> key_names_;
    std::unordered_map<std::string_view, std::uint32_t, StringHash, std::equal_to<>> key_ids_;
    // Files by the names and stems their targets name: only these can link to a file of that name.
    std::vector<std::vector<std::uint32_t>> buckets_;
};

}  // namespace quorvane
