// Outputs written whole or not at all. The bytes go to a temporary file in
// the folder of the final one, named ".NAME.tmp-XXXXXX"; only when they are
// all written is it renamed to NAME, which replaces the file there in one
// step. A staged file dropped before that removes its temporary, so a run
// that fails leaves neither a partial picture nor a temporary behind.
#ifndef TWEENOID_VIEW_STAGED_FILE_H_
#define TWEENOID_VIEW_STAGED_FILE_H_

#include <memory>
#include <string>
#include <string_view>

namespace tweenoid {

class StagedFile {
 public:
  // Creates the temporary for the final name `path`. Returns null, with
  // errno set, when it can't be created (no such folder, no permission).
  static std::unique_ptr<StagedFile> create(const std::string& path);

  // Removes the temporary unless committed.
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Writes all of `bytes` to the temporary and closes it, with the mode a
  // newly created file would have. Returns false, with errno set, when a
  // write or the close fails.
  bool write_all(std::string_view bytes);

  // Renames the written temporary to the final name. Returns false, with
  // errno set, when that fails; the temporary is then still removed.
  bool commit();

  const std::string& path() const { return path_; }
  const std::string& temp_path() const { return temp_path_; }

 private:
  StagedFile(std::string path, std::string temp_path, int fd);

  std::string path_;
  std::string temp_path_;
  int fd_;
  bool committed_ = false;
};

}  // namespace tweenoid

#endif  // TWEENOID_VIEW_STAGED_FILE_H_
