#include "frame_loop/reading.h"

#include <cerrno>
#include <memory>
#include <mutex>
#include <string>

#include "frame_loop/object_checks.h"
#include "geometry/triangle_file.h"
#include "messages.h"

namespace tweenoid {
namespace pipeline {

namespace {

// Goes on from data offset `offset` with a reader that takes one number
// at a time. Returns false with a message when the object can't be
// opened again as it was.
bool go_sequential(Run& run, Side& side, uint64_t offset) {
  int error = 0;
  std::unique_ptr<TextReader> in = TextReader::open(run.obj[side.object - 1].c_str(), &error);
  if (in == nullptr || in->failure() != TextReader::Failure::kNone ||
      object_changed(run.reference[side.object - 1], in->status()))
    return false;
  while (in->offset_of(in->limit()) < offset) {
    in->consume_to(in->limit());
    if (!in->fill()) break;
  }
  if (in->offset_of(in->cur()) < offset && in->offset_of(in->limit()) >= offset)
    in->consume_to(in->cur() + (offset - in->offset_of(in->cur())));
  side.sequential = std::move(in);
  return true;
}

}  // namespace

// Opens both objects for a pass, as a frame opens them (the creator then
// makes its first frame's temporary).
void open_pass(Run& run, Pass& p) {
  std::unique_ptr<BlockReader> readers[2];
  Failure f;
  f.frame = p.first;
  for (int s = 0; s < 2 && f.message.empty(); ++s) {
    int error = 0;
    readers[s] = BlockReader::open(run.obj[s].c_str(), &error);
    f.order = kOpenObject1 + s;
    if (readers[s] == nullptr) {
      f.message = cannot_message("open", s + 1);
    } else if (readers[s]->read_error() != 0) {
      f.message = cannot_message("read", s + 1);
    } else if (object_changed(run.reference[s], readers[s]->status())) {
      f.message = changed_message(s + 1, run.obj[s]);
    }
  }
  std::lock_guard<std::mutex> lock(run.mu);
  for (int s = 0; s < 2; ++s) p.side[s].reader = std::move(readers[s]);
  p.opened = true;
  run.opening = false;
  if (!f.message.empty()) {
    run.fail(std::move(f));
    p.stopped = true;
    p.side[0].read_done = p.side[1].read_done = true;
  }
}

// The next block of one side: text for the parsers, or numbers from the
// reader that takes one number at a time.
void read_block(Run& run, Pass& p, int s, Block& b) {
  Side& side = p.side[s];
  Failure changed;
  b.count = 0;
  b.bad = false;
  b.bad_line = 0;
  b.what.clear();
  b.last = false;
  b.read_error = 0;
  bool parsed = false;
  std::string head;
  if (side.sequential == nullptr) {
    const BlockReader::After after =
        side.reader->next(b.text, run.block_text, kParsePadding, run.carry_max, &b.size, &b.offset);
    head = std::string(side.reader->head());
    if (after == BlockReader::After::kEnd) {
      b.last = true;
      b.read_error = side.reader->read_error();
    } else if (after == BlockReader::After::kLongRun &&
               !go_sequential(run, side, b.offset + b.size)) {
      b.last = true;
      b.read_error = EIO;
    }
  } else {
    TextReader& in = *side.sequential;
    const size_t room = numbers_in_text_max(run.block_text);
    b.size = 0;
    b.offset = in.offset_of(in.cur());
    while (b.count + 9 <= room && !in.eof()) {
      const int n = read_triangle_numbers(in, b.numbers + b.count, nullptr);
      b.count += static_cast<size_t>(n);
      if (n < 9) break;
    }
    switch (in.failure()) {
      case TextReader::Failure::kContent:
        b.bad = true;
        b.bad_line = in.failure_line();
        b.what = in.failure_what();
        b.last = true;
        break;
      case TextReader::Failure::kRead:
        b.last = true;
        b.read_error = in.error_number() != 0 ? in.error_number() : EIO;
        break;
      case TextReader::Failure::kNone:
        b.last = in.eof();
        break;
    }
    head = std::string(in.head());
    parsed = true;
  }
  if (b.last && b.read_error == 0 && !b.bad) {
    // The data has all been read: it must still be what the run began with.
    FileStatus now;
    int error = 0;
    if (!side.reader->status_now(&now, &error)) {
      b.read_error = error;
    } else if (object_changed(run.reference[s], now)) {
      changed.frame = p.first;
      changed.stage = kInFramePasses;
      changed.pass = kAfterPasses;
      changed.order = kObject1Changed + s;
      changed.message = changed_message(s + 1, run.obj[s]);
    }
  }
  std::lock_guard<std::mutex> lock(run.mu);
  side.reading = false;
  if (b.last) side.read_done = true;
  if (side.head.size() < head.size()) side.head = head;
  if (!changed.message.empty()) run.fail(std::move(changed));
  if (side.end != End::kNone || !pass_wanted(run, p)) {
    b.state = Block::State::kFree;  // after the object's end: not wanted
  } else {
    b.state = parsed ? Block::State::kParsed : Block::State::kRead;
    side.queue.push_back(&b);
  }
  --p.busy;
  ++run.data_gen;
}

void parse_block(Run& run, Pass& p, Block& b) {
  const ParsedText r = parse_numbers(b.text, b.size, b.numbers);
  std::lock_guard<std::mutex> lock(run.mu);
  b.count = r.count;
  b.bad = r.bad;
  b.bad_offset = b.offset + r.bad_offset;
  b.what = r.what;
  if (b.bad) b.last = true;
  b.state = Block::State::kParsed;
  --p.busy;
  ++run.data_gen;
}

}  // namespace pipeline
}  // namespace tweenoid
