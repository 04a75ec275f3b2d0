#include "view/gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace tweenoid {
namespace {

constexpr int kColourResolution = 8;  // bits per primary in the palette
constexpr char kLoopApplication[] = "NETSCAPE2.0";
// Sub-block 1 of the loop extension, then the loop count 0: forever.
constexpr GifByteType kLoopForever[3] = {1, 0, 0};

int append_output(GifFileType* gif, const GifByteType* bytes, int n) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), n);
  return n;
}

struct Rect {
  int left, top, width, height;
};

// The smallest rectangle around the pixels in which `a` and `b` differ;
// one pixel when none do (a GIF frame cannot be empty).
Rect changed(const PaletteImage& a, const PaletteImage& b) {
  int x0 = a.width, x1 = -1, y0 = a.height, y1 = -1;
  for (int y = 0; y < a.height; ++y) {
    const uint8_t* ra = a.row(y);
    const uint8_t* rb = b.row(y);
    if (std::memcmp(ra, rb, static_cast<size_t>(a.width)) == 0) continue;
    int l = 0, r = a.width - 1;
    while (ra[l] == rb[l]) ++l;
    while (ra[r] == rb[r]) --r;
    x0 = std::min(x0, l);
    x1 = std::max(x1, r);
    y0 = std::min(y0, y);
    y1 = y;
  }
  if (x1 < 0) return Rect{0, 0, 1, 1};
  return Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

bool put_frame(GifFileType* gif, const PaletteImage& image, const Rect& r, int delay_cs) {
  GraphicsControlBlock gcb{};
  gcb.DisposalMode = DISPOSE_DO_NOT;
  gcb.UserInputFlag = false;
  gcb.DelayTime = delay_cs;
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType ext[4];
  const size_t n = EGifGCBToExtension(&gcb, ext);
  if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext) != GIF_OK)
    return false;
  if (EGifPutImageDesc(gif, r.left, r.top, r.width, r.height, false, nullptr) != GIF_OK)
    return false;
  for (int y = r.top; y < r.top + r.height; ++y) {
    // giflib takes the line as writable but does not change it.
    GifPixelType* line = const_cast<GifPixelType*>(image.row(y)) + r.left;
    if (EGifPutLine(gif, line, r.width) != GIF_OK) return false;
  }
  return true;
}

bool put_animation(GifFileType* gif, const std::vector<const PaletteImage*>& frames, int delay_cs) {
  const PaletteImage& first = *frames.front();
  GifColorType colours[kPaletteSize];
  for (int i = 0; i < kPaletteSize; ++i)
    colours[i] = GifColorType{palette()[i].r, palette()[i].g, palette()[i].b};
  ColorMapObject* map = GifMakeMapObject(kPaletteSize, colours);
  if (map == nullptr) return false;
  EGifSetGifVersion(gif, true);
  const bool screen = EGifPutScreenDesc(gif, first.width, first.height, kColourResolution,
                                        kBackgroundIndex, map) == GIF_OK;
  GifFreeMapObject(map);  // the screen description keeps a copy
  if (!screen) return false;
  if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
      EGifPutExtensionBlock(gif, sizeof kLoopApplication - 1, kLoopApplication) != GIF_OK ||
      EGifPutExtensionBlock(gif, sizeof kLoopForever, kLoopForever) != GIF_OK ||
      EGifPutExtensionTrailer(gif) != GIF_OK)
    return false;
  // The first frame is whole, so every loop starts from a clean picture.
  if (!put_frame(gif, first, Rect{0, 0, first.width, first.height}, delay_cs)) return false;
  for (size_t i = 1; i < frames.size(); ++i)
    if (!put_frame(gif, *frames[i], changed(*frames[i - 1], *frames[i]), delay_cs)) return false;
  return true;
}

// giflib's words for its error `code`.
Status gif_failure(const std::string& name, int code) {
  const char* text = GifErrorString(code);
  return Status::error(name + ": " + (text != nullptr ? text : "GIF encoding failed"));
}

}  // namespace

Status encode_gif(const std::vector<const PaletteImage*>& frames, int delay_cs,
                  const std::string& name, std::string* out) {
  out->clear();
  int code = 0;
  GifFileType* gif = EGifOpen(out, append_output, &code);
  if (gif == nullptr) return gif_failure(name, code);
  bool ok = put_animation(gif, frames, delay_cs);
  if (!ok) code = gif->Error;
  int close_code = 0;
  if (EGifCloseFile(gif, &close_code) != GIF_OK && ok) {
    ok = false;
    code = close_code;
  }
  if (ok) return Status();
  out->clear();
  return gif_failure(name, code);
}

}  // namespace tweenoid
