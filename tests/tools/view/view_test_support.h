// Helpers shared by the tests of tweenoid-view: triangle files written into
// a test's temporary directory, running the built program, and decoding
// what it wrote (GIF through giflib; PNG in support/png_reading.h) so that
// tests look at pixels.
#ifndef TWEENOID_TESTS_TOOLS_VIEW_VIEW_TEST_SUPPORT_H_
#define TWEENOID_TESTS_TOOLS_VIEW_VIEW_TEST_SUPPORT_H_

#include <gif_lib.h>

#include <string>
#include <vector>

#include "geometry/triangle_list.h"
#include "support/png_reading.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "view/palette_image.h"

namespace tweenoid {

// Writes the triangles in the frame layout, as tweenoid does, as the file
// `name` in `dir`, and returns its path.
inline std::string write_triangle_file(const TempDir& dir, const std::string& name,
                                       const std::vector<Triangle>& tris) {
  std::string text;
  write_triangles(tris, &text);
  return dir.write(name, text);
}

// A cube of half side `h` around the origin, each face a grid of g × g
// squares of two triangles.
inline std::vector<Triangle> grid_cube(int g, float h) {
  static const int kFaces[6][3][3] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
  };
  std::vector<Triangle> out;
  for (const auto& f : kFaces) {
    auto corner = [&](int i, int j, float* c) {
      const float a = -1.0f + 2.0f * i / g, b = -1.0f + 2.0f * j / g;
      for (int k = 0; k < 3; ++k) c[k] = h * (f[0][k] + a * f[1][k] + b * f[2][k]);
    };
    for (int i = 0; i < g; ++i)
      for (int j = 0; j < g; ++j) {
        Triangle t1, t2;
        corner(i, j, t1.c);
        corner(i + 1, j, t1.c + 3);
        corner(i + 1, j + 1, t1.c + 6);
        corner(i, j, t2.c);
        corner(i + 1, j + 1, t2.c + 3);
        corner(i, j + 1, t2.c + 6);
        out.push_back(t1);
        out.push_back(t2);
      }
  }
  return out;
}

// Runs the built tweenoid-view with `args`.
inline ProgramRun run_view(const std::vector<std::string>& args) {
  return run_program(TWEENOID_VIEW_PROGRAM, args);
}

// A decoded animation: every frame composed over the ones before, as a
// viewer shows it, with each frame's delay and whether it loops.
struct GifAnimation {
  int width = 0, height = 0;
  std::vector<RgbImage> frames;
  std::vector<int> delays;
  bool loops = false;
};

inline GifAnimation read_gif(const std::string& path) {
  GifAnimation anim;
  int err = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &err);
  if (gif == nullptr) return anim;
  if (DGifSlurp(gif) == GIF_OK && gif->SColorMap != nullptr) {
    anim.width = gif->SWidth;
    anim.height = gif->SHeight;
    RgbImage canvas;
    canvas.width = gif->SWidth;
    canvas.height = gif->SHeight;
    canvas.pixels.assign(static_cast<size_t>(canvas.width) * canvas.height, Rgb{0, 0, 0});
    for (int i = 0; i < gif->ImageCount; ++i) {
      const SavedImage& im = gif->SavedImages[i];
      const GifImageDesc& d = im.ImageDesc;
      const ColorMapObject* map = d.ColorMap != nullptr ? d.ColorMap : gif->SColorMap;
      for (int y = 0; y < d.Height; ++y)
        for (int x = 0; x < d.Width; ++x) {
          const GifColorType c = map->Colors[im.RasterBits[y * d.Width + x]];
          canvas.pixels[static_cast<size_t>(d.Top + y) * canvas.width + d.Left + x] =
              Rgb{c.Red, c.Green, c.Blue};
        }
      anim.frames.push_back(canvas);
      GraphicsControlBlock gcb{};
      DGifSavedExtensionToGCB(gif, i, &gcb);
      anim.delays.push_back(gcb.DelayTime);
      for (int e = 0; e + 1 < im.ExtensionBlockCount; ++e) {
        const ExtensionBlock& b = im.ExtensionBlocks[e];
        if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
            std::string(reinterpret_cast<char*>(b.Bytes), 11) == "NETSCAPE2.0")
          anim.loops = true;
      }
    }
  }
  DGifCloseFile(gif, &err);
  return anim;
}

}  // namespace tweenoid

#endif  // TWEENOID_TESTS_TOOLS_VIEW_VIEW_TEST_SUPPORT_H_
