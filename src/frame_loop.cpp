#include "frame_loop.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "geometry/linear_morph.h"
#include "geometry/triangle_file.h"
#include "morph_state.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/interrupt.h"
#include "platform/std_streams.h"
#include "platform/text_stream.h"

namespace tweenoid {

namespace {

constexpr int kFrameRow = 9;
constexpr int kTriangleRow = 10;
constexpr int kSummaryRow = 11;

// Code page 437 glyphs that begin the status and error lines.
#define BLOCK "\xFE"
#define SIGMA "\xE4"

// Writes the failure message; the frame file being written, if any, is
// removed first, since a frame that stopped part way is not a frame.
int fail(const std::string& message, std::unique_ptr<TextWriter>* out = nullptr) {
  if (out != nullptr && *out != nullptr) {
    (*out)->close();
    out->reset();
    remove_file(morph.newout);
    interrupt_set_partial_file(nullptr);
  }
  report_failure(message);
  return 1;
}

// The message for an object stream that failed during a pass, or empty.
std::string stream_failure(const TextReader& in, int object) {
  switch (in.failure()) {
    case TextReader::Failure::kNone:
      return std::string();
    case TextReader::Failure::kRead:
      return SIGMA " Cannot read object " + std::to_string(object) + " input file";
    case TextReader::Failure::kContent:
      break;
  }
  return SIGMA " Object " + std::to_string(object) + " input file " + describe_content_error(in);
}

// Before anything is written: no frame file name of the run may name one
// of the object files, or the run would overwrite its own input.
bool frames_spare_objects() {
  const MorphState& m = morph;
  FileId ids[2];
  const bool exists[2] = {file_id(m.obj_1, &ids[0]), file_id(m.obj_2, &ids[1])};
  if (!exists[0] && !exists[1]) return true;
  char name[kFrameNameMax + 1];
  for (int frame = 0; frame <= m.num_frames; ++frame) {
    build_frame_name(m.output, frame, name);
    FileId id;
    if (!file_id(name, &id)) continue;
    for (int k = 0; k < 2; ++k) {
      if (exists[k] && id == ids[k]) {
        report_failure(SIGMA " Frame file " + utf8_to_cp437(name) + " would overwrite object " +
                       std::to_string(k + 1) + " input file " + utf8_to_cp437(k == 0 ? m.obj_1 : m.obj_2));
        return false;
      }
    }
  }
  return true;
}

}  // namespace

void build_frame_name(const char* output, int frame, char* out) {
  // The first six characters, a UTF-8 character being a lead byte and its
  // continuation bytes, so that a name is never cut inside a character.
  size_t i = 0;
  for (int chars = 0; chars < kPrefixChars && output[i] != '\0'; ++chars) {
    ++i;
    for (int k = 0; k < 3 && (static_cast<unsigned char>(output[i]) & 0xC0) == 0x80; ++k) ++i;
  }
  std::memcpy(out, output, i);
  char num[kFrameDigitsMax + 2];
  std::snprintf(num, sizeof num, "%.3d", frame);
  std::snprintf(out + i, static_cast<size_t>(kFrameNameMax + 1) - i, "%s%s", num, kFrameSuffix);
}

int processor() {
  MorphState& m = morph;
  if (!frames_spare_objects()) return 1;
  m.cur_frame = 0;
  while (m.cur_frame <= m.num_frames) {
    build_frame_name(m.output, m.cur_frame, m.newout);
    std::unique_ptr<TextReader> obj1 = TextReader::open(m.obj_1);
    if (obj1 == nullptr) return fail(SIGMA " Cannot open object 1 input file");
    std::unique_ptr<TextReader> obj2 = TextReader::open(m.obj_2);
    if (obj2 == nullptr) return fail(SIGMA " Cannot open object 2 input file");
    std::unique_ptr<TextWriter> out = TextWriter::create(m.newout);
    if (out == nullptr) return fail(SIGMA " Cannot create output object file");
    interrupt_set_partial_file(m.newout);

    bool frame_row_shown = false;
    while (!obj1->eof() || !obj2->eof()) {
      // Row 9 reads the same in every pass of a frame: writing it again
      // would change no cell, and where the cursor is left matters only to
      // a failure message, which goes below the rows with text either way.
      if (!frame_row_shown) {
        gotoxy(1, kFrameRow);
        cprintf(BLOCK " Current frame %.3d of %.3d", m.cur_frame, m.num_frames);
        frame_row_shown = true;
      }
      read_triangle(*obj1, *obj2);
      if (obj1->failure() != TextReader::Failure::kNone || obj2->failure() != TextReader::Failure::kNone) {
        std::string failure = stream_failure(*obj1, 1);
        if (failure.empty()) failure = stream_failure(*obj2, 2);
        return fail(failure, &out);
      }
      function();
      increment();
      calculate();
      write_triangle(*out);
      if (out->failed()) return fail(SIGMA " Cannot write output object file", &out);
      gotoxy(1, kTriangleRow);
      cprintf(BLOCK " Completing triangle %.5d of %.5d", m.num_triang, m.tot_triang);
      ++m.num_triang;
    }

    obj1.reset();
    obj2.reset();
    if (!out->close()) return fail(SIGMA " Cannot write output object file", &out);
    out.reset();
    interrupt_set_partial_file(nullptr);
    m.tot_triang = m.num_triang;
    m.num_triang = 0;
    ++m.cur_frame;
  }
  m.triang = static_cast<int64_t>(m.tot_triang) * m.num_frames;
  gotoxy(1, kSummaryRow);
  cprintf(BLOCK " Operation complete\r\n" BLOCK " %.6lld triangles processed\r\n", static_cast<long long>(m.triang));
  return 0;
}

}  // namespace tweenoid
