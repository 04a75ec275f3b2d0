/*
 * Turns the arguments of tweenoid-view into a ViewOptions, and supplies the help text and the
 * names of the per-file pictures. Arguments are taken from left to right: each option's value is
 * checked and stored at once, and a record is kept of the options whose presence matters later.
 * Only after the last argument are the options judged together, the output mode chosen and a
 * contact sheet's size worked out, because options may come in any order. The first problem ends
 * the parse with a one-line message, and a request for help or the version ends it with success.
 * Whether the page script was built in decides which options exist and what the help says.
 */
#include "view/view_options.h"

#include <cmath>
#include <set>
#include <string_view>

#include "companion/command_line.h"
#include "mesh/gltf_writer.h"
#include "text/file_names.h"
#include "view/contact_sheet.h"
#include "view/gif_writer.h"
#include "view/html_page.h"

namespace tweenoid {

namespace {

constexpr double kMaxElevation = 90.0;
constexpr std::string_view kRawEnding = ".raw";
constexpr std::string_view kPngEnding = ".png";

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// A whole decimal number in [lo, hi], digits only.
bool parse_int(std::string_view text, int lo, int hi, int* out) {
  // Nine digits at most keep v at or below 999999999, which fits a 32-bit int, so the loop can't
  // overflow. Leading zeros are accepted, signs and spaces are not.
  if (text.empty() || text.size() > 9) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  // *out is written only on success, so a refused value leaves the default in place.
  if (v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool parse_size(std::string_view text, int* w, int* h) {
  // Splits at the first x: "480x240" gives 480 and 240. In "1x2x3" the rest is "2x3", which
  // parse_int refuses for its letter. A missing side is an empty string and fails there too.
  const size_t x = text.find_first_of("xX");
  return x != std::string_view::npos && parse_int(text.substr(0, x), 1, kMaxSide, w) &&
         parse_int(text.substr(x + 1), 1, kMaxSide, h);
}

// Splits at the first comma, so "35,25" gives azimuth 35 and elevation 25. Only the elevation has
// a range here, both ends included; written as <=, the test also turns down a NaN.
bool parse_view(std::string_view text, double* azimuth, double* elevation) {
  const size_t comma = text.find(',');
  return comma != std::string_view::npos &&
         parse_real(std::string(text.substr(0, comma)), azimuth) &&
         parse_real(std::string(text.substr(comma + 1)), elevation) &&
         std::fabs(*elevation) <= kMaxElevation;
}

// The options, in the order of kViewOptions.
enum Option {
  // Each enumerator is the index of its entry in kViewOptions, and the parser uses an item's
  // option number as an Option. A new option must go in at the same place in both lists, or every
  // later one would be taken for its neighbour.
  kOutputDir,
  kGif,
  kSheet,
  kHtml,
  kFps,
  kSize,
  kView,
  kUp,
  kDelay,
  kJobs,
  kJobsShort,
  kWire,
  kBounce,
  kHelp,
  kHelpShort,
  kVersion
};
// The flag says whether the option takes a value. -j and -h have entries of their own, so code
// that handles --jobs or --help must name the short form as well.
const OptionSpec kViewOptions[] = {
    {"-o", true},        {"--gif", true},   {"--sheet", true}, {"--html", true},
    {"--fps", true},     {"--size", true},  {"--view", true},  {"--up", true},
    {"--delay", true},   {"--jobs", true},  {"-j", true},      {"--wire", false},
    {"--bounce", false}, {"--help", false}, {"-h", false},     {"--version", false},
};

// What a bad value of each option should have been.
const char* expected_value(int option) {
  // The limits are spelt out by hand in these texts, so a change to kMaxSide, kMaxElevation,
  // kMaxJobs or kGifDelayMax has to be repeated here and in the help.
  switch (option) {
    case kSize:
      return "WIDTHxHEIGHT, each 1 to 4096";
    case kView:
      return "AZIMUTH,ELEVATION in degrees, elevation -90 to 90";
    case kDelay:
      return "hundredths of a second, 1 to 65535";
    case kUp:
      return "y or z";
    case kFps:
      return "frames per second, above 0 and at most 1000";
    case kJobs:
    case kJobsShort:
      return "a number of threads, 1 to 256";
  }
  // What is left are names of files and folders, which are bad only when empty, and flags, which
  // don't fail. The caller then leaves out the "expected" part.
  return nullptr;
}

// Which of the options that change how others are checked were given.
struct Given {
  // The stored values can't tell this: "--delay 4" equals the default, yet without --gif it must
  // still be refused.
  bool gif = false, sheet = false, html = false, size = false, delay = false, fps = false;
};

// Takes option `option` with `value` into `*o`. Fails when the value is
// not one the option takes.
Status take_option(int option, const std::string& name, const std::string& value, ViewOptions* o,
                   Given* given) {
  // For -o, --gif, --sheet and --html this is the whole check: an empty name is refused. The other
  // cases overwrite it.
  bool good = !value.empty();  // of an option that takes one
  switch (option) {
    case kOutputDir:
      o->output_dir = value;
      break;
    case kGif:
    case kSheet:
    case kHtml:
      // The three share one field, so a later one replaces the name of an earlier one. Repeating
      // --gif just keeps the last name; mixing kinds is caught afterwards in check_combination,
      // through the flags set here.
      o->output = value;
      given->gif |= option == kGif;
      given->sheet |= option == kSheet;
      given->html |= option == kHtml;
      break;
    case kFps:
      good = parse_fps(value, &o->fps);
      given->fps = true;
      break;
    case kSize:
      good = parse_size(value, &o->width, &o->height);
      given->size = true;
      break;
    case kView:
      good = parse_view(value, &o->azimuth, &o->elevation);
      break;
    case kUp:
      good = parse_up_axis(value, &o->up);
      break;
    case kDelay:
      good = parse_int(value, 1, kGifDelayMax, &o->delay);
      given->delay = true;
      break;
    case kJobs:
    case kJobsShort:
      good = parse_int(value, 1, kMaxJobs, &o->jobs);
      break;
    case kWire:
      // A flag carries no value, so good must be set here or the empty value would count as bad.
      o->wire = good = true;
      break;
    case kBounce:
      o->bounce = good = true;
      break;
  }
  if (good) return Status();
  std::string wrong = "bad value " + quoted(value) + " for " + name;
  if (const char* expected = expected_value(option)) wrong += std::string(": expected ") + expected;
  return Status::error(wrong);
}

// What is wrong with the options and files together, if anything.
Status check_combination(const Given& given, const ViewOptions& o) {
  const bool single = given.gif || given.sheet || given.html;
  // The bools add up as 0 or 1, so a sum above 1 means two different kinds of single output.
  if (given.gif + given.sheet + given.html > 1) {
    return Status::error(given.html ? "--gif, --sheet and --html cannot be given together"
                                    : "--gif and --sheet cannot be given together");
  }
  if (!o.output_dir.empty() && single) {
    return Status::error(
        given.html ? "-o is for one picture per file; --gif, --sheet and --html name their own file"
                   : "-o is for one picture per file; --gif and --sheet name their own file");
  }
  if (given.delay && !given.gif) return Status::error("--delay goes with --gif");
  // No entry in Given is needed: bounce starts false and only the option sets it.
  if (o.bounce && !given.gif && !given.html) {
    return Status::error(has_html_page() ? "--bounce goes with --gif and --html"
                                         : "--bounce goes with --gif");
  }
  if (given.fps && !given.html)
    return Status::error("--fps goes with --html (a GIF's frame time is --delay)");
  if (given.size && given.html)
    return Status::error("--size is for pictures: the page fills the browser window");
  if (o.files.empty()) return Status::error("no triangle files given");
  // A GIF, sheet or page has one output, so the same input may appear twice there; the name check
  // below is for separate pictures only.
  if (single) return Status();
  std::set<std::string> seen;
  for (const std::string& f : o.files) {
    // With -o out, d1/a.raw and d2/a.raw both become out/a.png; without it, "a" and "a.raw" in one
    // folder both become a.png. Names are compared as text here; check_view_overwrites looks for
    // different spellings of one file.
    const std::string out = picture_path(f, o.output_dir);
    if (!seen.insert(out).second)
      return Status::error("two files would both be drawn to " + quoted(out));
  }
  return Status();
}

// A contact sheet must fit the largest picture the program makes.
Status check_sheet_size(const ViewOptions& o) {
  // Needs at least one file and the final tile size, so it is called after check_combination and
  // after the tile default is set. A side of exactly kMaxSheetSide still passes.
  const SheetLayout l = sheet_layout(static_cast<int>(o.files.size()), o.width, o.height);
  if (l.width <= kMaxSheetSide && l.height <= kMaxSheetSide) return Status();
  return Status::error("a contact sheet of these " + std::to_string(o.files.size()) +
                       " files would be " + std::to_string(l.width) + "x" +
                       std::to_string(l.height) + " pixels, more than " +
                       std::to_string(kMaxSheetSide) + " a side: give a smaller --size");
}

// The message for an argument that is no option of the program.
Status unknown_option(const CommandLineItem& item) {
  std::string wrong = "unknown option " + quoted(item.text);
  if (item.name == "--html" || item.name == "--fps") {
    wrong += " (this tweenoid-view was built without its page: npm was missing)";
  }
  return Status::error(wrong);
}

}  // namespace

bool has_html_page() { return !page_script().empty(); }

Status parse_view_options(const std::vector<std::string>& args, ViewOptions* o,
                          ParseOutcome* outcome) {
  *outcome = ParseOutcome::kRun;
  // A copy, since the table is const. Unavailable options are blanked rather than erased, so that
  // the entries after them keep the indexes Option gives them.
  std::vector<OptionSpec> specs(std::begin(kViewOptions), std::end(kViewOptions));
  // Without the page, --html and --fps are no options of this program.
  if (!has_html_page()) specs[kHtml].name = specs[kFps].name = "";
  Given given;
  // Order matters for errors and help: "--help --size=0" shows the help, while "--size=0 --help"
  // fails on the size.
  for (const CommandLineItem& item : read_command_line(args, specs)) {
    switch (item.kind) {
      case CommandLineItem::Kind::kFile:
        o->files.push_back(item.text);
        continue;
      case CommandLineItem::Kind::kUnknownOption:
        return unknown_option(item);
      case CommandLineItem::Kind::kMissingValue:
        return Status::error("option " + quoted(item.name) + " needs a value");
      case CommandLineItem::Kind::kUnwantedValue:
        // "--help=..." asks for the help all the same.
        if (item.option != kHelp && item.option != kVersion) {
          return Status::error("option " + quoted(item.name) + " takes no value");
        }
        // Leaves only the switch, so the tests for help and version below still run; the continue
        // for a file skips them.
        break;
      case CommandLineItem::Kind::kOption:
        break;
    }
    // --help and --version act when they are met.
    if (item.option == kHelp || item.option == kHelpShort) {
      *outcome = ParseOutcome::kHelp;
      // Returning before check_combination lets --help succeed with no files given.
      return Status();
    }
    if (item.option == kVersion) {
      *outcome = ParseOutcome::kVersion;
      return Status();
    }
    const Status taken = take_option(item.option, item.name, item.value, o, &given);
    if (!taken.ok()) return taken;
  }
  // Waits for the whole line, as "--delay 5 --gif a.gif" is valid although --gif comes second.
  const Status combined = check_combination(given, *o);
  if (!combined.ok()) return combined;
  // At most one of the three flags is set by now, so the order of these tests doesn't matter.
  o->mode = given.gif     ? OutputMode::kGif
            : given.sheet ? OutputMode::kSheet
            : given.html  ? OutputMode::kHtml
                          : OutputMode::kPictures;
  // Decided by whether --size was given, not by its value: an explicit 480x480 stays, though it
  // equals the picture default.
  if (given.sheet && !given.size) o->width = o->height = kDefaultTileSide;
  if (given.sheet) return check_sheet_size(*o);
  return Status();
}

// Put together in pieces so that the page's options appear only when they work. Defaults and
// limits are plain text, to be kept in step with the constants in view_options.h.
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
  tweenoid-view --gif OUT.gif FILE...  one animated GIF of the files in
                                       frame order, looping
  tweenoid-view --sheet OUT.png FILE...
                                       one contact sheet: every file as a
                                       small tile labelled with its name
)";
  if (html) {
    s += R"(  tweenoid-view --html OUT.html FILE...
                                       one page that shows the files in
                                       frame order as a morph to play, step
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
                    glTF, X3D, 3MF, Collada and 3DS files name their own
                    and stand upright either way
  --wire            draw the edges over the shading (on the page: at first)
  -j, --jobs N      draw with N threads (default: one per core)
  -h, --help        show this help and exit
  --version         show the version and exit

A morph's frames (one prefix, a frame number, one ending) given out of
number order, as a shell sorts morph1000.raw before morph101.raw, are taken
in frame order, with a line saying so; other files in the order given. The
camera is fitted once to all the files together, so the frames of a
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
  // "cube000.raw" loses its last 4 characters and becomes "cube000.png"; "a.obj" keeps its ending
  // and becomes "a.obj.png", and ".raw" becomes ".raw.png".
  std::string name(raw ? base.substr(0, base.size() - kRawEnding.size()) : base);
  name += kPngEnding;
  // Nothing is put between folder and name in the first case, so folder_of must supply the
  // separator itself.
  return output_dir.empty() ? std::string(folder_of(input)) + name : path_in(output_dir, name);
}

}  // namespace tweenoid
