// quorvane-cli: the command table from a shell, for scripting, tests and
// benchmarks. One command per process; answers the same JSON and the same
// error texts the page would receive.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <new>
#include <string>
#include <string_view>

#include "run/command_table.hpp"
#include "run/version.hpp"
#include "base/json_read.hpp"
#include "watcher/vault_watcher.hpp"

namespace {

using namespace quorvane;

// Stops at the "Commands:" heading because `print_usage` appends the list. The raw string has no
// delimiter word, so a closing parenthesis directly followed by a double quote would end it early.
constexpr const char* kUsage = R"(Usage:
  quorvane-cli [--vault DIR] COMMAND [ARGS-JSON]
  quorvane-cli [--vault DIR] watch
  quorvane-cli --help | --version

Runs one command of Quorvane's vault core in this process and prints its JSON
answer on one line (exit status 0), or the error text on standard error
(exit status 1). ARGS-JSON is one JSON object of arguments and defaults to {};
"-" reads it from standard input, which keeps secrets such as an API key out
of the process list and the shell history.
--vault DIR first makes DIR the vault root, as set_vault_path would; without
it the vault is the default folder "Quorvane" in your documents folder.

"watch" prints one line "vault-changed" whenever something in the vault
changes on disk, followed by {"moves":[{"from":…,"to":…}]} when items were
renamed within it, until interrupted, and one line "vault-watch-limited" when
the vault has more folders than the system lets it watch
(fs.inotify.max_user_watches): those are then checked every few seconds.
QUORVANE_MAX_WATCHES=N makes it behave as if that limit were N (for tests).

Commands:
)";

// The list is read from the command table, so a new entry appears without an edit here. Optional
// arguments are not marked: read_file prints as "read_file path stamp".
void print_usage(std::FILE* out) {
    std::fputs(kUsage, out);
    for (const auto& command : command_table().commands()) {
        std::string line = "  " + command.name;
        for (const auto& arg : command.args) line += " " + arg.key;
        std::fprintf(out, "%s\n", line.c_str());
    }
    std::fputs("\nExample:\n  quorvane-cli --vault ~/Notes read_file '{\"path\":\"Welcome.md\"}'\n", out);
}

// Status 2 marks a call rejected before dispatch. An unknown command or a missing argument is
// refused by `dispatch` instead and ends with 1.
int usage_error(const std::string& message) {
    std::fprintf(stderr, "quorvane-cli: %s\nTry 'quorvane-cli --help'.\n", message.c_str());
    return 2;
}

// Locals are destroyed in reverse order, so the watcher goes before `print_line`, which its
// callbacks hold by reference. Keep the watcher declared last.
int watch(VaultState& state) {
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGHUP);
    // Blocked before the watcher thread starts, so only sigwait sees them.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    auto print_line = [](const char* line) {
        std::fputs(line, stdout);
        std::fputc('\n', stdout);
        // Standard output is fully buffered when piped, so without the flush a reading script
        // would not see a change as it happens.
        std::fflush(stdout);
    };
    VaultWatcher::Options options;
    // Only an unset variable keeps the default limit; text that does not start with a number gives
    // 0.
    if (const char* max = std::getenv("QUORVANE_MAX_WATCHES")) options.max_watches = std::strtoul(max, nullptr, 10);
    VaultWatcher watcher(state,
                         {.changed =
                              [&](const ChangeReport& report) {
                                  const std::string payload = vault_changed_payload(report.moves);
                                  // A "null" payload prints the bare word. The joined string is a
                                  // temporary that lives until the call returns, so its `c_str()`
                                  // must not be kept.
                                  print_line(payload == "null" ? "vault-changed" : ("vault-changed " + payload).c_str());
                              },
                          .watch_limited = [&](const VaultWatcher::WatchLimit&) { print_line("vault-watch-limited"); }},
                         options);
    int received = 0;
    // A stop signal that arrived after the mask was set stays pending, so this returns at once for
    // it. Which signal it was makes no difference to the exit status.
    sigwait(&stop_signals, &received);
    return 0;
}

// Options count only before the command. For "--vault D read_file {}", i=1 takes D from index 2,
// the loop stops at 3, and the command and its arguments come from 3 and 4, leaving i equal to
// argc.
int run(int argc, char** argv) {
    std::string vault;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            print_usage(stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("%s\n", kVersion);
            return 0;
        }
        if (arg == "--vault") {
            if (i + 1 >= argc) return usage_error("--vault needs a folder");
            vault = argv[++i];
            continue;
        }
        if (arg.starts_with("--")) return usage_error("unknown option " + std::string(arg));
        break;
    }
    if (i >= argc) return usage_error("no command given");
    const std::string command = argv[i++];
    std::string args_text = i < argc ? argv[i++] : "{}";
    if (i < argc) return usage_error("too many arguments after the command");

    VaultState state;
    // An empty folder name counts as no --vault at all.
    if (!vault.empty()) {
        if (auto set = set_vault_path(state, vault); !set) {
            std::fprintf(stderr, "%s\n", set.error().message.c_str());
            return 1;
        }
    }
    // Tested before the arguments are read, so "watch -" does not wait on standard input.
    if (command == "watch") return watch(state);

    if (args_text == "-") {
        args_text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    }
    // The text may be a secret (set_ai_key): the error describes, never quotes it.
    const auto args = read_json(args_text);
    if (!args) return usage_error("ARGS-JSON cannot be read: " + args.error().message);
    // History and index stay null here, so a write from the shell adds no history and
    // `run_command` has no index to tell.
    CommandContext context{state, {}};
    // Runs on this thread whatever the entry's `runs_on` says; the lanes belong to the desktop
    // host.
    const auto result = command_table().dispatch(context, command, *args);
    if (!result) {
        std::fprintf(stderr, "%s\n", result.error().message.c_str());
        return 1;
    }
    std::printf("%s\n", result->text.c_str());
    return 0;
}

}  // namespace

// Exceptions from a command's handler do not reach this point, as `run_command` turns them into
// error results with status 1 too.
int main(int argc, char** argv) {
    // Whatever escapes (standard input too large to hold, say) ends the
    // process with a message rather than an abort.
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("quorvane-cli: not enough memory\n", stderr);
    } catch (...) {
        std::fputs("quorvane-cli: unexpected failure\n", stderr);
    }
    return 1;
}
