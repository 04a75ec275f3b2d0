// The command line of tweenoid-view: what to draw, how, and where to.
//
//   tweenoid-view [OPTION]... FILE...
//
// Options take their value as the next argument or after '=' (--size=240x240);
// "--" ends the options. --help and --version act when they are met.
#ifndef TWEENOID_VIEW_VIEW_OPTIONS_H_
#define TWEENOID_VIEW_VIEW_OPTIONS_H_

#include <string>
#include <vector>

#include "mesh/up_axis.h"
#include "text/status.h"

namespace tweenoid {

constexpr int kDefaultSide = 480;
constexpr int kDefaultTileSide = 160;  // a contact sheet's tiles, unless --size says
constexpr int kMaxSide = 4096;
constexpr int kMaxSheetSide = 16384;
constexpr double kDefaultAzimuth = 35.0;
constexpr double kDefaultElevation = 25.0;
constexpr int kDefaultDelay = 4;  // hundredths of a second: 25 frames a second
constexpr int kMaxJobs = 256;

enum class OutputMode {
  kPictures,  // one PNG per file
  kGif,       // one animated GIF
  kSheet,     // one contact sheet PNG
  kHtml,      // one page that plays the morph in a browser
};

struct ViewOptions {
  OutputMode mode = OutputMode::kPictures;
  std::string output;      // the GIF, sheet or page file
  std::string output_dir;  // -o: the folder for one picture per file; empty: beside each
  int width = kDefaultSide;
  int height = kDefaultSide;
  double azimuth = kDefaultAzimuth;
  double elevation = kDefaultElevation;
  bool wire = false;
  int delay = kDefaultDelay;
  bool bounce = false;
  double fps = 24;         // the page's frames per second
  UpAxis up = UpAxis::kY;  // the files' axis that points up on screen
  int jobs = 0;            // 0: one per core
  std::vector<std::string> files;
};

// What a command line asks for.
enum class ParseOutcome { kRun, kHelp, kVersion };

// Parses `args` (without the program name) into `*options` (which starts
// at its defaults) and `*outcome`. Fails with what is wrong in one line,
// without the program name.
Status parse_view_options(const std::vector<std::string>& args, ViewOptions* options,
                          ParseOutcome* outcome);

// Whether this program has --html: it was built with the page's script.
bool has_html_page();

// The text --help prints.
std::string view_help_text();

// The picture file for the triangle file `input`: its name with the ending
// ".raw" (in any case) replaced by ".png", or ".png" added when it has
// another; in `output_dir` when that is not empty, else beside the input.
std::string picture_path(const std::string& input, const std::string& output_dir);

}  // namespace tweenoid

#endif  // TWEENOID_VIEW_VIEW_OPTIONS_H_
