// The frames as the --html page holds them: a shared mesh (see
// convert/shared_mesh.h) in a compact form of the page's own, exact for
// every coordinate, deflated, which the page's script inflates with the
// browser's DecompressionStream (see page/viewer.js, which reads it).
//
// The frames of tweenoid are whole multiples of 0.0001, so a coordinate
// is held as the whole number n of ten-thousandths, and the float the
// reader makes of it is the float nearest n / 10000 (which the browser
// gets in double precision and rounds to single; no double can lie close
// enough to a float's rounding boundary for that to round otherwise).
// Frames whose coordinates are not all such, such as mesh files'
// coordinates, are held as the floats' own 32 bits. Either way the page
// predicts each frame's value from the two frames before it (a linear
// morph moves every point by the same step each frame, to within the last
// decimal) and keeps what is left, mostly -1, 0 or 1, which deflates to
// little. Normals are held to 1 part in 1023 of the octahedron they are
// mapped onto (within 0.12 degrees, which no shading shows), predicted
// the same way.
//
// Inflated, the data are (numbers little-endian):
//   "TWNP", then 32-bit: version 1, triangles T, points P, vertices V,
//   frames F, the coordinate kind (0 ten-thousandths, 1 float bits), the
//   normal steps (1023)
//   then unsigned LEB128 numbers, each a zigzag-coded 32-bit difference
//   (0 -1 1 -2 ... as 0 1 2 3 ...), in wrapping 32-bit arithmetic:
//   - the 3T corners' vertices, each less the one before;
//   - the V vertices' points, each less the one before;
//   - for each frame, each point's x, y and z less the prediction: in
//     frame 0 the point before's (0 for the first), in frame 1 frame 0's,
//     later 2 a - b, a and b the values of the two frames before;
//   - for each frame, each vertex's two octahedral normal numbers less the
//     prediction of the same kind.
#ifndef TWEENOID_VIEW_PAGE_DATA_H_
#define TWEENOID_VIEW_PAGE_DATA_H_

#include <cstdint>
#include <string>

#include "mesh/shared_mesh.h"
#include "text/status.h"

namespace tweenoid {

constexpr int kPageDataVersion = 1;
constexpr int kPageNormalSteps = 1023;
// What a page may ask of a browser: the frames as it holds them, decoded
// (32-bit coordinates and two 16-bit normal numbers per vertex, every
// frame), and the page's text, which it holds as one string (the largest
// a browser's script can hold is about 512 MB) as well as the document.
constexpr uint64_t kMaxPageHeldBytes = uint64_t{1} << 30;
constexpr uint64_t kMaxPageTextBytes = uint64_t{256} << 20;

// The bytes the browser holds of `mesh`'s frames once it has read them.
uint64_t page_held_bytes(const SharedMesh& mesh);

// Fails, saying the limit and what to do, when a page of `mesh` would ask
// more of a browser than kMaxPageHeldBytes; `name` is the page's.
Status check_page_size(const SharedMesh& mesh, const std::string& name);

// The same when the page's text, `bytes` long, is more than
// kMaxPageTextBytes.
Status check_page_text_size(uint64_t bytes, const SharedMesh& mesh, const std::string& name);

// The frames of `mesh`, deflated with zlib's header (the browser's
// "deflate" format).
std::string page_data_bytes(const SharedMesh& mesh);

}  // namespace tweenoid

#endif  // TWEENOID_VIEW_PAGE_DATA_H_
