// The objects' identity over a run. The run finds the two objects once,
// before anything is written, and keeps what they are (their device,
// inode, size and times); every pass that opens them again, and the end of
// every object's data, compares with that, so that an object written
// during the run stops it rather than mixing two versions. Before the
// first frame, no frame file name may name an object file.
#ifndef TWEENOID_FRAME_LOOP_OBJECT_CHECKS_H_
#define TWEENOID_FRAME_LOOP_OBJECT_CHECKS_H_

#include <string>

#include "platform/file_status.h"

namespace tweenoid {

// Opens the objects named `names` (object 1's, then object 2's) as the run
// finds them and keeps their status in `reference`. Objects that can't be
// read again from their start for every frame (pipes, sockets) are
// refused. Returns false with the failure message in *message (the first
// object's failure before the second's).
bool find_objects(const std::string names[2], FileStatus reference[2], std::string* message);

// Whether no frame file name of frames 0 to `last` of output name `output`
// names one of the objects found as `reference`: the run would replace its
// own input. Returns false with the message in *message when one does, or
// when that can't be told for one.
bool frames_spare_objects(const char* output, int last, const std::string names[2],
                          const FileStatus reference[2], std::string* message);

// Whether an object found as `reference` has changed to `now`: a regular
// file by its content's marks (size, modification and change times), any
// other file by being another file.
bool object_changed(const FileStatus& reference, const FileStatus& now);

}  // namespace tweenoid

#endif  // TWEENOID_FRAME_LOOP_OBJECT_CHECKS_H_
