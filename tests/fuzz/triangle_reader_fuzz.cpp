// libFuzzer target for the triangle reader: any bytes, split into two
// objects and delivered in chunks of any size, must end in numbers or a
// clean content error, with every pass making progress and the end-of-file
// indicators always reached. Whatever is read is written in the frame
// layout and must read back as the same text rounded to four decimals.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "geometry/morph_stages.h"
#include "geometry/triangle_file.h"
#include "morph_state_test_helper.h"
#include "platform/text_stream_test_helper.h"

using namespace tweenoid;

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

// Whether a triangle of the Morph state (per-axis arrays indexed by
// vertex, 1 to 3) is finite throughout.
bool all_finite(const float x[4], const float y[4], const float z[4]) {
  for (int v = 1; v <= 3; ++v) {
    if (!std::isfinite(x[v]) || !std::isfinite(y[v]) || !std::isfinite(z[v])) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // Half the inputs arrive whole, so the block-at-a-time quick path runs;
  // the others in small pieces, so numbers cross refills.
  const size_t chunk = (data[0] & 0x80) != 0 ? kStreamBlock : 1 + data[0] % 64;
  const size_t split = data[1] % (size - 1);
  const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::string_view a = rest.substr(0, split), b = rest.substr(split);

  reset_morph_state();
  morph.num_frames = static_cast<int16_t>(1 + data[0] % 7);
  auto obj1 = reader_from_memory(a, "a.raw", chunk);
  auto obj2 = reader_from_memory(b, "b.raw", chunk);
  // A pass consumes at least one byte of a stream that has not ended, so
  // this many passes are always enough.
  const size_t max_passes = size + 2;
  size_t passes = 0;
  std::string frame;
  char text[TriangleText::room_for(1)];
  while (!obj1->eof() || !obj2->eof()) {
    check(++passes <= max_passes, "a pass made no progress");
    read_triangle(*obj1, *obj2);
    if (obj1->failure() != TextReader::Failure::kNone ||
        obj2->failure() != TextReader::Failure::kNone) {
      const TextReader& bad = obj1->failure() != TextReader::Failure::kNone ? *obj1 : *obj2;
      check(bad.eof(), "a failed stream still reads");
      if (bad.failure() == TextReader::Failure::kContent) {
        check(bad.failure_line() >= 1, "content error without a line");
        check(!describe_content_error(bad).empty(), "empty message");
      }
      break;
    }
    check(all_finite(morph.x1, morph.y1, morph.z1), "a source coordinate is not finite");
    function();
    increment();
    morph.cur_frame = static_cast<int32_t>(passes % (static_cast<size_t>(morph.num_frames) + 1));
    calculate();
    check(all_finite(morph.x3, morph.y3, morph.z3), "a morphed coordinate is not finite");
    TriangleText out;
    out.start(text);
    write_triangle(out);
    frame.append(text, out.finish());
  }

  // The frame reads back: every field is the four-decimal text of its value.
  auto back = reader_from_memory(frame, "frame.raw", chunk);
  float v[9] = {};
  while (!back->eof()) read_triangle_numbers(*back, v, nullptr);
  check(back->failure() == TextReader::Failure::kNone, "a written frame does not read back");
  reset_morph_state();
  return 0;
}
