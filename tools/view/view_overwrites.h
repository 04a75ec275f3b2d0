// What tweenoid-view refuses to write before it writes anything: an
// output that is one of its inputs (however its path is spelt: "./a.raw",
// "d/../a.raw", a link), two pictures of one name, and an output name that
// holds a file of another kind already (a forgotten output name makes
// `--gif morph*.raw` name morph000.raw as the GIF: that file is an object,
// not a GIF, and stays as it is).
#ifndef TWEENOID_VIEW_VIEW_OVERWRITES_H_
#define TWEENOID_VIEW_VIEW_OVERWRITES_H_

#include "text/status.h"
#include "view/view_options.h"

namespace tweenoid {

// Fails with what would be overwritten (a usage error, without the program
// name) when the run of `options` would write over an input or over a file
// that is not of the kind it writes there (a PNG, a GIF, a page). An
// output that can't be looked at is left for the run to fail on.
Status check_view_overwrites(const ViewOptions& options);

}  // namespace tweenoid

#endif  // TWEENOID_VIEW_VIEW_OVERWRITES_H_
