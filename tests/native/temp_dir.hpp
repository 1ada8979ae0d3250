#pragma once
// Test helpers: real temporary folders and real child processes.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::testing {

namespace fs = std::filesystem;

// A fresh folder under the system temp folder, canonical, removed with
// everything inside when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return path_; }
    fs::path operator/(const fs::path& rel) const { return path_ / rel; }

private:
    fs::path path_;
};

void write_text(const fs::path& path, const std::string& text);
std::string read_text(const fs::path& path);
// Names in `folder` (hidden ones included), sorted.
std::vector<std::string> names_in(const fs::path& folder);

struct ProcessResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Runs a program to completion. `env` entries are added to (or replace in)
// the current environment. Standard input is `input`, or empty.
ProcessResult run_process(const std::vector<std::string>& argv,
                          const std::map<std::string, std::string>& env = {},
                          const std::optional<std::string>& input = std::nullopt);

// Runs `body` in a child process whose file-size limit is `limit` bytes, so
// that a longer write fails midway as on a full disk; answers what `body`
// answered (or a word on how the child failed).
std::string in_child_with_file_size_limit(std::size_t limit, const std::function<std::string()>& body);

// A program left running, whose standard output is read line by line.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Lines printed so far after waiting up to `wait` for more output.
    std::vector<std::string> lines(std::chrono::milliseconds wait);
    // Lines printed so far, as soon as there are `count` of them, or when
    // `limit` has passed.
    std::vector<std::string> wait_for_lines(std::size_t count, std::chrono::milliseconds limit);

private:
    // Reads what the child printed next, waiting until `until` at the most;
    // false once the time is up or the output ended.
    bool read_more(std::chrono::steady_clock::time_point until);
    std::vector<std::string> complete_lines() const;

    int pid_ = -1;
    int out_fd_ = -1;
    std::string buffer_;
};

// Runs `body` in a child process as an ordinary user (nobody, when the tests
// run as root, since root passes every permission check) and answers what it
// printed, or "child failed". Permissions cannot be tested as root otherwise.
std::string as_ordinary_user(const std::function<std::string()>& body);

}  // namespace quorvane::testing
