// What one build of the tool leaves behind on one case of the cross-
// processor check, and the first way two of them differ.
//
// A case runs in a fresh folder holding only its own files, with its
// answers on standard input from a pipe, in a new session with no
// controlling terminal, and with an environment of LC_ALL=C alone, so that
// nothing of the machine or of the calling terminal reaches the tool. The
// outcome is everything a user could see afterwards: how the run ended,
// its standard output and standard error, and every entry of the folder
// byte for byte. Two builds agree when their outcomes are equal; nothing
// here knows what the messages or the frames should say.
#ifndef TWEENOID_TESTS_CROSS_CROSS_OUTCOME_H_
#define TWEENOID_TESTS_CROSS_CROSS_OUTCOME_H_

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "cross_cases.h"

namespace tweenoid {

// An entry of a case's folder after the run, by its path relative to the
// folder ("out/m001.raw").
struct FolderEntry {
  CaseEntry::Kind kind;
  std::string path;
  std::string bytes;  // a file's content, a link's target, empty for a folder
  bool operator==(const FolderEntry& o) const {
    return kind == o.kind && path == o.path && bytes == o.bytes;
  }
};

struct Outcome {
  // How the run ended: "exit 0", "signal 11", "still running after 300.0 s".
  std::string ending;
  bool exited = false;  // ended by exit(), whatever the status
  int status = -1;      // the exit status when it exited
  std::string out, err;
  std::vector<FolderEntry> entries;  // sorted by path
};

// A command to run a build: the program and its arguments, the first word
// a path or a name looked up on PATH ("qemu-s390x build/s390x/tweenoid").
struct BuildCommand {
  std::string name;                // "x87", "s390x": for messages
  std::vector<std::string> words;  // absolute paths after resolve_command
};

// Makes the words of `*command` that are relative paths of existing files
// or folders ("build/s390x/tweenoid") absolute, and finds the first word
// on PATH when it has no slash, as a shell would. Returns false with
// `*error` ("name: what") when the program is not there or can't be run.
bool resolve_command(BuildCommand* command, std::string* error);

// Lays out `c` in `folder` (removed first if it exists), runs `command`
// there and gathers the outcome into `*outcome`. A run still going at
// `timeout` is killed and its ending says so. Returns false with `*error`
// ("folder: what") only when the case could not be laid out or the program
// not started; the tool's own failures are part of the outcome.
bool run_case(const BuildCommand& command, const Case& c, const std::filesystem::path& folder,
              std::chrono::milliseconds timeout, Outcome* outcome, std::string* error);

// The entries of `folder` and everything below it, sorted by path; links
// are read, not followed. Returns false with `*error` when it can't be read.
bool gather_folder(const std::filesystem::path& folder, std::vector<FolderEntry>* entries,
                   std::string* error);

// The first difference between `want` (the outcome of build `want_name`)
// and `got` (of `got_name`), in this order: the ending, standard error,
// standard output, the folder's entries, then their contents; for text,
// the first line that differs with its number, both versions shown with
// control bytes and bytes from 0x80 up escaped. Empty when they are equal.
std::string first_difference(const Outcome& want, const std::string& want_name, const Outcome& got,
                             const std::string& got_name);

// `bytes` with every byte outside printable ASCII written as \xNN (and the
// backslash as \\), cut at `max` bytes of the original with "..." after.
std::string escaped(const std::string& bytes, size_t max = 120);

}  // namespace tweenoid

#endif  // TWEENOID_TESTS_CROSS_CROSS_OUTCOME_H_
