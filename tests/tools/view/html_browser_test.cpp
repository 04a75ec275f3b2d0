// The page of tweenoid-view --html in a real browser: Debian's chromium,
// headless, drawing WebGL in software (SwiftShader), on the page of the
// example morph (the cube of examples/ into the sphere in 24 steps) and on
// one of 100,000 triangles. The
// page keeps its state on <body> (see tools/view/page/viewer.js), which
// --dump-dom shows; --virtual-time-budget lets it settle first.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/mesh_io.h"
#include "support/match_shapes.h"
#include "support/mesh_fixtures.h"
#include "support/program_path.h"
#include "view/view_options.h"
#include "view_test_support.h"

namespace tweenoid {
namespace {

namespace fs = std::filesystem;

// The browser starts slowly on a loaded machine; only a hang waits it out.
constexpr Millis kBrowserTimeout{120000};
constexpr int kWidth = 800;
constexpr int kHeight = 600;
// Virtual time for the page to load, parse the morph and draw.
constexpr int kSettleMillis = 5000;
// The page's background, #20242c.
constexpr Rgb kPageBackground = {0x20, 0x24, 0x2c};
constexpr int kFrames = 24;
constexpr int kOpenAttempts = 3;
// The object's light grey, lit, is far brighter than this in green; a
// black object or an unlit silhouette is not.
constexpr double kLitGreen = 100;
// An edge darkens the surface under it by more than this in green.
constexpr int kEdgeContrast = 24;

struct PageLook {
  std::string dom;        // the page as --dump-dom shows it
  std::string log;        // the browser's standard error
  std::string shot_path;  // the screenshot's file
  RgbImage screenshot;
};

// Opens `url` in a fresh headless browser and returns the settled page
// and a screenshot of it.
PageLook open_page(const std::string& browser, const TempDir& dir, const std::string& url) {
  static int run = 0;
  const std::string profile = dir.file("profile" + std::to_string(run++));
  const std::string shot = profile + ".png";
  std::vector<std::string> args = {
      "--headless",
      "--use-gl=swiftshader",
      "--enable-unsafe-swiftshader",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
      "--disable-quic",
      "--user-data-dir=" + profile,
      "--enable-logging=stderr",
      "--v=0",
      "--window-size=" + std::to_string(kWidth) + "," + std::to_string(kHeight),
      "--virtual-time-budget=" + std::to_string(kSettleMillis),
      "--screenshot=" + shot,
      "--dump-dom",
      url,
  };
  // Its sandbox refuses to run as root; as anyone else it stays on.
  if (::geteuid() == 0) args.insert(args.begin(), "--no-sandbox");
  const ProgramRun r = run_program(browser, args, "", kBrowserTimeout);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return {r.out, r.err, shot, read_png(shot)};
}

// The value of data-NAME on <body>, or "".
std::string body_data(const std::string& dom, const std::string& name) {
  const std::regex body("<body[^>]*\\sdata-" + name + "=\"([^\"]*)\"");
  std::smatch m;
  return std::regex_search(dom, m, body) ? m[1].str() : "";
}

// The console lines of the page; the GL driver's performance notes that
// software rendering brings are the browser's, not the page's.
std::vector<std::string> console_lines(const std::string& log) {
  std::vector<std::string> lines;
  std::stringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find(":CONSOLE") != std::string::npos &&
        line.find("GL Driver Message (OpenGL, Performance") == std::string::npos) {
      lines.push_back(line);
    }
  }
  return lines;
}

// "MIN MAX" of the distances of a triangle file's vertices from the origin.
std::pair<double, double> radius_range(const std::string& path) {
  double lo = INFINITY, hi = 0;
  for (const Triangle& t : read_back(path)) {
    for (int v = 0; v < 9; v += 3) {
      const double r = std::hypot(double{t.c[v]}, double{t.c[v + 1]}, double{t.c[v + 2]});
      lo = std::min(lo, r);
      hi = std::max(hi, r);
    }
  }
  return {lo, hi};
}

// The distinct points of a triangle file, as "x y z" of the floats the
// reader makes, sorted.
std::vector<std::string> points_of(const std::vector<float>& xyz) {
  std::set<std::string> points;
  for (size_t i = 0; i + 2 < xyz.size(); i += 3) {
    char text[96];
    std::snprintf(text, sizeof text, "%.9g %.9g %.9g", xyz[i] + 0.0f, xyz[i + 1] + 0.0f,
                  xyz[i + 2] + 0.0f);
    points.insert(text);
  }
  return {points.begin(), points.end()};
}

std::vector<std::string> file_points(const std::string& path) {
  std::vector<float> xyz;
  for (const Triangle& t : read_back(path)) xyz.insert(xyz.end(), t.c, t.c + 9);
  return points_of(xyz);
}

// The points the page shows (its data-coordinates, doubles that are
// floats).
std::vector<std::string> page_points(const std::string& dom) {
  std::vector<float> xyz;
  std::istringstream in(body_data(dom, "coordinates"));
  for (double v; in >> v;) {
    EXPECT_EQ(static_cast<double>(static_cast<float>(v)), v);
    xyz.push_back(static_cast<float>(v));
  }
  return points_of(xyz);
}

// How much of the middle third of a screenshot is object, and how bright
// the object is there (the mean of its green, 0 to 255).
struct MiddleLook {
  double object = 0;
  double brightness = 0;
};

MiddleLook middle_of(const RgbImage& shot) {
  MiddleLook look;
  size_t drawn = 0, all = 0;
  double green = 0;
  for (int y = shot.height / 3; y < 2 * shot.height / 3; ++y) {
    for (int x = shot.width / 3; x < 2 * shot.width / 3; ++x) {
      ++all;
      if (same(shot.at(x, y), kPageBackground)) continue;
      ++drawn;
      green += shot.at(x, y).g;
    }
  }
  look.object = all ? static_cast<double>(drawn) / all : 0;
  look.brightness = drawn ? green / drawn : 0;
  return look;
}

class HtmlBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!has_html_page())
      GTEST_SKIP() << "this tweenoid-view was built without --html (npm was missing)";
    browser_ = program_on_path({"chromium", "chromium-browser"});
    if (browser_.empty())
      GTEST_SKIP() << "chromium is not on PATH (make test installs Debian's chromium)";
    // The example morph, made by tweenoid where its frames belong.
    {
      InDirectory here(dir_.path());
      const std::string answers = std::string(TWEENOID_EXAMPLES) + "/cube.raw " +
                                  TWEENOID_EXAMPLES + "/sphere.raw morph " +
                                  std::to_string(kFrames) + "\n";
      ASSERT_EQ(run_program(TWEENOID_PROGRAM, {}, answers).exit_code, 0);
    }
    for (int k = 0; k <= kFrames; ++k) {
      char name[16];
      std::snprintf(name, sizeof name, "morph%03d.raw", k);
      frames_.push_back(dir_.file(name));
    }
    for (const bool wire : {false, true}) {
      std::vector<std::string> args = {"--html", dir_.file(wire ? "wire.html" : "morph.html")};
      if (wire) args.push_back("--wire");
      args.insert(args.end(), frames_.begin(), frames_.end());
      const ProgramRun r = run_view(args);
      ASSERT_EQ(r.exit_code, 0) << r.err;
    }
  }

  std::string url(const std::string& page, int frame) const {
    return "file://" + dir_.file(page) + "#frame=" + std::to_string(frame) + "&coordinates";
  }

  // The page at `address`, opened again if a first start of the browser
  // on a loaded machine (its font cache, its libraries from disk) took
  // longer than the virtual time it is given.
  PageLook settled(const std::string& address) {
    PageLook look = open_page(browser_, dir_, address);
    for (int again = 0; again < kOpenAttempts && body_data(look.dom, "ready") != "1"; ++again) {
      look = open_page(browser_, dir_, address);
    }
    return look;
  }

  TempDir dir_;
  std::string browser_;
  std::vector<std::string> frames_;
};

// At the first frame, the middle one and the last, the page loads without
// a word on the console, draws the object across the middle of the
// picture, lit, and shows the frame asked for, its points exactly those of
// the frame file.
TEST_F(HtmlBrowserTest, TheSliderShowsEveryFrameAsItsFileGivesIt) {
  for (const int frame : {0, kFrames / 2, kFrames}) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    const PageLook look = settled(url("morph.html", frame));
    EXPECT_EQ(console_lines(look.log), std::vector<std::string>{});
    EXPECT_EQ(body_data(look.dom, "error"), "");
    EXPECT_EQ(body_data(look.dom, "ready"), "1") << look.dom.substr(0, 400);
    EXPECT_EQ(body_data(look.dom, "frames"), std::to_string(kFrames + 1));
    EXPECT_EQ(body_data(look.dom, "frame"), std::to_string(frame));
    // 98 points, the cube's edges and corners split by their creases.
    EXPECT_EQ(body_data(look.dom, "points"), "98");
    EXPECT_EQ(body_data(look.dom, "vertices"), "150");
    EXPECT_EQ(body_data(look.dom, "edges"), "0");
    EXPECT_EQ(page_points(look.dom), file_points(frames_[static_cast<size_t>(frame)]));

    double lo = 0, hi = 0;
    std::istringstream(body_data(look.dom, "radius")) >> lo >> hi;
    const auto [want_lo, want_hi] = radius_range(frames_[static_cast<size_t>(frame)]);
    EXPECT_NEAR(lo, want_lo, 1e-6);
    EXPECT_NEAR(hi, want_hi, 1e-6);

    ASSERT_EQ(look.screenshot.width, kWidth);
    ASSERT_EQ(look.screenshot.height, kHeight);
    const MiddleLook middle = middle_of(look.screenshot);
    EXPECT_GT(middle.object, 0.75);
    EXPECT_GT(middle.brightness, kLitGreen);
    // A copy for the README, from the last frame.
    if (frame == kFrames) {
      std::error_code ignored;
      fs::create_directories(TWEENOID_TEST_OUTPUT, ignored);
      fs::copy_file(look.shot_path, std::string(TWEENOID_TEST_OUTPUT) + "/page.png",
                    fs::copy_options::overwrite_existing, ignored);
    }
  }
}

// --wire: the object lit as without it, its edges drawn over it, from the
// first frame drawn.
TEST_F(HtmlBrowserTest, WireDrawsTheLitObjectWithItsEdges) {
  const PageLook plain = settled(url("morph.html", 0));
  const PageLook wire = settled(url("wire.html", 0));
  EXPECT_EQ(body_data(wire.dom, "error"), "");
  EXPECT_EQ(body_data(wire.dom, "ready"), "1");
  EXPECT_EQ(body_data(wire.dom, "edges"), "288");  // 192 triangles, closed: 3 / 2 each
  const MiddleLook with_edges = middle_of(wire.screenshot), without = middle_of(plain.screenshot);
  EXPECT_GT(with_edges.object, 0.75);
  EXPECT_GT(with_edges.brightness, kLitGreen);
  EXPECT_GT(with_edges.brightness, 0.8 * without.brightness);
  ASSERT_EQ(wire.screenshot.pixels.size(), plain.screenshot.pixels.size());
  size_t darker = 0;
  for (size_t i = 0; i < wire.screenshot.pixels.size(); ++i)
    darker += wire.screenshot.pixels[i].g + kEdgeContrast < plain.screenshot.pixels[i].g;
  EXPECT_GT(darker, wire.screenshot.pixels.size() / 100);  // the edges
}

// A page of 100,000 triangles in 25 frames (a cube of grids into a
// sphere), which held its frames as triangles of their own in 121 MB, is
// at least 8 times smaller and opens and draws.
TEST_F(HtmlBrowserTest, AHundredThousandTrianglesInTwentyFiveFrames) {
  constexpr int kGrid = 91;  // 12 x 91^2 = 99,372 triangles
  constexpr int kBigFrames = 25;
  constexpr uintmax_t kPageBefore = 121000000;
  const double origin[3] = {0, 0, 0};
  const std::vector<Triangle> cube = shapes::grid_cube(kGrid);
  const std::vector<Triangle> sphere = shapes::grid_sphere(kGrid, 1, origin);
  std::vector<std::string> args = {"--html", dir_.file("big.html")};
  std::vector<Triangle> frame = cube;
  for (int k = 0; k < kBigFrames; ++k) {
    for (size_t t = 0; t < cube.size(); ++t) {
      for (int i = 0; i < 9; ++i)
        frame[t].c[i] = cube[t].c[i] + (sphere[t].c[i] - cube[t].c[i]) * k / (kBigFrames - 1);
    }
    char name[16];
    std::snprintf(name, sizeof name, "big%03d.raw", k);
    args.push_back(write_triangle_file(dir_, name, frame));
  }
  const ProgramRun made = run_view(args);
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const uintmax_t size = fs::file_size(dir_.file("big.html"));
  EXPECT_LE(size * 8, kPageBefore) << size;

  const PageLook look = settled("file://" + dir_.file("big.html") + "#frame=12");
  EXPECT_EQ(body_data(look.dom, "error"), "");
  EXPECT_EQ(body_data(look.dom, "ready"), "1");
  EXPECT_EQ(body_data(look.dom, "frames"), std::to_string(kBigFrames));
  EXPECT_EQ(body_data(look.dom, "frame"), "12");
  double lo = 0, hi = 0;
  std::istringstream(body_data(look.dom, "radius")) >> lo >> hi;
  const auto [want_lo, want_hi] = radius_range(args[2 + 12]);
  EXPECT_NEAR(lo, want_lo, 1e-6);
  EXPECT_NEAR(hi, want_hi, 1e-6);
  const MiddleLook middle = middle_of(look.screenshot);
  EXPECT_GT(middle.object, 0.75);
  EXPECT_GT(middle.brightness, kLitGreen);
}

}  // namespace
}  // namespace tweenoid
