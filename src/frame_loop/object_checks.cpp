/*
 * Records the status of both input objects and compares later lookups with it: find_objects()
 * fills the reference pair, which frames_spare_objects() and object_changed() then need. The first
 * two stop at their first trouble and leave its text in *message; the last only answers yes or no.
 */
#include "frame_loop/object_checks.h"

#include <memory>

#include "messages.h"
#include "platform/text_stream.h"
#include "text/frame_names.h"

namespace tweenoid {

bool find_objects(const std::string names[2], FileStatus reference[2], std::string* message) {
  for (int k = 0; k < 2; ++k) {
    const int object = k + 1;
    int error = 0;
    std::unique_ptr<TextReader> in = TextReader::open(names[k].c_str(), &error);
    if (in == nullptr) {
      *message = cannot_message("open", object);
      return false;
    }
    if (in->failure() != TextReader::Failure::kNone) {
      *message = cannot_message("read", object);
      return false;
    }
    const FileKind kind = in->status().kind;
    if (kind == FileKind::kFifo || kind == FileKind::kSocket) {
      *message = not_again_message(object, names[k], kind == FileKind::kFifo);
      return false;
    }
    reference[k] = in->status();
  }
  return true;
}

bool frames_spare_objects(const char* output, int last, const std::string names[2],
                          const FileStatus reference[2], std::string* message) {
  char name[kFrameNameMax + 1];
  for (int frame = 0; frame <= last; ++frame) {
    build_frame_name(output, frame, name);
    FileStatus st;
    int error = 0;
    switch (stat_file(name, &st, &error)) {
      case Lookup::kMissing:
        // This moves on to the next frame, not just out of the switch: only a name that exists
        // reaches the comparison below.
        continue;
      case Lookup::kError:
        *message = cannot_tell_message(name, error);
        return false;
      case Lookup::kFound:
        break;
    }
    for (int k = 0; k < 2; ++k) {
      // File identity is compared, not the name, so a hard link to an object is caught too.
      if (st.same_file(reference[k])) {
        *message = overwrite_message(name, k + 1, names[k]);
        return false;
      }
    }
  }
  return true;
}

bool object_changed(const FileStatus& reference, const FileStatus& now) {
  // A device's times can move while it is merely used, so they don't count as a change.
  return reference.kind == FileKind::kRegular ? !now.same_content(reference)
                                              : !now.same_file(reference);
}

}  // namespace tweenoid
