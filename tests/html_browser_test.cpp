// The page of tweenoid-view --html in a real browser: Debian's chromium,
// headless, drawing WebGL in software (SwiftShader), on the page of the
// example morph (the cube of examples/ into the sphere in 24 steps). The
// page keeps its state on <body> (see tools/view/page/viewer.js), which
// --dump-dom shows; --virtual-time-budget lets it settle first.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "convert/mesh_io.h"
#include "mesh_fixtures.h"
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

// The chromium on PATH, or "".
std::string find_chromium() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    for (const char* name : {"chromium", "chromium-browser"}) {
      const fs::path p = fs::path(dir) / name;
      if (!dir.empty() && ::access(p.c_str(), X_OK) == 0) return p.string();
    }
  }
  return "";
}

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

class HtmlBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!has_html_page())
      GTEST_SKIP() << "this tweenoid-view was built without --html (npm was missing)";
    browser_ = find_chromium();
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
    std::vector<std::string> args = {"--html", dir_.file("morph.html")};
    for (int k = 0; k <= kFrames; ++k) {
      char name[16];
      std::snprintf(name, sizeof name, "morph%03d.raw", k);
      frames_.push_back(dir_.file(name));
    }
    args.insert(args.end(), frames_.begin(), frames_.end());
    const ProgramRun r = run_view(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }

  std::string url(int frame) const {
    return "file://" + dir_.file("morph.html") + "#frame=" + std::to_string(frame);
  }

  TempDir dir_;
  std::string browser_;
  std::vector<std::string> frames_;
};

// At the first frame and the last the page loads without a word on the
// console, draws the object across the middle of the picture, and shows
// the frame asked for: the vertices lie as far from the origin as those of
// the cube, then of the sphere.
TEST_F(HtmlBrowserTest, TheSliderShowsTheCubeAndThenTheSphere) {
  for (const int frame : {0, kFrames}) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    // A browser's first start on a machine (its font cache, its libraries
    // from disk) can take longer than the virtual time the page is given:
    // a page not ready yet is opened again, a few times at most.
    PageLook look = open_page(browser_, dir_, url(frame));
    for (int again = 0; again < kOpenAttempts && body_data(look.dom, "ready") != "1"; ++again) {
      look = open_page(browser_, dir_, url(frame));
    }
    EXPECT_EQ(console_lines(look.log), std::vector<std::string>{});
    EXPECT_EQ(body_data(look.dom, "error"), "");
    EXPECT_EQ(body_data(look.dom, "ready"), "1") << look.dom.substr(0, 400);
    EXPECT_EQ(body_data(look.dom, "frames"), std::to_string(kFrames + 1));
    EXPECT_EQ(body_data(look.dom, "frame"), std::to_string(frame));
    EXPECT_EQ(body_data(look.dom, "vertices"), "576");  // 192 triangles

    double lo = 0, hi = 0;
    std::istringstream(body_data(look.dom, "radius")) >> lo >> hi;
    const auto [want_lo, want_hi] = radius_range(frames_[static_cast<size_t>(frame)]);
    // The frame files hold four decimals; the page holds them as floats.
    EXPECT_NEAR(lo, want_lo, 1e-6);
    EXPECT_NEAR(hi, want_hi, 1e-6);

    ASSERT_EQ(look.screenshot.width, kWidth);
    ASSERT_EQ(look.screenshot.height, kHeight);
    // The middle third of the picture is mostly object.
    size_t drawn = 0, all = 0;
    for (int y = kHeight / 3; y < 2 * kHeight / 3; ++y) {
      for (int x = kWidth / 3; x < 2 * kWidth / 3; ++x) {
        drawn += !same(look.screenshot.at(x, y), kPageBackground);
        ++all;
      }
    }
    EXPECT_GT(drawn, all * 3 / 4);
    // A copy for the README, from the last frame.
    if (frame == kFrames) {
      std::error_code ignored;
      fs::create_directories(TWEENOID_TEST_OUTPUT, ignored);
      fs::copy_file(look.shot_path, std::string(TWEENOID_TEST_OUTPUT) + "/page.png",
                    fs::copy_options::overwrite_existing, ignored);
    }
  }
}

}  // namespace
}  // namespace tweenoid
