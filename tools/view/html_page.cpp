/*
 * Builds the page by appending to one string: the head, the caption, a data element with the
 * settings as attributes and the frames as base64, then the viewer script. Names go through
 * html_text before they meet markup, while the script is copied as it is. The data element
 * precedes the script, so it is already parsed when the script runs.
 */
#include "view/html_page.h"

#include <cstdint>
#include <cstdio>

#include "mesh/base64.h"
#include "text/cp437.h"
#include "text/message_text.h"

namespace tweenoid {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// Outside text as HTML text: markup characters as entities, control bytes
// as \xNN (so that they show, as in the programs' messages).
std::string html_text(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    char32_t ignored;
    const size_t len = static_cast<size_t>(decode_utf8(s, i, &ignored));
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // Length 0 marks bytes that do not decode. Just one byte is replaced and skipped, so decoding
    // resumes at the next and valid text after it survives.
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
    } else if (is_control_byte(c)) {
      append_escaped_byte(c, &out);
    } else {
      out.append(s.substr(i, len));
    }
    i += len;
  }
  return out;
}

std::string number(double v) {
  char buf[32];
  // 17 significant digits bring a double back exactly when read; the longest result, such as
  // -1.7976931348623157e+308, has 24 characters and fits.
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

}  // namespace

std::string html_page_title(const std::vector<std::string>& names) {
  if (names.empty()) return "";
  return names.size() == 1 ? names[0] : names.front() + " to " + names.back();
}

std::string html_page_text(const HtmlPage& page, std::string_view script) {
  // Escaped once here for both uses below; escaping again would turn "&amp;" into "&amp;amp;".
  const std::string title = html_text(html_page_title(page.names));
  std::string out;
  // Base64 makes 4 characters of 3 bytes, and 4096 allows for the markup. This only saves
  // regrowth: longer names still fit.
  out.reserve(script.size() + page.frames.size() * 4 / 3 + 4096);
  out +=
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta name=\"generator\" content=\"tweenoid-view " TWEENOID_VERSION "\">\n<title>";
  out += title + " (" + counted(page.names.size(), "frame", "frames") + ", " +
         counted(page.triangles, "triangle", "triangles") + ")</title>\n</head>\n<body>\n";
  out += "<p id=\"tweenoid-caption\">" + title + " &middot; " +
         counted(page.names.size(), "frame", "frames") + " &middot; " +
         counted(page.triangles, "triangle", "triangles") +
         " <span id=\"tweenoid-note\"></span></p>\n";
  // Browsers do not run a script element of this type, and base64 has no '<' that could end it
  // early.
  out += "<script id=\"tweenoid-morph\" type=\"application/octet-stream\" data-fps=\"" +
         number(page.fps) + "\" data-bounce=\"" + (page.bounce ? "true" : "false") +
         "\" data-azimuth=\"" + number(page.azimuth) + "\" data-elevation=\"" +
         number(page.elevation) + "\" data-wire=\"" + (page.wire ? "true" : "false") + "\">\n";
  append_base64(page.frames, &out);
  out += "\n</script>\n<script>\n";
  out.append(script);
  out += "\n</script>\n</body>\n</html>\n";
  return out;
}

}  // namespace tweenoid
