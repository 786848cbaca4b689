#include "io/clipboard_write.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "io/csv_field_text.h"
#include "frame/model/column_labels.h"
#include "frame/render/series_to_frame.h"
#include "index/index_values_ops.h"
#include "io/io_error.h"
#include "types/scalar_text.h"

extern char** environ;

namespace qv::io {

namespace {
namespace clipboard_write_local {

// A tab-separated field, quoted with doubled quotes when it holds a tab, a line break or a quote.
void append_field(std::string& out, std::string_view text) { append_csv_field(out, text, '\t', false); }

struct CopyCommand {
  const char* name;
  std::array<const char*, 3> args;  // after the program name, null-terminated
};

// Fixed argument lists: nothing from the caller reaches a command line.
constexpr std::array<CopyCommand, 4> kCommands{{
    {"wl-copy", {nullptr, nullptr, nullptr}},
    {"xclip", {"-selection", "clipboard", nullptr}},
    {"xsel", {"--clipboard", "--input", nullptr}},
    {"pbcopy", {nullptr, nullptr, nullptr}},
}};

std::optional<std::string> find_on_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::string_view rest(path);
  while (true) {
    auto colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    if (!dir.empty()) {
      std::string candidate = fmt::format("{}/{}", dir, name);
      struct stat st {};
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

// SIGPIPE blocked on this thread while writing, and a pending one taken back afterwards,
// so a command that stops reading gives EPIPE instead of ending the process.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGPIPE);
    sigpending(&pending_before_);
    pthread_sigmask(SIG_BLOCK, &set_, &old_);
  }
  ~SigpipeGuard() {
    if (!sigismember(&pending_before_, SIGPIPE)) {
      sigset_t pending;
      sigpending(&pending);
      if (sigismember(&pending, SIGPIPE)) {
        timespec zero{0, 0};
        sigtimedwait(&set_, nullptr, &zero);
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

 private:
  sigset_t set_{}, old_{}, pending_before_{};
};

}  // namespace clipboard_write_local
}  // namespace

std::string clipboard_table_text(const frame::DataFrame& frame) {
  using namespace clipboard_write_local;
  const auto names = frame::frame_column_names_owned(frame);
  std::vector<std::span<const types::Scalar>> values;
  values.reserve(names.size());
  for (std::uint64_t c = 0; c < names.size(); ++c) {
    values.push_back(columnar::column_values(*frame::frame_column_at(frame, c)));
  }
  std::string out;
  for (const auto& name : names) {
    out += '\t';
    append_field(out, name);
  }
  out += '\n';
  const auto labels = index::index_label_texts(frame.index);
  for (std::uint64_t r = 0; r < labels.size(); ++r) {
    append_field(out, labels[r]);
    for (const auto& column : values) {
      out += '\t';
      if (!column[r].is_missing()) append_field(out, types::scalar_to_text(column[r]));
    }
    out += '\n';
  }
  return out;
}

void write_clipboard_text(std::string_view text) {
  using namespace clipboard_write_local;
  const CopyCommand* command = nullptr;
  std::string program;
  for (const auto& candidate : kCommands) {
    if (auto found = find_on_path(candidate.name)) {
      command = &candidate;
      program = std::move(*found);
      break;
    }
  }
  if (command == nullptr) {
    throw IoError::format(
        "no clipboard command found on PATH (looked for wl-copy, xclip, xsel and pbcopy)");
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(command->name));
  for (const char* arg : command->args) {
    if (arg == nullptr) break;
    argv.push_back(const_cast<char*>(arg));
  }
  argv.push_back(nullptr);

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw IoError::from_errno(errno);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int spawn_rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);
  if (spawn_rc != 0) {
    ::close(fds[1]);
    throw IoError::from_errno(spawn_rc);
  }

  int write_errno = 0;
  {
    SigpipeGuard guard;
    std::size_t done = 0;
    while (done < text.size()) {
      ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        write_errno = errno;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
  }
  ::close(fds[1]);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw IoError::from_errno(errno);
  }
  // A short write loses data even when the command reports success.
  if (write_errno != 0) {
    throw IoError::format(fmt::format("clipboard command {} did not take the whole text: {}", command->name,
                                      os_error_text(write_errno)));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw IoError::format(fmt::format("clipboard command {} failed with {}", command->name,
                                      WIFEXITED(status) ? fmt::format("exit status {}", WEXITSTATUS(status))
                                                        : fmt::format("signal {}", WTERMSIG(status))));
  }
}

void write_clipboard_table(const frame::DataFrame& frame) { write_clipboard_text(clipboard_table_text(frame)); }

void write_clipboard_table(const frame::Series& series) {
  write_clipboard_table(frame::series_to_frame(series));
}

}  // namespace qv::io
