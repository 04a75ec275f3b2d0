// The page that tweenoid-view --html writes: one self-contained HTML file
// that shows a morph in any browser with WebGL, from disk, with no network
// and no server. It holds two things: the frames in the page's own compact
// and exact form (see page_data.h), as base64, and the script that shows
// them (three.js with its orbit controls, and the page's own controls,
// bundled and minified at build time; see page/viewer.js). Nothing else is
// fetched.
#ifndef TWEENOID_VIEW_HTML_PAGE_H_
#define TWEENOID_VIEW_HTML_PAGE_H_

#include <string>
#include <string_view>
#include <vector>

namespace tweenoid {

struct HtmlPage {
  std::vector<std::string> names;  // the frames' file names, for the title and caption
  size_t triangles = 0;            // in each frame
  std::string frames;              // the frames, as page_data_bytes() makes them
  double fps = 24;
  bool bounce = false;
  double azimuth = 35, elevation = 25;  // the first view, in degrees
  bool wire = false;                    // wireframe at first
};

// The page's text. The names are shown as text (markup and control bytes
// in them escaped, bytes that are not UTF-8 replaced); `script` is the
// bundled script, which must not hold "</script" or "<!--" (the build
// checks that it does not).
std::string html_page_text(const HtmlPage& page, std::string_view script);

// The page's title for these file names: the one name, or the first and
// the last ("morph000.raw to morph024.raw").
std::string html_page_title(const std::vector<std::string>& names);

// The bundled script compiled into the program. Empty when the program was
// built without it (npm was missing): then there is no --html.
std::string_view page_script();

}  // namespace tweenoid

#endif  // TWEENOID_VIEW_HTML_PAGE_H_
