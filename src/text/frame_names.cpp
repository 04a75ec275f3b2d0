/*
 * Builds the names of frame files and of their temporaries, and recognises a temporary's name to
 * get its process number back. A prefix is cut from the output name first; the number and suffix
 * are then added for each frame. For temporaries, the parts that stay the same during a run are
 * prepared once, and only the number is put between them per frame.
 */
#include "text/frame_names.h"

#include <climits>
#include <cstring>
#include <string>

#include "text/file_names.h"

namespace tweenoid {

namespace {

char* put_text(const char* s, char* out) {
  const size_t n = std::strlen(s);
  std::memcpy(out, s, n);
  return out + n;
}

bool all_digits(const char* p, const char* end) {
  if (p == end) return false;
  for (; p < end; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  return true;
}

// The process number of a temporary's name, or -1 when the text is no
// such number (too long, or out of range).
long parse_pid(const char* text) {
  const size_t n = std::strlen(text);
  if (n == 0 || n > kPidDigitsMax || !all_digits(text, text + n)) return -1;
  long pid = 0;
  for (size_t i = 0; i < n; ++i) pid = pid * 10 + (text[i] - '0');
  return pid > 0 && pid <= INT_MAX ? pid : -1;
}

}  // namespace

size_t frame_prefix(const char* output, char* out) {
  size_t i = 0;
  for (int chars = 0; chars < kPrefixChars && output[i] != '\0'; ++chars) {
    ++i;
    // Takes up to three continuation bytes with their lead byte; the terminator is not one, so the
    // loop can't run past it.
    for (int k = 0; k < 3 && (static_cast<unsigned char>(output[i]) & 0xC0) == 0x80; ++k) ++i;
  }
  std::memcpy(out, output, i);
  out[i] = '\0';
  return i;
}

char* put_frame_number(int frame, char* out) {
  char digits[kFrameDigitsMax + 1];
  int n = 0;
  unsigned v = static_cast<unsigned>(frame < 0 ? 0 : frame);
  do {
    // Digits come out lowest first and are copied in reverse: 42 is stored as '2', '4', padded
    // with '0', and written "042". The do loop gives zero a digit too.
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0 && n < kFrameDigitsMax);
  while (n < kFrameDigitsMin) digits[n++] = '0';
  while (n > 0) *out++ = digits[--n];
  return out;
}

char* put_frame_name(const char* prefix, int frame, char* out) {
  // (strlen and memcpy are async-signal-safe.)
  const size_t n = std::strlen(prefix);
  std::memcpy(out, prefix, n);
  char* p = put_frame_number(frame, out + n);
  // sizeof counts the terminator, so this copy also ends the name.
  std::memcpy(p, kFrameSuffix, sizeof kFrameSuffix);
  return p + kFrameSuffixLength;
}

void build_frame_name(const char* output, int frame, char* out) {
  char prefix[kPrefixBytesMax + 1];
  frame_prefix(output, prefix);
  put_frame_name(prefix, frame, out);
}

bool is_frame_number(const char* begin, const char* end) {
  if (end - begin < kFrameDigitsMin || end - begin > kFrameDigitsMax) return false;
  for (const char* p = begin; p < end; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  return true;
}

// Uses std::string, which may allocate, so this belongs before any signal handler that needs the
// names; put_temporary_name then only copies. The prefix "out/cube" gives the head "out/.cube".
void temporary_names(const char* prefix, long pid, TemporaryNames* names) {
  const size_t folder = folder_of(prefix).size();
  std::memcpy(names->head, prefix, folder);
  names->head[folder] = '.';
  std::strcpy(names->head + folder + 1, prefix + folder);
  const std::string tail = std::string(kFrameSuffix) + kTemporaryMark + std::to_string(pid);
  std::strcpy(names->tail, tail.c_str());
}

void put_temporary_name(const TemporaryNames& names, int frame, char* out) {
  char* p = put_frame_number(frame, put_text(names.head, out));
  *put_text(names.tail, p) = '\0';
}

long temporary_pid(const char* name, std::string_view own_prefix) {
  const std::string stem = "." + std::string(own_prefix);
  const std::string middle = std::string(kFrameSuffix) + kTemporaryMark;
  if (std::strncmp(name, stem.c_str(), stem.size()) != 0) return -1;
  const char* digits = name + stem.size();
  const char* mid = std::strstr(digits, middle.c_str());
  // Everything between the prefix and the suffix must be a frame number, so with own prefix "cube"
  // the temporary of "cubes000.raw" is not taken for one of these.
  if (mid == nullptr || !is_frame_number(digits, mid)) return -1;
  return parse_pid(mid + middle.size());
}

}  // namespace tweenoid
