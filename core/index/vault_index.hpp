#pragma once
// The live vault index: for every text file of the current vault its tags
// and wiki link targets, so a links record is a lookup instead of a read of
// the whole vault. It is built in the background on all cores, kept current
// from the watcher's reports and the core's own writes (a file is read again
// only when its stamp moved), and kept on disk per vault so a restart only
// checks stamps. Until it holds the current vault it answers by scanning,
// as before, and after a change it answers only once that change is in: it
// is never behind the disk it was told about.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/result.hpp"
#include "index/index_store.hpp"
#include "index/link_table.hpp"
#include "vault/links_record.hpp"
#include "vault/note_search.hpp"
#include "vault/vault_dir.hpp"
#include "vault/vault_state.hpp"

namespace quorvane {

class VaultIndex {
public:
    struct Options {
        // The application's data folder; no database (memory only) when empty.
        std::filesystem::path data_dir;
        // Reading threads; 0 means one per core.
        unsigned threads = 0;
        // A file changed less than this before it was read is read again at the next check.
        std::chrono::nanoseconds settle = std::chrono::seconds(1);
        // Each text's sketch of runs for the search; off only to measure what it costs.
        bool sketches = true;
    };

    // Builds the index of the current vault in the background once it is first asked or told of a change
    // (at start the page names its vault first: no pass is spent on the default one).
    VaultIndex(const VaultState& state, Options options);
    ~VaultIndex();
    VaultIndex(const VaultIndex&) = delete;
    VaultIndex& operator=(const VaultIndex&) = delete;

    // Something in the vault may have changed: listing, files, anything (the watcher's report, a move, a delete).
    void note_changed();
    // The core itself wrote this file's text.
    void note_written(std::string path);
    // The watcher saw these paths change (files, and folders with everything
    // below them): only they are looked at again. Past a few thousand paths a
    // full pass is as quick.
    void note_paths(const std::vector<std::string>& files, const std::vector<std::string>& folders);

    // The links record of `path`: from the index when it holds the current
    // vault (after taking in every change noted so far), otherwise by a scan.
    Result<LinksRecord> links_for(std::string_view path);

    // The note search of `q` (trimmed, in lower case) as search_notes answers
    // it: when the index holds the current vault (after taking in every change
    // noted so far), names from its list and contents read only from the files
    // whose runs may hold the query; otherwise by a scan.
    Result<SearchAnswer> search(std::string_view q, std::size_t limit, const std::function<bool()>& replaced = {});

    // The only files that can hold a link a move of `from` to `to` changes,
    // when the index holds the current vault (after taking in every change
    // noted so far); nothing when every file must be read.
    std::optional<std::unordered_set<std::string>> files_naming_move(std::string_view from, std::string_view to);

    // What the last answer came from, for tests and benchmarks.
    enum class Source { Index, Scan };
    Source last_source() const;

    // Waits until the index holds the current vault with every change noted
    // so far; false if that did not happen within `limit`.
    bool wait_current(std::chrono::milliseconds limit);

    // How many files were read (not only checked) since the start: a check of an unchanged vault reads none.
    std::size_t files_read() const;
    // How many times the whole vault was listed and its stamps checked since the start.
    std::size_t full_passes() const;

private:
    // With the lock held: waits for every change noted so far and answers whether the table
    // holds `root`; when it does not, sees that a pass is on its way.
    bool current_for(std::unique_lock<std::mutex>& lock, const Result<std::filesystem::path>& root);
    void run(std::stop_token stop);
    // Lists the vault and takes in every file whose stamp moved; false when the vault cannot be listed.
    bool refresh_all(const std::stop_token& stop);
    // Looks again only at these paths (and below the folders): their files
    // taken in or left out of the list and the table; false when the vault
    // cannot be read.
    bool refresh_paths(const std::vector<std::string>& files, const std::vector<std::string>& folders,
                       const std::stop_token& stop);
    void switch_root(const std::filesystem::path& root);
    void persist(const std::vector<std::string_view>& put, const std::vector<std::string>& removed);
    // Reads (or only checks) one file into `file`; true when it changed.
    bool take_in(const VaultDir& dir, const std::string& path, const FileState* known, IndexedFile& file);

    const VaultState& state_;
    const Options options_;

    mutable std::mutex mutex_;
    std::condition_variable_any wake_;      // the index thread: work is waiting
    std::condition_variable_any caught_up_;  // questions: a pass ended
    std::uint64_t requested_ = 0;  // passes asked for: the first question or change starts the build
    std::uint64_t completed_ = 0;  // the request count the last finished pass took in
    bool full_ = true;             // the next pass lists the vault
    std::vector<std::string> written_;  // files the next pass looks at again (the core's writes, the watcher's paths)
    std::vector<std::string> folders_;  // folders the next pass looks at again, with everything below them
    std::optional<std::filesystem::path> root_;  // the vault the table holds
    bool ready_ = false;           // the table holds all of root_
    bool stopping_ = false;
    Source last_source_ = Source::Scan;
    std::size_t files_read_ = 0;
    std::size_t full_passes_ = 0;

    // Written only by the index thread (under the mutex); read by questions under it.
    LinkTable table_;
    std::shared_ptr<const WikiResolver> resolver_;

    std::optional<IndexStore> store_;  // the index thread's only
    std::jthread thread_;  // last: stops first
};

}  // namespace quorvane
