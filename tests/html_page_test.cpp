// The page of tweenoid-view --html, read as text: what it holds and what
// it must not. The browser tests (html_browser_test.cpp) look at it drawn.
#include "view/html_page.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "gltf_reading.h"
#include "view/view_options.h"
#include "view_test_support.h"

namespace tweenoid {
namespace {

// The bytes of Base64 text (no white space inside); empty on a bad digit.
std::string decode_base64(const std::string& text) {
  static const std::string kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t bits = 0;
  int have = 0;
  for (const char c : text) {
    if (c == '=') break;
    const size_t v = kDigits.find(c);
    if (v == std::string::npos) return "";
    bits = bits << 6 | static_cast<uint32_t>(v);
    have += 6;
    if (have >= 8) {
      have -= 8;
      out.push_back(static_cast<char>(bits >> have & 0xFF));
    }
  }
  return out;
}

// The morph the page embeds, as the glTF binary it was.
std::string embedded_glb(const std::string& page) {
  const std::string open = "<script id=\"tweenoid-morph\"";
  const size_t at = page.find(open);
  if (at == std::string::npos) return "";
  const size_t begin = page.find(">\n", at);
  const size_t end = page.find("\n</script>", begin);
  if (begin == std::string::npos || end == std::string::npos) return "";
  return decode_base64(page.substr(begin + 2, end - begin - 2));
}

TEST(HtmlPageTest, NamesShowAsTextAndTheScriptAsItIs) {
  HtmlPage page;
  page.names = {"a<b>&\"c'.raw", std::string("bad\xFF\x01name.raw")};
  page.triangles = 1;
  page.glb = "glTF";
  const std::string text = html_page_text(page, "let x = 1 < 2;");
  const std::string title = "a&lt;b&gt;&amp;&quot;c&#39;.raw to bad\xEF\xBF\xBD\\x01name.raw";
  EXPECT_NE(text.find("<title>" + title + " (2 frames, 1 triangle)</title>"), std::string::npos)
      << text;
  EXPECT_NE(
      text.find("<p id=\"tweenoid-caption\">" + title + " &middot; 2 frames &middot; 1 triangle "),
      std::string::npos);
  EXPECT_NE(text.find("<script>\nlet x = 1 < 2;\n</script>"), std::string::npos);
  EXPECT_EQ(embedded_glb(text), "glTF");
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

Triangle tri(std::initializer_list<float> c) {
  Triangle t{};
  std::copy(c.begin(), c.end(), t.c);
  return t;
}

std::vector<float> coordinates(const std::vector<Triangle>& tris) {
  std::vector<float> out;
  for (const Triangle& t : tris) out.insert(out.end(), t.c, t.c + 9);
  return out;
}

TEST_F(HtmlProgramTest, ThePageHoldsTheFramesTheTitleAndNothingFromOutside) {
  // Three frames whose coordinates differ from frame 0's by exact floats,
  // so that they come back from the page to the last bit.
  const std::vector<std::vector<Triangle>> frames = {
      {tri({0, 0, 0, 1, 0, 0, 0, 1, 0}), tri({1, 1, 1, 2, 1, 1, 1, 2, 1})},
      {tri({0, 0, 0.5f, 1, 0, 0.5f, 0, 1, 0.5f}), tri({1, 1, 1.5f, 2, 1, 1.5f, 1, 2, 1.5f})},
      {tri({-3, 0, 0, 1.25f, 0, 0, 0, 1e6f, 0}), tri({1, 1, 1, 2, 1, 1, 1, 2, -1})},
  };
  std::vector<std::string> args = {"--html", dir.file("m.html"), "--fps", "12", "--bounce"};
  for (size_t k = 0; k < frames.size(); ++k) {
    args.push_back(write_triangle_file(dir, "m00" + std::to_string(k) + ".raw", frames[k]));
  }
  const ProgramRun r = run_view(args);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string page = dir.read("m.html");

  EXPECT_NE(page.find("<title>m000.raw to m002.raw (3 frames, 2 triangles)</title>"),
            std::string::npos);
  EXPECT_NE(page.find("data-fps=\"12\" data-bounce=\"true\""), std::string::npos);
  EXPECT_NE(page.find(std::string(page_script())), std::string::npos);  // the script, whole

  const tinygltf::Model m = read_gltf_model(embedded_glb(page), true);
  const std::vector<std::vector<float>> back = morph_frames(m);
  ASSERT_EQ(back.size(), frames.size());
  for (size_t k = 0; k < frames.size(); ++k)
    EXPECT_EQ(back[k], coordinates(frames[k])) << "frame " << k;

  // Nothing is loaded from anywhere: no element names a source, no import
  // or stylesheet fetches one.
  const std::regex outside(
      R"((\ssrc\s*=|\shref\s*=|<link|<iframe|import\s*\(?\s*["'](https?:|//)|url\(\s*["']?(https?:|//)))",
      std::regex::icase);
  std::smatch found;
  EXPECT_FALSE(std::regex_search(page, found, outside)) << found.str();
}

TEST_F(HtmlProgramTest, FramesOfDifferentSizesAreRefusedBeforeAnyPageIsWritten) {
  const std::string a = write_triangle_file(dir, "a.raw", {tri({0, 0, 0, 1, 0, 0, 0, 1, 0})});
  const std::string b = write_triangle_file(
      dir, "b.raw", {tri({0, 0, 0, 1, 0, 0, 0, 1, 0}), tri({1, 1, 1, 2, 1, 1, 1, 2, 1})});
  const ProgramRun r = run_view({"--html", dir.file("m.html"), a, b});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "tweenoid-view: " + b + " has 2 triangles, " + a +
                       " 1: the frames of a page must have as many\n");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"a.raw", "b.raw"}));
}

}  // namespace
}  // namespace tweenoid
