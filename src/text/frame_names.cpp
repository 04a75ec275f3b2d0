#include "text/frame_names.h"

#include <cstring>

namespace tweenoid {

size_t frame_prefix(const char* output, char* out) {
  size_t i = 0;
  for (int chars = 0; chars < kPrefixChars && output[i] != '\0'; ++chars) {
    ++i;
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

}  // namespace tweenoid
