#include "view/html_page.h"

#include <cstdint>
#include <cstdio>

#include "convert/base64.h"

namespace tweenoid {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// The length of the valid UTF-8 sequence at `s[i]`, or 0.
size_t utf8_length(std::string_view s, size_t i) {
  const unsigned char b = static_cast<unsigned char>(s[i]);
  const size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > s.size()) return 0;
  uint32_t v = len == 1 ? b : b & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    const unsigned char c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    v = v << 6 | (c & 0x3F);
  }
  static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (v < kLeast[len] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  return len;
}

// Outside text as HTML text: markup characters as entities, control bytes
// as \xNN (so that they show, as in the programs' messages).
std::string html_text(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const size_t len = utf8_length(s, i);
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (len == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '"') {
      out += "&quot;";
    } else if (c == '\'') {
      out += "&#39;";
    } else if (c < 0x20 || c == 0x7F) {
      char esc[5];
      std::snprintf(esc, sizeof esc, "\\x%02X", c);
      out += esc;
    } else {
      out.append(s.substr(i, len));
    }
    i += len;
  }
  return out;
}

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

std::string counted(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string html_page_title(const std::vector<std::string>& names) {
  if (names.empty()) return "";
  return names.size() == 1 ? names[0] : names.front() + " to " + names.back();
}

std::string html_page_text(const HtmlPage& page, std::string_view script) {
  const std::string title = html_text(html_page_title(page.names));
  std::string out;
  out.reserve(script.size() + page.glb.size() * 4 / 3 + 4096);
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<meta name=\"generator\" content=\"tweenoid-view " TWEENOID_VERSION "\">\n<title>";
  out += title + " (" + counted(page.names.size(), "frame", "frames") + ", " +
         counted(page.triangles, "triangle", "triangles") + ")</title>\n</head>\n<body>\n";
  out += "<p id=\"tweenoid-caption\">" + title + " &middot; " + counted(page.names.size(), "frame", "frames") +
         " &middot; " + counted(page.triangles, "triangle", "triangles") + " <span id=\"tweenoid-note\"></span></p>\n";
  out += "<script id=\"tweenoid-morph\" type=\"application/octet-stream\" data-fps=\"" + number(page.fps) +
         "\" data-bounce=\"" + (page.bounce ? "true" : "false") + "\" data-azimuth=\"" + number(page.azimuth) +
         "\" data-elevation=\"" + number(page.elevation) + "\" data-wire=\"" + (page.wire ? "true" : "false") +
         "\">\n";
  append_base64(page.glb, &out);
  out += "\n</script>\n<script>\n";
  out.append(script);
  out += "\n</script>\n</body>\n</html>\n";
  return out;
}

}  // namespace tweenoid
