#include "view/view_overwrites.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/staged_file.h"

namespace tweenoid {

namespace {

std::string quoted(const std::string& text) { return "'" + std::string(text) + "'"; }

// The first bytes of the files the program writes, and what they are.
struct Kind {
  std::string_view magic;
  const char* name;
};
constexpr Kind kPng = {"\x89PNG\r\n\x1a\n", "a PNG picture"};
constexpr Kind kGif = {"GIF8", "a GIF animation"};
constexpr Kind kPage = {"<!DOCTYPE html>", "a page of this program"};

Kind kind_written(OutputMode mode) {
  switch (mode) {
    case OutputMode::kGif:
      return kGif;
    case OutputMode::kHtml:
      return kPage;
    case OutputMode::kPictures:
    case OutputMode::kSheet:
      break;
  }
  return kPng;
}

// Whether `path` holds a regular file that does not begin as `kind` does.
// A name that is missing, not a regular file (a folder the run will fail
// on, a FIFO that must not be opened for reading) or unreadable is not.
bool holds_other_kind(const std::string& path, const Kind& kind) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st;
  std::string head(kind.magic.size(), '\0');
  bool other = false;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    const ssize_t n = pread(fd, head.data(), head.size(), 0);
    other = n >= 0 && std::string_view(head.data(), static_cast<size_t>(n)) != kind.magic;
  }
  close(fd);
  return other;
}

}  // namespace

Status check_view_overwrites(const ViewOptions& o) {
  // Each name is looked up once, so that a long sequence costs a few calls
  // per file rather than a comparison of every pair.
  SameFileIndex inputs;
  for (size_t i = 0; i < o.files.size(); ++i) inputs.insert(o.files[i], i);
  SameFileIndex outputs;
  const Kind kind = kind_written(o.mode);
  const size_t n = o.mode == OutputMode::kPictures ? o.files.size() : 1;
  for (size_t i = 0; i < n; ++i) {
    const std::string out =
        o.mode == OutputMode::kPictures ? picture_path(o.files[i], o.output_dir) : o.output;
    if (const std::optional<size_t> in = inputs.find(out)) {
      return Status::error(quoted(out) + " would be written over the input " +
                           quoted(o.files[*in]));
    }
    if (const std::optional<size_t> before = outputs.insert(out, i)) {
      return Status::error(quoted(o.files[*before]) + " and " + quoted(o.files[i]) +
                           " would both be drawn to " + quoted(out));
    }
    if (holds_other_kind(out, kind)) {
      return Status::error(quoted(out) + " exists and is not " + kind.name +
                           ": to replace it, remove it first");
    }
  }
  return Status();
}

}  // namespace tweenoid
