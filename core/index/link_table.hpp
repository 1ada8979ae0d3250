#pragma once
// What the vault index knows of every text file (its stamp, tags and link
// targets as written) and the table that answers a links record from it
// without reading any file. Targets are kept as written and resolved at each
// question against the current file list, so a note created, deleted or
// moved elsewhere changes the answers at once, as a scan would.
#include <sys/stat.h>

#include <cstdint>
#include <memory>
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

struct IndexedFile {
    FileStamp stamp;
    // Read at least a clock tick after its last change: an equal stamp then
    // proves an equal text. An unsettled file is read again at the next check.
    bool settled = false;
    bool readable = false;  // read as text (a scan passes over the others)
    std::vector<std::string> tags;     // each once, in order of first appearance
    std::vector<std::string> targets;  // every wiki link's target, in text order
    // The lower-case names and stems its targets name (sorted, each once):
    // only a file of one of those names can be linked from it.
    std::vector<std::string> keys;
};

// The tags, targets and keys of a text.
IndexedFile indexed_text(std::string_view text);

class LinkTable {
public:
    bool contains(const std::string& path) const { return slot_of_.contains(path); }
    const IndexedFile* find(const std::string& path) const;
    void put(const std::string& path, IndexedFile file);
    void erase(const std::string& path);
    std::size_t size() const { return slot_of_.size(); }
    // Every path held, in no particular order.
    std::vector<std::string> paths() const;

    // The links record of `path` as a scan of the files in `resolver`'s list
    // would answer it, provided the table holds every text file of that list
    // as it is on disk. `position` finds a path's place in the list.
    LinksRecord record(const WikiResolver& resolver,
                       const std::unordered_map<std::string_view, std::uint32_t>& position,
                       const std::string& path) const;

    // The files whose targets name one of `paths` by name or stem: a superset
    // of those with a link that resolves to one of them.
    std::vector<std::string> files_naming(const std::vector<std::string>& paths) const;

private:
    struct Slot {
        std::string path;
        IndexedFile file;  // in the buckets of its keys
    };
    void unbucket(std::uint32_t slot);

    std::vector<Slot> slots_;
    std::vector<std::uint32_t> free_;
    std::unordered_map<std::string, std::uint32_t, StringHash, std::equal_to<>> slot_of_;
    // Files by the lower-case names and stems their targets name: only these
    // can link to a file of that name.
    std::unordered_map<std::string, std::vector<std::uint32_t>, StringHash, std::equal_to<>> by_key_;
};

}  // namespace quorvane
