// Outputs written whole or not at all, for the programs beside the console
// tool. The bytes go to a temporary file in the folder of the final one,
// named ".NAME.tmp-XXXXXX"; only when they are all written is it renamed to
// NAME, which replaces the file there in one step, so an older file of that
// name stays as it was until then. A staged file dropped before that
// removes its temporary, so a run that fails leaves neither a partial
// output nor a temporary behind. The bytes are written as they are (no
// text-mode translation). Failures come back as "NAME: reason", NAME the
// final name, for the caller to print; nothing here prints.
//
// A program that stages files calls staged_files_start() first: then a
// signal that ends it removes every temporary still there (see
// staged_cleanup.h). Temporaries are close-on-exec, so that a child
// process started meanwhile holds none of them open.
#ifndef TWEENOID_PLATFORM_STAGED_FILE_H_
#define TWEENOID_PLATFORM_STAGED_FILE_H_

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/status.h"

namespace tweenoid {

// Reads the umask once, without changing it (other threads create files),
// and installs the signal handlers that remove the temporaries, and a
// std::terminate handler that removes them too and ends the program with
// "PROGRAM: reason" and exit status 1 (a library that can't start its
// threads under a memory limit calls std::terminate). Call at the start of
// main, before any thread.
void staged_files_start(const char* program);

class StagedFile {
 public:
  // Creates the temporary for the final name `path` into `*file`. Fails
  // when it can't be created (no such folder, no permission).
  static Status create(const std::string& path, std::unique_ptr<StagedFile>* file);

  // Removes the temporary unless committed.
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Writes all of `bytes` to the temporary and closes it, with the mode a
  // newly created file would have (0666 less the umask). Call once. Fails
  // when a write or the close fails.
  Status write_all(std::string_view bytes);

  // Renames the written temporary to the final name. Fails when that
  // fails; the temporary is then still removed.
  Status commit();

  // Commits every one of `files` (written, distinct final names), all or
  // none: when one fails, those renamed before it are put back as they
  // were (a file they replaced back in its place) and every temporary is
  // removed. A final name that is a folder fails before any is renamed.
  // Where the file system cannot swap two names (RENAME_EXCHANGE) the
  // files are renamed in order, and a failure keeps those before it.
  static Status commit_all(const std::vector<StagedFile*>& files);

  const std::string& path() const { return path_; }
  const std::string& temp_path() const { return temp_path_; }

 private:
  StagedFile(std::string path, std::string temp_path, int fd, size_t registered);

  std::string path_;
  std::string temp_path_;
  int fd_;
  size_t registered_;  // the temporary's handle in staged_cleanup
  bool committed_ = false;
};

// Whether the names `a` and `b` are one file, so that writing one would
// replace the other: the same path once made absolute and normal (whether
// or not it exists), two names of one existing file (a hard or symbolic
// link), or one name in two spellings of one existing folder.
bool same_file(const std::string& a, const std::string& b);

// A text that is the same for two names exactly when same_file() finds
// them one file (lexical sameness aside), for comparing many names: an
// existing file's device and inode, else its existing folder's and its
// own name, else its absolute path made normal.
std::string file_identity(const std::string& path);

// Numbered names looked up as same_file() compares them, in a few calls a
// name rather than a comparison of every pair: the companions check
// sequences of a thousand frames against their outputs.
class SameFileIndex {
 public:
  // The lowest number of a name added that same_file() finds one file with
  // `path`, or nothing.
  std::optional<size_t> find(const std::string& path) const;
  // Adds `path` as number `i`, unless a name added is one file with it:
  // then returns that name's number (as find() does) and adds nothing.
  std::optional<size_t> insert(const std::string& path, size_t i);

 private:
  // By file_identity(), and by the absolute path made normal.
  std::map<std::string, size_t> by_identity_, by_path_;
};

}  // namespace tweenoid

#endif  // TWEENOID_PLATFORM_STAGED_FILE_H_
