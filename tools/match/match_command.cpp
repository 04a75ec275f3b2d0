/*
 * Turns a command line into two files holding the same triangles in the same order, one on the
 * source and one on the target. Arguments are first gathered into a Command and checked as a
 * whole; a Matcher then reads both inputs, matches them and writes both outputs. Every step
 * reports through a Status, and the first failure skips the steps after it. The Matcher indexes
 * the four file names without checking them again, so it may run only on a Command that passed the
 * checks.
 */
#include "match/match_command.h"

#include <cmath>
#include <cstdint>
#include <memory>

#include "companion/command_line.h"
#include "match/layered_match.h"
#include "match/subdivide.h"
#include "match/surface_match.h"
#include "match/target_surface.h"
#include "mesh/mesh_io.h"
#include "platform/staged_file.h"
#include "text/message_text.h"

namespace tweenoid {

namespace {

// The default method and the range of --subdivide are plain text here, while the error for a bad
// count is built from kMaxSubdivide. Changing either in the code means changing it here too.
constexpr char kHelpText[] =
    "Usage: tweenoid-match [OPTIONS] SOURCE TARGET OUT1 OUT2\n"
    "Puts the shape of TARGET on the triangles of SOURCE, so that tweenoid morphs\n"
    "OUT1 into OUT2 with every triangle staying attached to its neighbours.\n"
    "\n"
    "  SOURCE, TARGET  triangle files (.raw) or any mesh file tweenoid-convert\n"
    "                  reads: .obj, .stl, .ply, .gltf, .glb, .off, and more\n"
    "  OUT1            the source as it will morph\n"
    "  OUT2            the same triangles in the same order on the target\n"
    "  Outputs end in .raw or in any mesh ending tweenoid-convert writes: .obj,\n"
    "  .stl, .ply, .gltf, .glb, .off, .dae and the others in its help.\n"
    "\n"
    "  --method layered  (the default) OUT1 is the source and OUT2 the target,\n"
    "                    each to about a hundredth of its size: the source is\n"
    "                    carried onto the target as radial does, cut finer where\n"
    "                    the target bends, and what would span a gap shrinks into\n"
    "                    the target; the parts of the target it leaves uncovered\n"
    "                    follow, growing out of the source\n"
    "  --method radial   every point of the source from the centre, along the ray\n"
    "                    through it, to the ray's farthest hit on the target\n"
    "  --method nearest  every point to the closest point of the target\n"
    "  --method normal   every point along its normal, forwards or backwards, to\n"
    "                    the nearer hit\n"
    "  --centre X,Y,Z    the centre of the rays of layered and radial (default: the\n"
    "                    centre of the source's bounding box)\n"
    "  --subdivide K     cut every source triangle into 4^K first (K from 0 to 8)\n"
    "  --both            radial, nearest or normal both ways: OUT1 is the source\n"
    "                    and the target's triangles moved onto it, OUT2 the source\n"
    "                    moved onto the target and the target itself\n"
    "  --help            show this help and exit\n"
    "  --version         show the version and exit\n"
    "\n"
    "Points that are one point in the source move as one. A point whose ray meets\n"
    "nothing goes to the closest point instead, and the program says how many did.\n"
    "Triangles stay joined except where the layered method shrinks them into or\n"
    "grows them out of a surface.\n"
    "The outputs appear only when both are complete.\n"
    "\n"
    "Exit status: 0 done, 1 a file could not be read or written or had no\n"
    "triangles, 2 the command line was wrong.\n";

constexpr char kMethods[] = "layered, radial, nearest or normal";

// The defaults are those of a run without options. While `layered` is true, `method` is kRadial:
// take_option sets the two together, and the check on --centre relies on it by looking at `method`
// alone.
struct Command {
  bool help = false;
  bool version = false;
  bool both = false;
  bool layered = true;  // the layered match, its points carried by `method`
  MatchMethod method = MatchMethod::kRadial;
  bool has_centre = false;
  double centre[3] = {0, 0, 0};
  int subdivide = 0;
  std::vector<std::string> files;
};

const char* method_name(const Command& cmd) {
  // This has to come before the switch: a layered run has kRadial as its method and would
  // otherwise be reported as radial.
  if (cmd.layered) return "layered";
  switch (cmd.method) {
    case MatchMethod::kRadial:
      return "radial";
    case MatchMethod::kNearest:
      return "nearest";
    case MatchMethod::kNormal:
      return "normal";
  }
  return "";
}

std::string in_quotes(const std::string& text) { return "'" + text + "'"; }

// X,Y,Z: three numbers within the ray library's range.
bool parse_centre(const std::string& text, double centre[3]) {
  size_t begin = 0;
  for (int i = 0; i < 3; ++i) {
    // The third number runs to the end of the text, so a missing comma can only be found for the
    // first two. For "1,2,3" the commas are at 1 and 3 and the pieces start at 0, 2 and 4;
    // "1,2,3,4" hands "3,4" to parse_real as one piece. Numbers are stored as they are read, so a
    // failure may leave `centre` partly changed.
    const size_t comma = i < 2 ? text.find(',', begin) : text.size();
    if (comma == std::string::npos) return false;
    if (!parse_real(text.substr(begin, comma - begin), &centre[i]) ||
        std::fabs(centre[i]) > kLargestCoordinate) {
      return false;
    }
    begin = comma + 1;
  }
  return true;
}

bool parse_count(const std::string& text, int* count) {
  // Two characters at most keep n at 99 or below, so the sum can't overflow whatever is typed.
  // Signs and spaces are refused as they aren't digits, while a leading zero passes: "08" gives 8.
  // `*count` is set only on success.
  if (text.empty() || text.size() > 2) return false;
  int n = 0;
  for (const char ch : text) {
    if (ch < '0' || ch > '9') return false;
    n = 10 * n + (ch - '0');
  }
  if (n > kMaxSubdivide) return false;
  *count = n;
  return true;
}

// The options, in the order of kMatchOptions.
enum Option { kMethod, kCentre, kCenter, kSubdivide, kBoth, kHelp, kHelpShort, kVersion };
// The position of an entry is the number take_option switches on, so an option added or moved here
// must be added or moved in Option too. The flag says whether the option takes a value.
const std::vector<OptionSpec> kMatchOptions = {
    {"--method", true}, {"--centre", true}, {"--center", true}, {"--subdivide", true},
    {"--both", false},  {"--help", false},  {"-h", false},      {"--version", false},
};

// Takes option `option` (given as `name`), with `value` when it takes one.
// Fails when the value is not one it takes.
Status take_option(int option, const std::string& name, const std::string& value, Command* cmd) {
  switch (option) {
    case kMethod:
      // Cleared first, so that naming any other method turns the default off. Both fields are set
      // anew each time, so of several --method options the last one counts.
      cmd->layered = false;
      if (value == "layered") {
        cmd->layered = true;
        cmd->method = MatchMethod::kRadial;
      } else if (value == "radial") {
        cmd->method = MatchMethod::kRadial;
      } else if (value == "nearest") {
        cmd->method = MatchMethod::kNearest;
      } else if (value == "normal") {
        cmd->method = MatchMethod::kNormal;
      } else {
        return Status::error("unknown method " + in_quotes(value) + ": " + kMethods);
      }
      break;
    case kCentre:
    case kCenter:
      // The message uses the name as it was typed, since both spellings lead here.
      if (!parse_centre(value, cmd->centre))
        return Status::error(name + " takes X,Y,Z (three numbers), not " + in_quotes(value));
      cmd->has_centre = true;
      break;
    case kSubdivide:
      if (!parse_count(value, &cmd->subdivide)) {
        return Status::error("--subdivide takes a count from 0 to " +
                             std::to_string(kMaxSubdivide) + ", not " + in_quotes(value));
      }
      break;
    case kBoth:
      cmd->both = true;
      break;
    case kHelp:
    case kHelpShort:
      cmd->help = true;
      break;
    case kVersion:
      cmd->version = true;
      break;
  }
  return Status();
}

const char* const kRoles[] = {"SOURCE", "TARGET", "OUT1", "OUT2"};

// What is wrong with the files, or with the method and the files, if
// anything: four, outputs that can be written and overwrite no input.
Status check_files(const Command& cmd) {
  // Tested only after all arguments are read, because --centre may come before the --method that
  // rules it out. The layered method passes as its points are carried by kRadial.
  if (cmd.has_centre && cmd.method != MatchMethod::kRadial) {
    return Status::error(std::string("--centre goes with the layered and radial methods, not ") +
                         method_name(cmd));
  }
  if (cmd.both && cmd.layered) {
    return Status::error(
        "--both goes with the radial, nearest and normal methods: the layered one (the "
        "default) is both ways already");
  }
  const size_t n = cmd.files.size();
  if (n < 4) {
    std::string missing;
    // Names the roles not yet filled, in order: with two files given, k runs over 2 and 3 and the
    // message is "missing OUT1 OUT2".
    for (size_t k = n; k < 4; ++k) missing += std::string(missing.empty() ? "" : " ") + kRoles[k];
    return Status::error("missing " + missing);
  }
  if (n > 4)
    return Status::error("SOURCE, TARGET, OUT1 and OUT2, not " + std::to_string(n) + " files");
  for (size_t k = 2; k < 4; ++k) {
    const std::string& out = cmd.files[k];
    if (!writable(format_from_name(out))) {
      return Status::error(in_quotes(out) + ": " + kRoles[k] + " must end in " +
                           writable_endings_list("."));
    }
    // Each output is compared with every file before it: OUT1 with the two inputs, OUT2 with the
    // inputs and OUT1. The inputs are never compared with each other, so matching a file with
    // itself is allowed.
    for (size_t j = 0; j < k; ++j) {
      if (same_file(out, cmd.files[j])) {
        return Status::error(std::string(kRoles[k]) + " " + in_quotes(out) +
                             (j < 2 ? " would overwrite " : " is the same file as ") + kRoles[j]);
      }
    }
  }
  return Status();
}

// Reads the arguments into `*cmd`. Fails with what is wrong with them.
Status parse(const std::vector<std::string>& args, Command* cmd) {
  for (const CommandLineItem& item : read_command_line(args, kMatchOptions)) {
    Status taken;
    switch (item.kind) {
      case CommandLineItem::Kind::kFile:
        cmd->files.push_back(item.text);
        break;
      case CommandLineItem::Kind::kUnknownOption:
      case CommandLineItem::Kind::kUnwantedValue:
        return Status::error("unknown option " + in_quotes(item.text));
      case CommandLineItem::Kind::kMissingValue:
        return Status::error(item.name + " needs a value");
      case CommandLineItem::Kind::kOption:
        taken = take_option(item.option, item.name, item.value, cmd);
        if (!taken.ok()) return taken;
        break;
    }
  }
  // Help and version need no files, so the checks that ask for four are skipped. A wrong option
  // has already failed above, even next to --help.
  if (cmd->help || cmd->version) return Status();
  return check_files(*cmd);
}

// Carries out one run. It keeps references to the command and the program output, so both must
// outlive it.
class Matcher {
 public:
  Matcher(const Command& cmd, int workers, const ProgramOutput& io)
      : cmd_(cmd), workers_(workers), io_(io) {}

  // Matches and writes the outputs, saying what it did.
  Status run() {
    std::vector<Triangle> source, target;
    Status done = load(cmd_.files[0], &source);
    if (done.ok()) done = load(cmd_.files[1], &target);
    if (done.ok()) done = check_size(source, target);
    // The outputs are begun once the inputs are read, and before the
    // work, so that a folder that can't be written to stops the run early.
    for (int k = 0; k < 2 && done.ok(); ++k)
      done = StagedFile::create(cmd_.files[2 + k], &staged_[k]);
    std::vector<Triangle> first, second;
    if (done.ok()) done = match_both(source, target, &first, &second);
    if (done.ok()) done = write(0, first);
    if (done.ok()) done = write(1, second);
    // Neither output is committed until both have been written in full, so a failure while
    // matching, exporting or writing the second leaves the first uncommitted as well.
    for (int k = 0; k < 2 && done.ok(); ++k) done = staged_[k]->commit();
    if (!done.ok()) return done;
    io_.say("wrote " + cmd_.files[2] + " and " + cmd_.files[3] + ", " +
            counted(first.size(), "triangle", "triangles") + " each");
    return Status();
  }

 private:
  Status load(const std::string& path, std::vector<Triangle>* triangles) {
    ImportedObject obj;
    const Status loaded = load_object(path, &obj);
    if (!loaded.ok()) return loaded;
    // This must come before the move below, as the message is made from the object that was read.
    // On either failure `*triangles` is left as it was.
    if (obj.triangles.empty()) return Status::error(no_triangles_message(path, obj));
    *triangles = std::move(obj.triangles);
    return Status();
  }

  // Whether the outputs stay within what a run takes.
  Status check_size(const std::vector<Triangle>& source,
                    const std::vector<Triangle>& target) const {
    // Each subdivision makes four triangles of one, so K of them make 4^K, written as a shift by
    // 2K: for K = 3 that is 1 << 6 = 64.
    const uint64_t cut = uint64_t{1} << (2 * cmd_.subdivide);
    // The target counts only where its triangles go into the outputs; for the layered method this
    // allows for all of it being uncovered. A source of 1,000 triangles with K = 3 and a target of
    // 500 gives 64,500, or 64,000 for a one-way match.
    const uint64_t total = source.size() * cut + (cmd_.both || cmd_.layered ? target.size() : 0);
    // The source is also tested by itself, because the product above could wrap round for an
    // enormous one and look small.
    if (source.size() <= kMaxMatchTriangles && total <= kMaxMatchTriangles) return Status();
    return Status::error(cmd_.files[0] + ": " + counted(total, "triangle", "triangles") +
                         " to match, more than the " + std::to_string(kMaxMatchTriangles) +
                         " a run takes");
  }

  // The two outputs' triangles: the layered match, or the source (cut
  // finer) and it moved onto the target, and with --both the target moved
  // onto the source and the target itself after them.
  Status match_both(const std::vector<Triangle>& source, const std::vector<Triangle>& target,
                    std::vector<Triangle>* first, std::vector<Triangle>* second) {
    const std::string& source_name = cmd_.files[0];
    const std::string& target_name = cmd_.files[1];
    double centre[3];
    if (cmd_.has_centre) {
      for (int i = 0; i < 3; ++i) centre[i] = cmd_.centre[i];
    } else {
      // The default centre comes from the source, and the same centre then serves both directions,
      // also when the target is carried back.
      bounding_box_centre(source, centre);
    }
    std::unique_ptr<TargetSurface> onto_target, onto_source;
    Status built = TargetSurface::build(target, target_name, &onto_target);
    if (built.ok()) {
      // A one-way match never searches the source, so only its coordinates are checked and
      // `onto_source` stays null. It is used below only under the same two conditions that build
      // it here.
      built = cmd_.both || cmd_.layered ? TargetSurface::build(source, source_name, &onto_source)
                                        : check_coordinate_range(source, source_name);
    }
    if (!built.ok()) return built;
    if (cmd_.layered) {
      LayeredSummary summary;
      const Status done =
          layered_match(subdivide(source, cmd_.subdivide), target, *onto_target, *onto_source,
                        cmd_.method, centre, kMaxMatchTriangles, workers_, first, second, &summary);
      if (done.ok()) say_layered(summary);
      return done;
    }
    *first = subdivide(source, cmd_.subdivide);
    *second = match(*first, *onto_target, centre, source_name, target_name);
    if (cmd_.both) {
      std::vector<Triangle> back = match(target, *onto_source, centre, target_name, source_name);
      // Both lists grow by the target's length in the target's order, which keeps triangle i of
      // one the partner of triangle i of the other. With 100 source triangles and 40 in the
      // target, 100 to 139 are the target moved onto the source in `first` and the target itself
      // in `second`.
      first->insert(first->end(), back.begin(), back.end());
      second->insert(second->end(), target.begin(), target.end());
    }
    return Status();
  }

  // What the layered match did, in two lines: the source carried onto the
  // target, and the rest of the target carried back.
  void say_layered(const LayeredSummary& summary) {
    const std::string& source_name = cmd_.files[0];
    const std::string& target_name = cmd_.files[1];
    const CarrySummary& there = summary.source;
    std::string line = "carried " + source_name + " onto " + target_name + " (layered) in " +
                       counted(there.triangles, "triangle", "triangles") + ", " +
                       counted(there.points, "point", "points");
    if (there.fallbacks > 0) {
      line += ", " + std::to_string(there.fallbacks) +
              " of them to the closest point as their ray met nothing";
    }
    if (there.collapsed > 0) {
      line += "; " + std::to_string(there.collapsed) + " of the triangles shrink into " +
              target_name + " where they would leave it";
    }
    io_.say(line);
    // With nothing uncovered, layered_match carries nothing back and summary.rest holds only
    // zeros, so the second line says this instead.
    if (summary.uncovered == 0) {
      io_.say(source_name + " covers all of " + target_name);
      return;
    }
    const CarrySummary& back = summary.rest;
    std::string rest = counted(summary.uncovered, "triangle", "triangles") + " of " + target_name +
                       " that " + source_name + " leaves uncovered grow out of it";
    // Cutting only adds triangles, so an equal count means none were cut and the clause is left
    // out. The collapsed count below is out of the triangles after cutting.
    if (back.triangles > summary.uncovered) rest += ", cut into " + std::to_string(back.triangles);
    if (back.collapsed > 0) {
      rest += "; " + std::to_string(back.collapsed) + " of those from a point or an edge";
    }
    io_.say(rest);
  }

  std::vector<Triangle> match(const std::vector<Triangle>& from, const TargetSurface& onto,
                              const double centre[3], const std::string& from_name,
                              const std::string& onto_name) {
    MatchSummary summary;
    // Serves both directions: for the way back the caller swaps the surfaces and the names, so the
    // line printed reads the right way round.
    std::vector<Triangle> moved = match_onto(from, onto, cmd_.method, centre, workers_, &summary);
    std::string line = "moved " + counted(summary.points, "point", "points") + " of " + from_name +
                       " onto " + onto_name + " (" + method_name(cmd_) + ")";
    if (summary.fallbacks > 0) {
      line += "; " + std::to_string(summary.fallbacks) + " of them met nothing along their " +
              (cmd_.method == MatchMethod::kNormal ? "normal" : "ray") +
              " and went to the closest point";
    }
    io_.say(line);
    return moved;
  }

  Status write(int k, const std::vector<Triangle>& triangles) {
    const std::string& path = cmd_.files[2 + k];
    const FileFormat format = format_from_name(path);
    std::string bytes;
    // The program's own triangle format is made directly, while any other goes through
    // export_mesh, which can fail. Either way the whole file is built in memory before any of it
    // is written.
    if (format == FileFormat::kTriangles) {
      bytes = triangle_file_bytes(triangles);
    } else {
      const Status made = export_mesh(triangles, format, false, path, &bytes);
      if (!made.ok()) return made;
    }
    return staged_[k]->write_all(bytes);
  }

  const Command& cmd_;
  const int workers_;
  const ProgramOutput& io_;
  // Entry k belongs to cmd_.files[2 + k]. Both are null until run() creates them, which it must do
  // before write() is called.
  std::unique_ptr<StagedFile> staged_[2];
};

}  // namespace

int run_match_command(const std::vector<std::string>& args, int workers, std::ostream& out,
                      std::ostream& err) {
  const ProgramOutput io(kMatchProgram, out, err);
  Command cmd;
  const Status parsed = parse(args, &cmd);
  // A wrong command line, --help and --version end here. This has to precede the Matcher, since
  // with help or version the file names were never checked and may be absent.
  if (const auto ended = io.end_command_line(parsed, cmd.help, cmd.version, kHelpText))
    return *ended;
  return io.end(Matcher(cmd, workers, io).run());
}

}  // namespace tweenoid
