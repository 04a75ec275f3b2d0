// GIF encoding of a sequence: one GIF89a animation in the fixed palette,
// looping forever, through giflib, into memory.
//
// The palette is the file's global colour table and no frame has its own,
// so colours are the same in every frame. After the first frame only the
// smallest rectangle holding every pixel that changed is stored, and left
// in place for the next: the file stays small where a morph changes only
// the middle of the picture.
#ifndef TWEENOID_VIEW_GIF_WRITER_H_
#define TWEENOID_VIEW_GIF_WRITER_H_

#include <string>
#include <vector>

#include "text/status.h"
#include "view/palette_image.h"

namespace tweenoid {

// Largest frame time a GIF holds, in hundredths of a second.
constexpr int kGifDelayMax = 65535;

// Replaces `*out` with the animation of `frames` in order (at least one,
// all of one size, at most 65535 pixels a side), each shown `delay_cs`
// hundredths of a second. Fails with "NAME: giflib's message" (`name` is
// the animation's) when encoding fails.
Status encode_gif(const std::vector<const PaletteImage*>& frames, int delay_cs,
                  const std::string& name, std::string* out);

}  // namespace tweenoid

#endif  // TWEENOID_VIEW_GIF_WRITER_H_
