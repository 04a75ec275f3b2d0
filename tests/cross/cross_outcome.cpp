/*
 * Runs one build of the tool on one case and tells where two such runs part. run_case lays the
 * case's entries out in a fresh folder, starts the command there, feeds it the answers while
 * collecting both outputs under a deadline, records the ending, and then reads back the whole
 * folder, all into one Outcome. first_difference takes two Outcomes and words the first mismatch,
 * or returns an empty string. It relies on gather_folder having sorted the entries by path.
 * Commands should have gone through resolve_command beforehand, because the tool runs in the
 * case's folder and not in the checker's.
 */
#include "cross_outcome.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "support/child_process.h"

namespace tweenoid {

namespace {

namespace fs = std::filesystem;

// The most that one call of drain takes; longer output comes in over several rounds of the loop in
// exchange.
constexpr size_t kReadChunk = 65536;

// A file descriptor closed when it goes out of scope.
class Fd {
 public:
  Fd() = default;
  ~Fd() { reset(); }
  // Two copies would both close the same descriptor number, which by the second time might belong
  // to something else.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Takes ownership of the new descriptor and closes the one held before, so it must not be given
  // the descriptor it already holds. Without an argument it only closes.
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  // -1 means nothing is held; exchange reads it as a stream that is finished.
  int fd_ = -1;
};

// A path as messages show it: whole, with its control bytes escaped.
std::string shown(const fs::path& path) { return escaped(path.string(), std::string::npos); }

// A failed open makes the write do nothing and leaves the stream failed, so the one test at the
// end covers opening, writing and closing. The close comes before the test because buffered bytes
// may fail only when flushed.
bool write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

// Entries are made strictly in their listed order. Files and links don't create their parent, so a
// case must list a subfolder before whatever lies in it.
bool lay_out(const Case& c, const fs::path& folder, std::string* error) {
  std::error_code ec;
  // Remains of an earlier run would show up in the comparison, and create_directories returns
  // false for a folder that already exists.
  fs::remove_all(folder, ec);
  if (!fs::create_directories(folder, ec)) {
    *error = shown(folder) + ": " + ec.message();
    return false;
  }
  for (const CaseEntry& e : c.entries) {
    const fs::path path = folder / e.path;
    switch (e.kind) {
      case CaseEntry::Kind::kFile:
        if (!write_file(path, e.bytes)) {
          *error = shown(path) + ": cannot be written";
          return false;
        }
        break;
      case CaseEntry::Kind::kFolder:
        fs::create_directories(path, ec);
        break;
      case CaseEntry::Kind::kLink:
        fs::create_symlink(e.bytes, path, ec);
        break;
    }
    // Only the folder and link branches set this; a file has already reported its own failure
    // above.
    if (ec) {
      *error = shown(path) + ": " + ec.message();
      return false;
    }
  }
  return true;
}

// Reads what is there from `fd` into `*into`; closes it at the end.
void drain(Fd* fd, std::string* into) {
  // One read per call, made after poll has reported the descriptor, so it doesn't hold up the
  // other streams. An interrupted read leaves the descriptor open for the next round.
  char buf[kReadChunk];
  const ssize_t n = read(fd->get(), buf, sizeof buf);
  if (n > 0)
    into->append(buf, static_cast<size_t>(n));
  else if (n == 0 || (errno != EINTR && errno != EAGAIN))
    fd->reset();
}

// Lines of `text` (with their line feeds), numbered from 1.
size_t line_start(const std::string& text, size_t line) {
  size_t at = 0;
  for (size_t k = 1; k < line; ++k) at = text.find('\n', at) + 1;
  return at;
}

// The line feed is kept, so that a difference in the line ending itself is visible. A start at the
// very end of the text gives an empty line.
std::string line_at(const std::string& text, size_t start) {
  const size_t end = text.find('\n', start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
}

// Where two texts part: the line and the byte, both versions of that line.
std::string text_difference(const std::string& what, const std::string& a,
                            const std::string& a_name, const std::string& b,
                            const std::string& b_name) {
  // When one text is the beginning of the other, they part at the end of the shorter one.
  const auto parted = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  const size_t at = static_cast<size_t>(parted.first - a.begin());
  const size_t line =
      1 + static_cast<size_t>(std::count(a.begin(), a.begin() + static_cast<ptrdiff_t>(at), '\n'));
  const size_t start = line_start(a, line);
  return what + " differs at line " + std::to_string(line) + " (byte " + std::to_string(at) +
         " of " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + "):\n  " +
         a_name + ": \"" + escaped(line_at(a, start)) + "\"\n  " + b_name + ": \"" +
         escaped(line_at(b, start)) + "\"";
}

const char* kind_name(CaseEntry::Kind kind) {
  switch (kind) {
    case CaseEntry::Kind::kFile:
      return "file";
    case CaseEntry::Kind::kFolder:
      return "folder";
    case CaseEntry::Kind::kLink:
      return "link";
  }
  return "entry";
}

}  // namespace

// The limit counts input bytes, not the longer escaped text, and "..." is added only when a byte
// is really left out: a string of exactly max bytes is shown whole.
std::string escaped(const std::string& bytes, size_t max) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i == max) return out + "...";
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    // Doubled, so that a backslash in the data can't be mistaken for the start of an escape.
    if (c == '\\') {
      out += "\\\\";
    } else if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02X", c);
      out += esc;
    }
  }
  return out;
}

bool resolve_command(BuildCommand* command, std::string* error) {
  if (command->words.empty()) {
    *error = command->name + ": no program given";
    return false;
  }
  // The case runs in a folder of its own: relative paths must not change
  // their meaning there.
  for (std::string& word : command->words) {
    std::error_code ec;
    // Only words that name something existing are changed, so an option that merely contains a
    // slash stays as given.
    if (word.find('/') != std::string::npos && word[0] != '/' && fs::exists(word, ec)) {
      word = fs::absolute(word).lexically_normal().string();
    }
  }
  std::string& program = command->words[0];
  // A bare name is looked up in PATH here, which makes a missing program an error before any case
  // runs.
  if (program.find('/') == std::string::npos) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::string found;
    // Empty PATH entries are skipped. For "a:b" the pieces start at 0 and 2, and the next start,
    // 4, ends the loop.
    for (size_t start = 0; start <= dirs.size() && found.empty();) {
      const size_t end = std::min(dirs.find(':', start), dirs.size());
      const std::string candidate = dirs.substr(start, end - start) + "/" + program;
      if (end > start && access(candidate.c_str(), X_OK) == 0) found = candidate;
      start = end + 1;
    }
    if (found.empty()) {
      *error = command->name + ": " + escaped(program) + " is not on PATH";
      return false;
    }
    program = found;
  }
  if (access(program.c_str(), X_OK) != 0) {
    *error = command->name + ": " + escaped(program) + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool gather_folder(const fs::path& folder, std::vector<FolderEntry>* entries, std::string* error) {
  entries->clear();
  std::error_code ec;
  // Links to folders are listed but not entered, which is the iterator's default.
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    FolderEntry e;
    e.path = p.lexically_relative(folder).string();
    // Asked before is_directory, which follows links and would record a link to a folder as a
    // folder.
    if (it->is_symlink(ec)) {
      e.kind = CaseEntry::Kind::kLink;
      e.bytes = fs::read_symlink(p, ec).string();
    } else if (it->is_directory(ec)) {
      e.kind = CaseEntry::Kind::kFolder;
    } else {
      e.kind = CaseEntry::Kind::kFile;
      std::ifstream in(p, std::ios::binary);
      e.bytes.assign(std::istreambuf_iterator<char>(in), {});
      if (in.bad()) {
        *error = shown(p) + ": cannot be read";
        return false;
      }
    }
    // Leaves before the loop's increment, which would overwrite the error.
    if (ec) break;
    entries->push_back(std::move(e));
  }
  if (ec) {
    *error = shown(folder) + ": " + ec.message();
    return false;
  }
  // Directory order is unspecified and may differ between two equal folders; first_difference
  // needs one common order.
  std::sort(entries->begin(), entries->end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.path < b.path; });
  return true;
}

namespace {

// The parent's ends of the pipes of a tool running in a case's folder.
struct Child {
  // exchange closes each as its stream ends; after a timeout the destructors close the rest.
  Fd in_write, out_read, err_read, life_read;
};

// Starts the build's tool in `folder` with its standard streams on pipes,
// a lifeline (whose hang-up says that it has ended, without a wait) and no
// controlling terminal, in an environment of LC_ALL=C alone.
bool start_child(const BuildCommand& command, const fs::path& folder, ChildProcess* process,
                 Child* child, std::string* error) {
  using Stream = ChildLaunch::Stream;
  ChildLaunch launch;
  launch.argv = command.words;
  launch.directory = folder.string();
  launch.inherit_environment = false;
  launch.env_changes = {{"LC_ALL", std::string("C")}};
  launch.in = launch.out = launch.err = Stream::kPipe;
  launch.lifeline = true;
  ChildEnds ends;
  std::string start_error;
  if (!process->start(launch, &ends, &start_error)) {
    *error = shown(folder) + ": " + escaped(start_error, std::string::npos);
    return false;
  }
  child->in_write.reset(ends.in);
  child->out_read.reset(ends.out);
  child->err_read.reset(ends.err);
  child->life_read.reset(ends.lifeline);
  // A blocking write to a tool that isn't reading could stall the checker while the tool itself
  // waits for its full output pipe to be emptied.
  fcntl(child->in_write.get(), F_SETFL, O_NONBLOCK);
  return true;
}

// Writes `answers` to the child and reads its two outputs until it has
// ended and closed them, or until `deadline`. Returns false when the
// deadline came first.
bool exchange(Child* child, const std::string& answers,
              std::chrono::steady_clock::time_point deadline, Outcome* outcome) {
  size_t written = 0;
  // With nothing to send, the tool must see the end of its input at once.
  if (answers.empty()) child->in_write.reset();
  while (child->out_read.get() >= 0 || child->err_read.get() >= 0 || child->life_read.get() >= 0) {
    // Recomputed every round, so that steady output can't extend the deadline. The checker's
    // largest timeout, 100000 s, is 100000000 ms and fits the int that poll takes.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fds[4];
    nfds_t n = 0;
    for (const Fd* fd : {&child->out_read, &child->err_read, &child->life_read}) {
      if (fd->get() >= 0) fds[n++] = pollfd{fd->get(), POLLIN, 0};
    }
    if (child->in_write.get() >= 0) fds[n++] = pollfd{child->in_write.get(), POLLOUT, 0};
    // One that cannot wait any longer ends as at the deadline.
    if (poll(fds, n, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
    // Tried even when poll didn't report the pipe as writable; being non-blocking, it then just
    // fails with EAGAIN.
    if (child->in_write.get() >= 0) {
      const ssize_t k = write_without_sigpipe(child->in_write.get(), answers.data() + written,
                                              answers.size() - written);
      if (k > 0) written += static_cast<size_t>(k);
      // All written, or the tool ended without reading it all: either way
      // it gets the end of its input.
      if (written == answers.size() || (k < 0 && errno != EAGAIN && errno != EINTR))
        child->in_write.reset();
    }
    for (nfds_t i = 0; i < n; ++i) {
      // A hang-up can arrive without POLLIN, so any event leads to a read, which then finds the
      // end and closes the descriptor. After an interrupted poll these are all still 0.
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == child->out_read.get())
        drain(&child->out_read, &outcome->out);
      else if (fds[i].fd == child->err_read.get())
        drain(&child->err_read, &outcome->err);
      else if (fds[i].fd == child->life_read.get()) {
        std::string ignored;
        drain(&child->life_read, &ignored);
      }
    }
  }
  return true;
}

// Waits for the child, killed first when it ran out of time, and records
// how it ended.
void finish_child(ChildProcess* process, bool timed_out, std::chrono::milliseconds timeout,
                  Outcome* outcome) {
  // The wait below would otherwise last as long as the tool keeps running.
  if (timed_out) process->kill_session();
  const ExitStatus end = process->wait();
  outcome->exited = !timed_out && end.exited;
  // -1 stands for every run without an exit code of its own, be it timed out or ended some other
  // way.
  outcome->status = outcome->exited ? end.code : -1;
  if (timed_out) {
    char after[48];
    std::snprintf(after, sizeof after, "still running after %.1f s",
                  static_cast<double>(timeout.count()) / 1000);
    outcome->ending = after;
  } else {
    outcome->ending = end.describe();
  }
}

}  // namespace

// False means that the case couldn't be laid out, started or gathered. A crash or a timeout still
// returns true and is told in the outcome.
bool run_case(const BuildCommand& command, const Case& c, const fs::path& folder,
              std::chrono::milliseconds timeout, Outcome* outcome, std::string* error) {
  *outcome = Outcome();
  if (!lay_out(c, folder, error)) return false;
  ChildProcess process;
  Child child;
  if (!start_child(command, folder, &process, &child, error)) return false;
  // The time starts after the launch, so laying out a large case doesn't use it up.
  const bool ended =
      exchange(&child, c.answers, std::chrono::steady_clock::now() + timeout, outcome);
  finish_child(&process, !ended, timeout, outcome);
  // Gathered only once the tool has been waited for, so that its files are no longer changing.
  return gather_folder(folder, &outcome->entries, error);
}

std::string first_difference(const Outcome& want, const std::string& want_name, const Outcome& got,
                             const std::string& got_name) {
  // Compared first, because a different ending usually explains the differences in output and
  // files that follow from it.
  if (want.ending != got.ending) {
    return "the run ended differently: " + want_name + " " + want.ending + ", " + got_name + " " +
           got.ending;
  }
  if (want.err != got.err)
    return text_difference("standard error", want.err, want_name, got.err, got_name);
  if (want.out != got.out)
    return text_difference("standard output", want.out, want_name, got.out, got_name);
  // The first path that only one of them has, then the first entry that
  // differs in kind or content.
  auto a = want.entries.begin(), b = got.entries.begin();
  for (; a != want.entries.end() && b != got.entries.end(); ++a, ++b) {
    if (a->path != b->path) {
      // Both lists are sorted, so the smaller path can't come later in the other one. With a, b, d
      // against a, c, d the walk stops at b and c, and b is the one left by the reference only.
      const bool only_want = a->path < b->path;
      const std::string& path = only_want ? a->path : b->path;
      return escaped(path) + " is left by " + (only_want ? want_name : got_name) + " only";
    }
  }
  // One list ran out while all paths matched so far; whatever the longer one has next is the extra
  // entry.
  if (a != want.entries.end()) return escaped(a->path) + " is left by " + want_name + " only";
  if (b != got.entries.end()) return escaped(b->path) + " is left by " + got_name + " only";
  // Both lists now have the same length and the same paths, so testing one end is enough.
  for (a = want.entries.begin(), b = got.entries.begin(); a != want.entries.end(); ++a, ++b) {
    if (a->kind != b->kind) {
      return escaped(a->path) + " is a " + kind_name(a->kind) + " for " + want_name + " and a " +
             kind_name(b->kind) + " for " + got_name;
    }
    if (a->bytes != b->bytes)
      return text_difference(escaped(a->path), a->bytes, want_name, b->bytes, got_name);
  }
  return std::string();
}

}  // namespace tweenoid
