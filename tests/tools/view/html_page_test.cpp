// The page of tweenoid-view --html, read as text: what it holds and what
// it must not. The browser tests (html_browser_test.cpp) look at it drawn.
#include "view/html_page.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "view/page_data.h"
#include "view/view_options.h"
#include "view_test_support.h"

namespace tweenoid {
namespace {

// The bytes of Base64 text (no white space inside); empty on a bad digit.
std::string decode_base64(const std::string& text) {
  // A digit's position in this string is its 6-bit value, so the order of the characters matters.
  static const std::string kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t bits = 0;
  int have = 0;
  for (const char c : text) {
    if (c == '=') break;
    const size_t v = kDigits.find(c);
    if (v == std::string::npos) return "";
    // Old bits simply fall off the top of the unsigned accumulator; at most 12 are still waiting
    // at any time. "TW" gives 19 and 22, so bits is 1238 with 12 waiting; 1238 >> 4 is 77, the
    // byte 'M', and 4 bits stay for the next round.
    bits = bits << 6 | static_cast<uint32_t>(v);
    have += 6;
    if (have >= 8) {
      have -= 8;
      out.push_back(static_cast<char>(bits >> have & 0xFF));
    }
  }
  return out;
}

// The frames the page embeds, as page_data_bytes() made them.
std::string embedded_data(const std::string& page) {
  const std::string open = "<script id=\"tweenoid-morph\"";
  const size_t at = page.find(open);
  if (at == std::string::npos) return "";
  const size_t begin = page.find(">\n", at);
  // When the tag has no end, begin is npos and this search finds nothing either, so the one check
  // below covers both failures.
  const size_t end = page.find("\n</script>", begin);
  if (begin == std::string::npos || end == std::string::npos) return "";
  return decode_base64(page.substr(begin + 2, end - begin - 2));
}

// The embedded frames read back as the page's script reads them (see
// page_data.h): every frame's triangles, corner by corner.
std::vector<std::vector<float>> page_frames(const std::string& deflated, size_t* vertices) {
  std::string bytes;
  z_stream z{};
  inflateInit(&z);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
  z.avail_in = static_cast<uInt>(deflated.size());
  char buf[4096];
  int result;
  // The output comes in pieces of up to 4096 bytes. Cut-off input ends the loop too: inflate
  // returns something other than Z_OK once it can make no progress, and the check for Z_STREAM_END
  // then fails.
  do {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    result = inflate(&z, Z_NO_FLUSH);
    bytes.append(buf, sizeof buf - z.avail_out);
  } while (result == Z_OK);
  inflateEnd(&z);
  EXPECT_EQ(result, Z_STREAM_END);
  EXPECT_EQ(bytes.substr(0, 4), "TWNP");
  if (bytes.size() < 32) return {};
  // Word i of the header, counted after the four letters of the mark. The copy avoids reading a
  // number through a pointer that may not be aligned.
  auto u32 = [&](size_t i) {
    uint32_t v;
    std::memcpy(&v, bytes.data() + 4 + 4 * i, 4);
    return v;
  };
  EXPECT_EQ(u32(0), 1u);
  const size_t t = u32(1), p = u32(2), v = u32(3), f = u32(4);
  const bool decimal = u32(5) == 0;
  *vertices = v;
  size_t at = 32;
  // Reads the next signed difference: seven bits a byte, lowest first, with the high bit set while
  // more follow, and the sign in the lowest bit of the result. Bytes AC 02 give 44 + 256 = 300,
  // which is +150; a single 03 gives -2. Negative values come back as wrapped unsigned numbers, so
  // adding them subtracts.
  auto next = [&]() {
    uint32_t z = 0;
    for (int shift = 0; at < bytes.size(); shift += 7) {
      const uint8_t b = static_cast<uint8_t>(bytes[at++]);
      z |= uint32_t{b & 0x7Fu} << shift;
      if (!(b & 0x80)) break;
    }
    return (z >> 1) ^ (0u - (z & 1));
  };
  std::vector<uint32_t> corners(3 * t), point_of(v);
  // Both tables hold differences from the entry before, starting from 0, so they must be decoded
  // front to back: differences 0, 1, 1 give 0, 1, 2. The order of the reads is the order in the
  // data, first the vertex of each corner, then the point of each vertex.
  for (uint32_t& c : corners) c = (&c == corners.data() ? 0 : (&c)[-1]) + next();
  for (uint32_t& q : point_of) q = (&q == point_of.data() ? 0 : (&q)[-1]) + next();
  std::vector<std::vector<uint32_t>> numbers;
  for (size_t k = 0; k < f; ++k) {
    std::vector<uint32_t> now(3 * p);
    for (size_t i = 0; i < now.size(); ++i) {
      // The data holds only the miss from this guess. The first frame guesses the same axis of the
      // point before, the second the value one frame ago, and later ones go on in a straight line:
      // after 0 and 5000 the guess is 10000, so a true 0 is stored as -10000. Unsigned wrap-around
      // keeps this exact for float bit patterns too.
      const uint32_t guess = k == 0   ? (i >= 3 ? now[i - 3] : 0)
                             : k == 1 ? numbers[0][i]
                                      : 2 * numbers[k - 1][i] - numbers[k - 2][i];
      now[i] = guess + next();
    }
    numbers.push_back(now);
  }
  std::vector<std::vector<float>> frames;
  for (const std::vector<uint32_t>& n : numbers) {
    std::vector<float> out;
    for (const uint32_t c : corners) {
      for (int a = 0; a < 3; ++a) {
        // Corner to vertex, vertex to point, point to its three numbers: several vertices may
        // share one point.
        const uint32_t q = n[3 * size_t{point_of[c]} + a];
        float value;
        if (decimal) {
          // The signed cast brings negative coordinates back: a wrapped -30000 becomes -3. The
          // largest value tested in this form, 1e5, is stored as 1000000000 and still fits in 32
          // signed bits.
          value = static_cast<float>(static_cast<int32_t>(q) / 10000.0);
        } else {
          // Here the number is the float's own bit pattern, so it is copied and not converted.
          std::memcpy(&value, &q, 4);
        }
        out.push_back(value);
      }
    }
    frames.push_back(out);
  }
  return frames;
}

TEST(HtmlPageTest, NamesShowAsTextAndTheScriptAsItIs) {
  HtmlPage page;
  page.names = {"a<b>&\"c'.raw", std::string("bad\xFF\x01name.raw")};
  page.triangles = 1;
  page.frames = "frames";
  const std::string text = html_page_text(page, "let x = 1 < 2;");
  // Markup characters become entities, the byte FF, which is not valid UTF-8, becomes the
  // replacement character, and the control byte 01 is spelled out as a backslash, x and two
  // digits.
  const std::string title = "a&lt;b&gt;&amp;&quot;c&#39;.raw to bad\xEF\xBF\xBD\\x01name.raw";
  EXPECT_NE(text.find("<title>" + title + " (2 frames, 1 triangle)</title>"), std::string::npos)
      << text;
  EXPECT_NE(
      text.find("<p id=\"tweenoid-caption\">" + title + " &middot; 2 frames &middot; 1 triangle "),
      std::string::npos);
  // Entities are not decoded inside a script element, so an escaped "<" would break the script.
  EXPECT_NE(text.find("<script>\nlet x = 1 < 2;\n</script>"), std::string::npos);
  EXPECT_EQ(embedded_data(text), "frames");
  EXPECT_EQ(html_page_title({"one.raw"}), "one.raw");
}

class HtmlProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!has_html_page())
      GTEST_SKIP() << "this tweenoid-view was built without --html (npm was missing)";
  }
  TempDir dir;
};

// Takes at most nine numbers, the size of t.c; coordinates left out stay zero.
Triangle tri(std::initializer_list<float> c) {
  Triangle t{};
  std::copy(c.begin(), c.end(), t.c);
  return t;
}

std::vector<float> coordinates(const std::vector<Triangle>& tris) {  // corner by corner
  std::vector<float> out;
  for (const Triangle& t : tris) out.insert(out.end(), t.c, t.c + 9);
  return out;
}

TEST_F(HtmlProgramTest, ThePageHoldsTheFramesTheTitleAndNothingFromOutside) {
  // Frames of four decimals, as tweenoid writes them, and of floats with
  // more (as mesh files hold): both come back from the page to the bit.
  const struct {
    const char* name;
    std::vector<std::vector<Triangle>> frames;
  } cases[] = {
      {"four decimals",
       {{tri({0, 0, 0, 1, 0, 0, 0, 1, 0}), tri({1, 0, 0, 1, 1, 0, 0, 1, 0})},
        {tri({0, 0, 0.5f, 1, 0, 0.5f, 0, 1, 0.5f}), tri({1, 0, 0.5f, 1, 1, 1.5f, 0, 1, 0.5f})},
        {tri({-3, 0, 0, 1.25f, 0, 0, 0, 1e5f, 0}), tri({1.25f, 0, 0, 1, 2, -1, 0, 1e5f, 0})}}},
      {"more decimals",
       {{tri({0, 0, 0, 1, 0, 0, 0, 1, 0}), tri({1, 0, 0, 1, 1, 0, 0, 1, 0})},
        {tri({0.1f, 1e-7f, 0, 1, 0, 0, 0, 1e30f, 0}), tri({1, 0, 0, 1, 1, 3, 0, 1e30f, 0})}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--html", dir.file("m.html"), "--fps", "12", "--bounce"};
    std::vector<std::vector<float>> want;
    for (size_t k = 0; k < c.frames.size(); ++k) {
      // Written as floats with nine digits where four would not keep them.
      std::string text;
      for (const Triangle& t : c.frames[k]) {
        for (int i = 0; i < 9; ++i) {
          char number[32];
          // Nine significant digits are enough to bring any float back exactly, which the
          // comparison for equality below relies on. Each vertex gets a line of its own.
          std::snprintf(number, sizeof number, "%.9g%s", t.c[i], i % 3 == 2 ? "\n" : " ");
          text += number;
        }
      }
      args.push_back(dir.write("m00" + std::to_string(k) + ".raw", text));
      want.push_back(coordinates(c.frames[k]));
    }
    const ProgramRun r = run_view(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string page = dir.read("m.html");

    const std::string last = "m00" + std::to_string(c.frames.size() - 1) + ".raw";
    EXPECT_NE(page.find("<title>m000.raw to " + last + " (" + std::to_string(c.frames.size()) +
                        " frames, 2 triangles)</title>"),
              std::string::npos);
    EXPECT_NE(page.find("data-fps=\"12\" data-bounce=\"true\""), std::string::npos);
    EXPECT_NE(page.find(std::string(page_script())), std::string::npos);  // the script, whole

    size_t vertices = 0;
    // Frames are compared corner by corner, so the test does not depend on how the page numbers
    // its points and vertices.
    EXPECT_EQ(page_frames(embedded_data(page), &vertices), want);
    EXPECT_LE(vertices, 6u);  // four points, shared

    // Nothing is loaded from anywhere: no element names a source, no import
    // or stylesheet fetches one.
    const std::regex outside(
        R"((\ssrc\s*=|\shref\s*=|<link|<iframe|import\s*\(?\s*["'](https?:|//)|url\(\s*["']?(https?:|//)))",
        std::regex::icase);
    std::smatch found;
    EXPECT_FALSE(std::regex_search(page, found, outside)) << found.str();
  }
}

// A page a browser could not hold is refused, saying the limit and what
// to do.
TEST(HtmlPageTest, APageTooLargeForABrowserIsRefused) {
  SharedMesh mesh;
  mesh.points = 1000;
  mesh.point_of.resize(1200);
  mesh.indices.resize(3 * 2000);
  mesh.positions.resize(50);
  EXPECT_TRUE(check_page_size(mesh, "m.html").ok());
  // Only the number of frames changes between the two calls, so it alone tips the mesh over the
  // limit.
  mesh.positions.resize(100000);
  const Status refused = check_page_size(mesh, "m.html");
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(
      refused.message(),
      "m.html: 100000 frames of 2000 triangles would take 1.68 GB, more than a browser can be "
      "asked to hold (1.07 GB): give fewer frames, or make the morph from a coarser source "
      "with tweenoid-match");
  // One byte over the limit is enough to be refused; both sizes round to 0.27 GB in the message.
  // The mesh only supplies the counts named there.
  EXPECT_EQ(check_page_text_size(kMaxPageTextBytes + 1, mesh, "m.html").message(),
            "m.html: 100000 frames of 2000 triangles would make a page of 0.27 GB, more than a "
            "browser can be asked to hold (0.27 GB): give fewer frames, or make the morph from a "
            "coarser source with tweenoid-match");
}

TEST_F(HtmlProgramTest, FramesOfDifferentSizesAreRefusedBeforeAnyPageIsWritten) {
  const std::string a = write_triangle_file(dir, "a.raw", {tri({0, 0, 0, 1, 0, 0, 0, 1, 0})});
  const std::string b = write_triangle_file(
      dir, "b.raw", {tri({0, 0, 0, 1, 0, 0, 0, 1, 0}), tri({1, 1, 1, 2, 1, 1, 1, 2, 1})});
  const ProgramRun r = run_view({"--html", dir.file("m.html"), a, b});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "tweenoid-view: " + b + " has 2 triangles, " + a +
                       " 1: the frames of a page must have as many\n");
  // Only the two inputs remain, so the refusal leaves no partial page behind.
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"a.raw", "b.raw"}));
}

}  // namespace
}  // namespace tweenoid
