/*
 * Gives the native tests temporary folders, small file helpers and ways to run something in
 * another process. spawn starts a program with its standard streams redirected; run_process
 * collects the output until the end, while Child reads it as the program runs. Two further helpers
 * fork and run a function of the test itself, under a file size limit or without root rights, and
 * bring its string back through a pipe. In each case the parent closes its own copy of the pipe's
 * write end, because a read reports the end only when no writer is left.
 */
#include "temp_dir.hpp"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace quorvane::testing {

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "quorvane-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so it needs the string's own buffer.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    // Links in the temporary path are resolved here, so tests can compare this path with canonical
    // ones.
    path_ = fs::canonical(pattern);
}

TempDir::~TempDir() {
    // With an error code, a folder that cannot be removed is passed over instead of throwing out
    // of a destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void write_text(const fs::path& path, const std::string& text) {
    // Missing parents are made, so a test can name a deep path directly.
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A missing file gives an empty string, the same as an empty file.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // The iterator's order is unspecified.
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

std::vector<std::string> merged_environment(const std::map<std::string, std::string>& env) {
    // The map keeps one entry per name, so a value from `env` replaces the inherited one. The
    // split is at the first '=': "A=b=c" gives A and "b=c".
    std::map<std::string, std::string> all;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const auto eq = entry.find('=');
        if (eq != std::string::npos) all[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [key, value] : env) all[key] = value;
    std::vector<std::string> out;
    for (const auto& [key, value] : all) out.push_back(key + "=" + value);
    return out;
}

// The pointers lead into `items`, which must stay alive and unchanged while they are used. The
// final null marks the end of the array.
std::vector<char*> c_strings(std::vector<std::string>& items) {
    std::vector<char*> out;
    for (auto& item : items) out.push_back(item.data());
    out.push_back(nullptr);
    return out;
}

// Standard input is `in_fd`, or /dev/null when that is -1.
int spawn(const std::vector<std::string>& argv_in, const std::map<std::string, std::string>& env_in,
          int out_fd, int err_fd, int in_fd = -1) {
    // Copied because the call wants writable strings and the arguments are const.
    std::vector<std::string> argv = argv_in;
    std::vector<std::string> env = merged_environment(env_in);
    auto argv_c = c_strings(argv);
    auto env_c = c_strings(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in_fd < 0) {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    } else {
        posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
    }
    // The duplicate made at 1 or 2 does not inherit close-on-exec, so the child keeps its standard
    // streams while the original pipe ends close when the program starts.
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
    pid_t pid = -1;
    // Returns the error number itself. It is kept in rc so that the actions are destroyed before a
    // failure throws.
    const int rc = posix_spawnp(&pid, argv_c[0], &actions, nullptr, argv_c.data(), env_c.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + argv_in[0]);
    return pid;
}

// An unlinked temporary file holding `text`, read from its start.
int file_holding(const std::string& text) {
    std::string pattern = (fs::temp_directory_path() / "quorvane-stdin-XXXXXX").string();
    // The name is removed at once; the file lives on for as long as a descriptor is open. Unlike a
    // pipe, it can take the whole input before any reader exists.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("mkostemp failed");
    ::unlink(pattern.c_str());
    // write may take fewer bytes than asked, so the loop goes on from where it stopped. The offset
    // is then set back to 0, because the child shares it and would otherwise start at the end.
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) throw std::runtime_error("write failed");
        done += static_cast<std::size_t>(n);
    }
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

}  // namespace

ProcessResult run_process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                          const std::optional<std::string>& input) {
    int out_pipe[2], err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    const int in_fd = input ? file_holding(*input) : -1;
    const int pid = spawn(argv, env, out_pipe[1], err_pipe[1], in_fd);
    if (in_fd >= 0) ::close(in_fd);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    ProcessResult result;
    // Both pipes are watched together. Reading one to its end first could leave the child blocked
    // on the other once that is full.
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    int open_count = 2;
    char buffer[4096];
    while (open_count > 0) {
        ::poll(fds, 2, -1);
        for (int i = 0; i < 2; ++i) {
            // A closed pipe has fd -1, which poll ignores. POLLHUP counts as well, since the end
            // of the output can arrive without POLLIN.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            } else {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A signal is reported as a shell does it: SIGTERM, 15, gives 143.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// Returns while the program is still running. Its error output is discarded and its input is
// empty.
Child::Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
    int out_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_ = spawn(argv, env, out_pipe[1], null_fd);
    ::close(out_pipe[1]);
    ::close(null_fd);
    out_fd_ = out_pipe[0];
}

// waitpid has no time limit, so the program has to end on SIGTERM.
Child::~Child() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::close(out_fd_);
}

// Adds at most one chunk to buffer_. False means that the time is up, the output has ended or a
// call failed. The time left is cut to whole milliseconds, so less than one counts as none.
bool Child::read_more(std::chrono::steady_clock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fd = {out_fd_, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::read(out_fd_, buffer, sizeof buffer);
    if (n <= 0) return false;
    buffer_.append(buffer, static_cast<std::size_t>(n));
    return true;
}

// Keeps reading until the time is up or the output ends, however many lines are there. The result
// starts from the program's first line, because buffer_ is never emptied.
std::vector<std::string> Child::lines(std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (read_more(until)) {
    }
    return complete_lines();
}

std::vector<std::string> Child::wait_for_lines(std::size_t count, std::chrono::milliseconds limit) {
    // One deadline covers the whole wait; output that trickles in does not extend it.
    const auto until = std::chrono::steady_clock::now() + limit;
    while (complete_lines().size() < count && read_more(until)) {
    }
    return complete_lines();
}

std::vector<std::string> Child::complete_lines() const {
    std::vector<std::string> out;
    std::istringstream in(buffer_);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::string in_child_with_file_size_limit(std::size_t limit, const std::function<std::string()>& body) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return "pipe failed";
    // The limit and the ignored signal apply to a whole process, so they are set in a fork and the
    // test process keeps its own.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_fds[0]);
        ::signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG instead of killing us
        rlimit lim{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        const std::string message = body();
        // _exit ends the fork without exit handlers and without flushing stream buffers copied
        // from the test process.
        if (::write(pipe_fds[1], message.data(), message.size()) < 0) ::_exit(3);
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string message;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) message.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return message;
}

std::string as_ordinary_user(const std::function<std::string()>& body) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_fds[0]);
        // Groups go first and the user id last, because after setuid the process may no longer
        // change the others. Without root rights the body simply runs as the current user.
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        const std::string answer = body();
        const ssize_t ignored = ::write(pipe_fds[1], answer.data(), answer.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string answer;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) answer.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Told apart from an empty answer: a fork that could not give up its rights exits with 3 and
    // is reported here.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
    return answer;
}

}  // namespace quorvane::testing
