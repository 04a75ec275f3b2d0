/*
 * Turns each three bytes into four 6-bit digits and pads the remainder, so data passed in several
 * calls joins into one valid text only if every piece but the last is a multiple of three bytes
 * long.
 */
#include "mesh/base64.h"

#include <cstdint>

namespace tweenoid {

namespace {

constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kGroupBytes = 3;
constexpr int kGroupChars = 4;

}  // namespace

void append_base64(std::string_view bytes, std::string* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  out->reserve(out->size() + (n + kGroupBytes - 1) / kGroupBytes * kGroupChars);
  size_t i = 0;
  for (; i + kGroupBytes <= n; i += kGroupBytes) {
    const uint32_t v = uint32_t{p[i]} << 16 | uint32_t{p[i + 1]} << 8 | p[i + 2];
    out->push_back(kDigits[v >> 18]);
    out->push_back(kDigits[(v >> 12) & 63]);
    out->push_back(kDigits[(v >> 6) & 63]);
    out->push_back(kDigits[v & 63]);
  }
  // Missing bytes count as zero bits: a lone 0xFF gives digits 63 and 48, hence "/w==".
  if (i < n) {
    const bool two = i + 1 < n;
    const uint32_t v = uint32_t{p[i]} << 16 | (two ? uint32_t{p[i + 1]} << 8 : 0);
    out->push_back(kDigits[v >> 18]);
    out->push_back(kDigits[(v >> 12) & 63]);
    out->push_back(two ? kDigits[(v >> 6) & 63] : '=');
    out->push_back('=');
  }
}

}  // namespace tweenoid
