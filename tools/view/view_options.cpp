#include "view/view_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string_view>

#include "convert/gltf_writer.h"
#include "text/file_names.h"
#include "text/message_text.h"
#include "view/contact_sheet.h"
#include "view/gif_writer.h"
#include "view/html_page.h"

namespace tweenoid {

const char kViewVersionText[] = "tweenoid-view " TWEENOID_VERSION;

namespace {

constexpr double kMaxElevation = 90.0;
constexpr std::string_view kRawEnding = ".raw";
constexpr std::string_view kPngEnding = ".png";

std::string quoted(std::string_view text) { return "'" + shown_text(text) + "'"; }

// A whole decimal number in [lo, hi], digits only.
bool parse_int(std::string_view text, int lo, int hi, int* out) {
  if (text.empty() || text.size() > 9) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool parse_real(std::string_view text, double* out) {
  if (text.empty()) return false;
  const std::string s(text);
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size() || errno != 0 || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

bool parse_size(std::string_view text, int* w, int* h) {
  const size_t x = text.find_first_of("xX");
  return x != std::string_view::npos && parse_int(text.substr(0, x), 1, kMaxSide, w) &&
         parse_int(text.substr(x + 1), 1, kMaxSide, h);
}

bool parse_view(std::string_view text, double* azimuth, double* elevation) {
  const size_t comma = text.find(',');
  return comma != std::string_view::npos && parse_real(text.substr(0, comma), azimuth) &&
         parse_real(text.substr(comma + 1), elevation) && std::fabs(*elevation) <= kMaxElevation;
}

}  // namespace

bool has_html_page() { return !page_script().empty(); }

ParseOutcome parse_view_options(int argc, const char* const* argv, ViewOptions* o,
                                std::string* error) {
  bool gif = false, sheet = false, html = false, size_given = false, delay_given = false, fps_given = false;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (options_end || arg.size() < 2 || arg[0] != '-') {
      o->files.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    std::string_view name = arg, inline_value;
    bool has_inline = false;
    if (arg.substr(0, 2) == "--") {
      const size_t eq = arg.find('=');
      if (eq != std::string_view::npos) {
        name = arg.substr(0, eq);
        inline_value = arg.substr(eq + 1);
        has_inline = true;
      }
    }
    if (name == "-h" || name == "--help") return ParseOutcome::kHelp;
    if (name == "--version") return ParseOutcome::kVersion;

    const bool flag = name == "--wire" || name == "--bounce";
    const bool takes_value = name == "-o" || name == "--gif" || name == "--sheet" ||
                             name == "--size" || name == "--view" || name == "--delay" ||
                             name == "-j" || name == "--jobs" || name == "--up" ||
                             ((name == "--html" || name == "--fps") && has_html_page());
    if (!flag && !takes_value) {
      *error = "unknown option " + quoted(arg);
      if (name == "--html" || name == "--fps") *error += " (this tweenoid-view was built without its page: npm was missing)";
      return ParseOutcome::kUsageError;
    }
    if (flag && has_inline) {
      *error = "option " + quoted(name) + " takes no value";
      return ParseOutcome::kUsageError;
    }
    if (name == "--wire") {
      o->wire = true;
      continue;
    }
    if (name == "--bounce") {
      o->bounce = true;
      continue;
    }
    std::string_view value = inline_value;
    if (!has_inline) {
      if (i + 1 >= argc) {
        *error = "option " + quoted(name) + " needs a value";
        return ParseOutcome::kUsageError;
      }
      value = argv[++i];
    }
    bool good = !value.empty();
    if (name == "-o") {
      o->output_dir = std::string(value);
    } else if (name == "--gif") {
      o->output = std::string(value);
      gif = true;
    } else if (name == "--sheet") {
      o->output = std::string(value);
      sheet = true;
    } else if (name == "--html") {
      o->output = std::string(value);
      html = true;
    } else if (name == "--fps") {
      good = parse_fps(std::string(value), &o->fps);
      fps_given = true;
    } else if (name == "--size") {
      good = parse_size(value, &o->width, &o->height);
      size_given = true;
    } else if (name == "--view") {
      good = parse_view(value, &o->azimuth, &o->elevation);
    } else if (name == "--up") {
      good = parse_up_axis(value, &o->up);
    } else if (name == "--delay") {
      good = parse_int(value, 1, kGifDelayMax, &o->delay);
      delay_given = true;
    } else {  // -j, --jobs
      good = parse_int(value, 1, kMaxJobs, &o->jobs);
    }
    if (!good) {
      static const char* const kExpected[][2] = {
          {"--size", "WIDTHxHEIGHT, each 1 to 4096"},
          {"--view", "AZIMUTH,ELEVATION in degrees, elevation -90 to 90"},
          {"--delay", "hundredths of a second, 1 to 65535"},
          {"--up", "y or z"},
          {"--fps", "frames per second, above 0 and at most 1000"},
          {"--jobs", "a number of threads, 1 to 256"},
          {"-j", "a number of threads, 1 to 256"},
      };
      *error = "bad value " + quoted(value) + " for " + std::string(name);
      for (const auto& e : kExpected)
        if (name == e[0]) *error += std::string(": expected ") + e[1];
      return ParseOutcome::kUsageError;
    }
  }

  if (gif + sheet + html > 1) {
    *error = html ? "--gif, --sheet and --html cannot be given together" : "--gif and --sheet cannot be given together";
  } else if (!o->output_dir.empty() && (gif || sheet || html)) {
    *error = html ? "-o is for one picture per file; --gif, --sheet and --html name their own file"
                  : "-o is for one picture per file; --gif and --sheet name their own file";
  } else if (delay_given && !gif) {
    *error = "--delay goes with --gif";
  } else if (o->bounce && !gif && !html) {
    *error = has_html_page() ? "--bounce goes with --gif and --html" : "--bounce goes with --gif";
  } else if (fps_given && !html) {
    *error = "--fps goes with --html (a GIF's frame time is --delay)";
  } else if (size_given && html) {
    *error = "--size is for pictures: the page fills the browser window";
  } else if (o->files.empty()) {
    *error = "no triangle files given";
  } else if (!gif && !sheet && !html) {
    std::set<std::string> seen;
    for (const std::string& f : o->files) {
      const std::string out = picture_path(f, o->output_dir);
      if (!seen.insert(out).second) {
        *error = "two files would both be drawn to " + quoted(out);
        break;
      }
    }
  }
  if (!error->empty()) return ParseOutcome::kUsageError;
  o->mode = gif ? OutputMode::kGif : sheet ? OutputMode::kSheet : html ? OutputMode::kHtml : OutputMode::kPictures;
  if (sheet && !size_given) o->width = o->height = kDefaultTileSide;
  if (sheet) {
    const SheetLayout l = sheet_layout(static_cast<int>(o->files.size()), o->width, o->height);
    if (l.width > kMaxSheetSide || l.height > kMaxSheetSide) {
      *error = "a contact sheet of these " + std::to_string(o->files.size()) + " files would be " +
               std::to_string(l.width) + "x" + std::to_string(l.height) + " pixels, more than " +
               std::to_string(kMaxSheetSide) + " a side: give a smaller --size";
      return ParseOutcome::kUsageError;
    }
  }
  return ParseOutcome::kRun;
}

std::string view_help_text() {
  const bool html = has_html_page();
  std::string s = R"(Usage: tweenoid-view [OPTION]... FILE...
Draws triangle files (the objects and frames of tweenoid) and mesh files
(.obj, .stl, .ply, .gltf, .glb, .off and the others tweenoid-convert reads)
as pictures)";
  s += html ? ", or as a page that plays them in a browser.\n" : ".\n";
  s += R"(
  tweenoid-view FILE...                one PNG per file: cube000.raw gives
                                       cube000.png beside it (a name not
                                       ending in .raw gets .png added)
  tweenoid-view --gif OUT.gif FILE...  one animated GIF of the files in the
                                       order given, looping
  tweenoid-view --sheet OUT.png FILE...
                                       one contact sheet: every file as a
                                       small tile labelled with its name
)";
  if (html) {
    s += R"(  tweenoid-view --html OUT.html FILE...
                                       one page that shows the files in the
                                       order given as a morph to play, step
                                       through and turn, in any browser: it
                                       needs no other file and no network
)";
  }
  s += R"(
Options:
  -o DIR            write the per-file PNGs into folder DIR, made if
                    missing
  --gif OUT.gif     write an animated GIF
  --delay CS        frame time of the GIF in hundredths of a second
                    (default 4)
)";
  s += html ? R"(  --bounce          play the GIF or the page forth and back: frames 0..N,
                    then N-1..1
)"
            : R"(  --bounce          play the GIF forth and back: frames 0..N, then N-1..1
)";
  s += R"(  --sheet OUT.png   write a contact sheet
)";
  if (html) {
    s += R"(  --html OUT.html   write the page; all files must have the same number
                    of triangles, as the frames of a morph do
  --fps F           the page's frames per second (default 24)
)";
  }
  s += R"(  --size WxH        picture size in pixels, each side 1 to 4096 (default
                    480x480; for a contact sheet the size of one tile,
                    default 160x160)
  --view AZ,EL      look from azimuth AZ (around the vertical y axis, from
                    +z towards +x) and elevation EL (-90 to 90) in degrees
                    (default 35,25)
  --up y|z          the files' axis that points up on screen (default y);
                    glTF, X3D, Collada and 3DS files name their own and
                    stand upright either way
  --wire            draw the edges over the shading
  -j, --jobs N      draw with N threads (default: one per core)
  -h, --help        show this help and exit
  --version         show the version and exit

The camera is fitted once to all the files together, so the frames of a
sequence neither jump nor zoom. Triangles whose corners coincide or lie on
one line are not drawn. Every output is written to a temporary file and
renamed when complete; on any error nothing is left behind.

Exit status: 0 when all is written, 1 for a file that cannot be read or
written, holds bad content or no triangles, 2 for a wrong command line.
)";
  return s;
}

std::string picture_path(const std::string& input, const std::string& output_dir) {
  const std::string_view base = file_name_of(input);
  // ".raw" alone is a name, not an ending.
  const bool raw = base.size() > kRawEnding.size() && has_ending(base, kRawEnding);
  std::string name(raw ? base.substr(0, base.size() - kRawEnding.size()) : base);
  name += kPngEnding;
  return output_dir.empty() ? std::string(folder_of(input)) + name : path_in(output_dir, name);
}

}  // namespace tweenoid
