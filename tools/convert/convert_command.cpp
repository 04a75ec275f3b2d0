/*
 * Runs the converter's command line. parse() turns the arguments into a Command and has check()
 * refuse combinations that do not fit together; check_overwrites() then refuses outputs that would
 * land on an input or on one another. After that run_convert_command() passes the Command to one
 * of four jobs: counting, an animation, a batch or a single conversion. Triangles from mesh files
 * are worked on Y-up, so --up z turns them after reading and back before writing, except in
 * formats that fix their own axis. Outputs are staged and take their names at the commit.
 */
#include "convert/convert_command.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "companion/command_line.h"
#include "convert/normalize.h"
#include "mesh/frame_order.h"
#include "mesh/gltf_writer.h"
#include "mesh/mesh_io.h"
#include "mesh/morph_frames.h"
#include "mesh/pov_writer.h"
#include "mesh/up_axis.h"
#include "platform/staged_file.h"
#include "text/file_names.h"
#include "text/message_text.h"

namespace tweenoid {

namespace {

namespace fs = std::filesystem;

constexpr char kHelpText[] =
    "Usage: tweenoid-convert [--normalize] [--up y|z] [--ascii] IN OUT\n"
    "       tweenoid-convert --to FORMAT [-o DIR] [--normalize] [--up y|z] FILE...\n"
    "       tweenoid-convert --animation OUT [--fps F] [--bounce] [--up y|z] FRAME...\n"
    "       tweenoid-convert --count FILE...\n"
    "Converts between triangle files (.raw), the objects and frames of tweenoid,\n"
    "and the mesh files of modelling programs and viewers, and makes of a morph's\n"
    "frames one file that plays it. The file name endings, in any case, say the\n"
    "formats.\n"
    "\n"
    "  IN   a triangle file (.raw) or any mesh file Open Asset Import Library\n"
    "       reads: .obj, .stl (text or binary), .ply, .gltf, .glb, .off, .dae,\n"
    "       .x3d, .3ds, .3mf, .fbx, and more\n"
    "  OUT  a triangle file (.raw) or a mesh file:\n"
    "         .obj          Wavefront OBJ, with a flat normal per triangle\n"
    "         .stl  .ply    binary, or text with --ascii\n"
    "         .gltf .glb    glTF 2.0 (a .gltf holds its buffer inside)\n"
    "         .off          Object File Format\n"
    "         .dae          Collada\n"
    "         .x3d          X3D\n"
    "         .3ds          3D Studio (written Z-up, as its files are)\n"
    "         .3mf          3D Manufacturing Format (written Z-up, as its files\n"
    "                       are; six significant digits)\n"
    "         .fbx          FBX, as text (the library can't read its binary FBX)\n"
    "         .x            DirectX\n"
    "         .assbin       Open Asset Import Library's own format\n"
    "         .pov          a POV-Ray scene that renders the object as it is\n"
    "         .inc          the POV-Ray mesh2 alone, for a scene of one's own\n"
    "\n"
    "  --to FORMAT      convert every FILE to FORMAT, an ending such as glb or raw:\n"
    "                   each beside itself with the new ending, or into DIR;\n"
    "                   nothing is written over an input\n"
    "  -o DIR           with --to: write into folder DIR, made if missing\n"
    "  --animation OUT  write the FRAMEs as one glTF file (.glb or .gltf) that\n"
    "                   plays them: frame 0 the mesh, every other frame a morph\n"
    "                   target, frame k shown at time k/fps exactly; or as a\n"
    "                   POV-Ray animation (.pov): the scene, OUT's name with .ini\n"
    "                   to render it and one .inc per frame; all frames must have\n"
    "                   the same number of triangles. A morph's frames given out\n"
    "                   of frame order (morph1000.raw before morph101.raw) are\n"
    "                   taken in frame order\n"
    "  --fps F          frames per second of a glTF animation (default 24)\n"
    "  --bounce         play the animation forth and back\n"
    "  --count          print the number of triangles in FILE (for a mesh file,\n"
    "                   the triangles a conversion would write) and nothing else;\n"
    "                   for several files a line \"NAME: COUNT\" each\n"
    "  --normalize      centre the object at the origin and scale it so that its\n"
    "                   largest extent spans exactly -1 to 1\n"
    "  --up y|z         the up axis of the mesh files (default y): with z, a Z-up\n"
    "                   file becomes Y-up like a triangle file when read, and is\n"
    "                   turned back when written; glTF, X3D, 3MF, Collada and\n"
    "                   3DS files name their own axis and are read and written\n"
    "                   upright, as are POV-Ray's (Y-up);\n"
    "                   with --animation, z says the frames are Z-up, triangle\n"
    "                   files too, and stands them upright\n"
    "  --ascii          write STL and PLY as text\n"
    "  --help           show this help and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "Polygons are cut into triangles with their winding kept, node transforms\n"
    "are applied, points and lines are left out. Mesh files get no triangles\n"
    "whose three vertices are one point (the origin triangles of a morph between\n"
    "objects of unequal size). Every output appears only when it is complete.\n"
    "\n"
    "Exit status: 0 done, 1 a file could not be read or written or had no\n"
    "triangles, 2 the command line was wrong or would write over an input.\n";

// What the command line asked for. The optional members tell an option that was not given from one
// given with some value, which check() needs to refuse options that lack their partner. `files`
// holds the names in the order given, and their meaning depends on the mode: IN and OUT, inputs of
// a batch, frames, or files to count.
struct Command {
  bool help = false;
  bool version = false;
  bool count = false;
  bool normalize = false;
  bool ascii = false;
  bool bounce = false;
  std::optional<double> fps;
  std::optional<std::string> to;
  // Means something only when `to` is set; take_option() sets the two together.
  FileFormat to_format = FileFormat::kOtherMesh;
  std::optional<std::string> out_dir;
  std::optional<std::string> animation;
  UpAxis up = UpAxis::kY;
  std::vector<std::string> files;
};

std::string in_quotes(const std::string& s) { return "'" + s + "'"; }

// The options, in the order of kConvertOptions.
enum Option {
  kTo,
  kOutDir,
  kAnimation,
  kFps,
  kUp,
  kHelp,
  kHelpShort,
  kVersion,
  kCount,
  kNormalize,
  kAscii,
  kBounce
};
// read_command_line() returns an option as its index in this table, and take_option() switches on
// that index as an Option. The two lists must therefore keep the same order: --up is the fifth
// entry, index 4, and kUp is 4. A new option goes into both at the same place.
const std::vector<OptionSpec> kConvertOptions = {
    {"--to", true},     {"-o", true},           {"--animation", true}, {"--fps", true},
    {"--up", true},     {"--help", false},      {"-h", false},         {"--version", false},
    {"--count", false}, {"--normalize", false}, {"--ascii", false},    {"--bounce", false},
};

// Takes option `option`, with `value` when it takes one. Fails when the
// value is not one it takes.
Status take_option(int option, const std::string& value, Command* cmd) {
  // An option given twice keeps its last value, as each case simply assigns. Values are judged
  // here one by one; whether they fit together is left to check(), which sees the whole command
  // line.
  switch (option) {
    case kTo:
      cmd->to = value;
      cmd->to_format = format_from_ending(value);
      // Refused here so that the later steps can rely on `to_format` being a format with a writer
      // and an ending.
      if (!writable(cmd->to_format)) {
        return Status::error("unknown FORMAT " + in_quotes(value) + " for --to: expected " +
                             writable_endings_list(""));
      }
      break;
    case kOutDir:
      // An empty folder joined with a name would give the bare name, which means the current
      // folder.
      if (value.empty()) return Status::error("-o needs a DIR");
      cmd->out_dir = value;
      break;
    case kAnimation:
      // The ending is judged in check(), together with the options that depend on it.
      cmd->animation = value;
      break;
    case kFps: {
      double fps;
      // Parsed into a local first, so `cmd->fps` stays unset when the value is bad.
      if (!parse_fps(value, &fps)) {
        return Status::error("bad value " + in_quotes(value) +
                             " for --fps: expected frames per second, above 0 and at most 1000");
      }
      cmd->fps = fps;
      break;
    }
    case kUp:
      if (!parse_up_axis(value, &cmd->up)) {
        return Status::error("bad value " + in_quotes(value) + " for --up: expected y or z");
      }
      break;
    case kHelp:
    case kHelpShort:
      cmd->help = true;
      break;
    case kVersion:
      cmd->version = true;
      break;
    case kCount:
      cmd->count = true;
      break;
    case kNormalize:
      cmd->normalize = true;
      break;
    case kAscii:
      cmd->ascii = true;
      break;
    case kBounce:
      cmd->bounce = true;
      break;
  }
  return Status();
}

// What is wrong with the combination of options and files, if anything.
Status check(const Command& cmd) {
  // The order of the tests matters: conflicts between modes come first, then options that lack
  // their mode, then the number of files within the mode. A later test may rely on an earlier one,
  // and the first one that fails gives the message.
  const size_t n = cmd.files.size();
  auto wrong = [](const std::string& what) { return Status::error(what); };
  // Counting writes no file, so it returns before the tests about outputs.
  if (cmd.count) {
    if (cmd.normalize) return wrong("--count and --normalize do not go together");
    if (cmd.to) return wrong("--count and --to do not go together");
    if (cmd.animation) return wrong("--count and --animation do not go together");
    return n == 0 ? wrong("--count needs a FILE") : Status();
  }
  if (cmd.to && cmd.animation) return wrong("--to and --animation do not go together");
  if ((cmd.fps || cmd.bounce) && !cmd.animation)
    return wrong("--fps and --bounce go with --animation");
  // `cmd.animation` can be read here because the test above has already refused --fps without it.
  if (cmd.fps && format_from_name(*cmd.animation) == FileFormat::kPov)
    return wrong("--fps is for glTF animations: POV-Ray renders a picture per frame");
  if (cmd.out_dir && !cmd.to) return wrong("-o DIR goes with --to");
  if (cmd.animation) {
    // These three formats are the ones animate() can write, so it needs to tell apart only POV-Ray
    // and the two forms of glTF.
    const FileFormat f = format_from_name(*cmd.animation);
    if (f != FileFormat::kGltf && f != FileFormat::kGlb && f != FileFormat::kPov) {
      return wrong(in_quotes(*cmd.animation) + ": --animation writes a .glb, .gltf or .pov file");
    }
    if (cmd.normalize)
      return wrong(
          "--animation and --normalize do not go together: each frame would be scaled alone");
    if (cmd.ascii) return wrong("--ascii is for .stl and .ply outputs");
    return n == 0 ? wrong("--animation needs FRAME files") : Status();
  }
  // No file name is taken as an output in this mode, so a single file is enough and the format to
  // judge is that of --to.
  if (cmd.to) {
    if (n == 0) return wrong("--to needs FILEs to convert");
    if (cmd.ascii && !has_text_form(cmd.to_format))
      return wrong("--ascii is for .stl and .ply outputs");
    return Status();
  }
  // What remains is the plain form, which takes exactly two files. One file and more than two get
  // their own messages, the latter pointing to --to, as a shell pattern easily expands to several
  // names.
  if (n == 0) return wrong("missing IN and OUT");
  if (n == 1) return wrong("missing OUT after " + in_quotes(cmd.files[0]));
  if (n > 2)
    return wrong("one IN and one OUT, not " + std::to_string(n) +
                 " files (to convert several, use --to FORMAT)");
  // The second name alone decides the output format, so an ending without a writer is refused
  // before anything is read.
  const FileFormat out = format_from_name(cmd.files[1]);
  if (!writable(out))
    return wrong(in_quotes(cmd.files[1]) + ": OUT must end in " + writable_endings_list("."));
  if (cmd.ascii && !has_text_form(out)) return wrong("--ascii is for .stl and .ply outputs");
  return Status();
}

// Reads the arguments into `*cmd`. Fails with what is wrong with them.
Status parse(const std::vector<std::string>& args, Command* cmd) {
  // Items come in the order given and a problem is always the last, so what precedes it has
  // already been taken. A bad option value ends the loop earlier, and the user sees whichever
  // error comes first from the left.
  for (const CommandLineItem& item : read_command_line(args, kConvertOptions)) {
    Status taken;
    switch (item.kind) {
      case CommandLineItem::Kind::kFile:
        cmd->files.push_back(item.text);
        break;
      case CommandLineItem::Kind::kUnknownOption:
        return Status::error("unknown option " + in_quotes(item.text));
      case CommandLineItem::Kind::kMissingValue:
        return Status::error("option " + in_quotes(item.name) + " needs a value");
      case CommandLineItem::Kind::kUnwantedValue:
        return Status::error("option " + in_quotes(item.name) + " takes no value");
      case CommandLineItem::Kind::kOption:
        taken = take_option(item.option, item.value, cmd);
        if (!taken.ok()) return taken;
        break;
    }
  }
  // Help and version need no files, so the combination is not checked. The loop above has still
  // seen every argument: --help --bogus is refused for the unknown option.
  if (cmd->help || cmd->version) return Status();
  return check(*cmd);
}

// Everything but the triangle file counts as a mesh here, POV-Ray's formats included.
bool is_mesh(FileFormat f) { return f != FileFormat::kTriangles; }

// Whether --up turns files of this format (any mesh format the library
// reads that does not say its own axis).
bool turned_by_up(const Command& cmd, FileFormat f) {
  // Used for reading and for writing, so the two turns follow the same rule. With --up z, an .obj
  // made into another .obj is turned upright and back again, while one made into a .glb is turned
  // once and stays Y-up.
  return cmd.up == UpAxis::kZ && is_mesh(f) && !fixes_up_axis(f);
}

// Reads `path` as load_object() does, made Y-up for --up.
Status load(const Command& cmd, const std::string& path, ImportedObject* obj) {
  const Status loaded = load_object(path, obj);
  if (loaded.ok() && turned_by_up(cmd, format_from_name(path))) turn_z_up_to_y_up(&obj->triangles);
  return loaded;
}

// The output for `in` under --to: its name with the new ending in place of
// its own (a name without one gets it added), in DIR when given.
std::string batch_output(const Command& cmd, const std::string& in) {
  // With --to glb, frames/a.obj becomes frames/a.glb, or out/a.glb with -o out. A bare name has an
  // empty parent path, and joining with that leaves the name alone.
  const fs::path path(in);
  const std::string name = file_stem(in) + ending_of(cmd.to_format);
  if (cmd.out_dir) return (fs::path(*cmd.out_dir) / name).string();
  return (path.parent_path() / name).string();
}

bool is_pov(const std::string& path) { return format_from_name(path) == FileFormat::kPov; }

// The files --animation writes: the glTF file, or the POV-Ray scene, its
// .ini and the frames' .inc files.
std::vector<std::string> animation_outputs(const Command& cmd) {
  // The order of the POV-Ray paths is relied on elsewhere: the scene first, the .ini second, then
  // one .inc per frame.
  if (!is_pov(*cmd.animation)) return {*cmd.animation};
  return pov_animation_paths(*cmd.animation, cmd.files.size());
}

// Fails, before anything is written, when the command would write over one
// of its inputs or write two outputs to one file.
Status check_overwrites(const Command& cmd) {
  // Counts on check() having passed: the plain form at the end reads files[0] and files[1] without
  // looking at the size.
  const std::vector<std::string>& files = cmd.files;
  // An animation of a thousand frames writes as many files: each name is
  // looked up once rather than compared with every other.
  SameFileIndex inputs;
  // The plain form has one input and one output, so it compares them directly and needs no index.
  if (cmd.animation || cmd.to) {
    for (size_t i = 0; i < files.size(); ++i) inputs.insert(files[i], i);
  }
  if (cmd.animation) {
    for (const std::string& out : animation_outputs(cmd)) {
      if (const std::optional<size_t> in = inputs.find(out))
        return Status::error(in_quotes(out) + " would be written over the input " +
                             in_quotes(files[*in]));
    }
    return Status();
  }
  if (cmd.to) {
    std::vector<std::string> outs;
    SameFileIndex outputs;
    for (size_t i = 0; i < files.size(); ++i) {
      outs.push_back(batch_output(cmd, files[i]));
      // insert() gives back the position of an earlier output that is the same file. With -o out,
      // x/a.obj and y/a.obj would both become out/a.glb, and the second would replace the first.
      if (const std::optional<size_t> before = outputs.insert(outs[i], i)) {
        return Status::error(in_quotes(files[*before]) + " and " + in_quotes(files[i]) +
                             " would both be written to " + in_quotes(outs[i]));
      }
    }
    // Runs after the loop above, so two inputs that share an output are reported first. What is
    // left for this loop is, for instance, a.glb with --to glb and no -o, whose output is the
    // input itself.
    for (const std::string& out : outs) {
      if (const std::optional<size_t> in = inputs.find(out)) {
        return Status::error(in_quotes(out) + " would be written over the input " +
                             in_quotes(files[*in]) + ": give -o DIR");
      }
    }
    return Status();
  }
  const std::string& in = files[0];
  const std::string& out = files[1];
  if (same_file(in, out)) return Status::error("OUT " + in_quotes(out) + " is IN itself");
  std::error_code ec;
  // The error_code form answers false for an OUT that does not exist instead of throwing. An
  // existing OUT in another format is simply replaced: a.raw b.glb goes ahead, while a.raw b.raw
  // is refused when b.raw is there.
  if (fs::is_regular_file(out, ec) && format_from_name(out) == format_from_name(in)) {
    // Most likely a pattern that named two inputs, as morph01[01].raw does.
    return Status::error(
        "OUT " + in_quotes(out) + " exists and is in the format of IN " + in_quotes(in) +
        ": to convert several files, use --to FORMAT; to replace it, remove it first");
  }
  return Status();
}

// Writes `bytes` as `path`, whole or not at all.
Status write_whole(const std::string& path, const std::string& bytes) {
  // Each step runs only when the one before it succeeded, so commit() is never reached with part
  // of the bytes missing.
  std::unique_ptr<StagedFile> staged;
  Status written = StagedFile::create(path, &staged);
  if (written.ok()) written = staged->write_all(bytes);
  if (written.ok()) written = staged->commit();
  return written;
}

// Uses load_object() directly, without the turn for --up, because turning an object does not
// change how many triangles it has.
int count(const Command& cmd, const ProgramOutput& io) {
  int status = kExitDone;
  for (const std::string& path : cmd.files) {
    ImportedObject obj;
    const Status loaded = load_object(path, &obj);
    if (!loaded.ok()) {
      // A file that can't be read doesn't stop the others. The status is never set back, so one
      // failure among many files still shows in the exit status.
      status = io.fail(loaded);
      continue;
    }
    const std::string n = std::to_string(obj.triangles.size());
    // A single file gives the bare number, ready for a script to use. With several, the name is
    // put in front even when just one of them could be read.
    io.result(cmd.files.size() == 1 ? n : path + ": " + n);
  }
  return status;
}

// Converts `in` to `out` and says what it wrote.
Status convert(const Command& cmd, const std::string& in, const std::string& out,
               const ProgramOutput& io) {
  // The steps run in a fixed order: load, drop collapsed triangles, normalize, turn, write. Each
  // failure returns before write_whole(), and the line saying what was written comes after it.
  const FileFormat format = format_from_name(out);
  ImportedObject obj;
  const Status loaded = load(cmd, in, &obj);
  if (!loaded.ok()) return loaded;
  if (obj.triangles.empty()) return Status::error(no_triangles_message(in, obj));

  uint64_t specks = 0;
  // A triangle file keeps its collapsed triangles; mesh files go without them. They are counted so
  // that the closing line can mention them.
  if (is_mesh(format)) {
    specks = remove_point_triangles(&obj.triangles);
    // Checked a second time because an object that had triangles when loaded may have none left
    // now.
    if (obj.triangles.empty())
      return Status::error(in + ": every triangle is collapsed to a point");
  }
  // Comes after the removal, so in a mesh output a collapsed triangle at the origin can't stretch
  // the extent of an object lying away from it.
  if (cmd.normalize) normalize_to_unit_cube(&obj.triangles);
  // The turn comes last, when the object is otherwise finished in its Y-up form.
  if (turned_by_up(cmd, format)) turn_y_up_to_z_up(&obj.triangles);

  std::string bytes;
  // Starts out as success, which is what the triangle file branch leaves it at, as building those
  // bytes reports no failure.
  Status made;
  if (!is_mesh(format)) {
    bytes = triangle_file_bytes(obj.triangles);
  } else {
    made = export_mesh(obj.triangles, format, cmd.ascii, out, &bytes);
  }
  // Written whole or not at all: a failed run keeps an older OUT as it was.
  if (made.ok()) made = write_whole(out, bytes);
  if (!made.ok()) return made;

  // The count is taken after the removal, so it is the number of triangles in the file.
  std::string done = out + ": wrote " + counted(obj.triangles.size(), "triangle", "triangles");
  if (obj.meshes > 0) done += " from " + counted(obj.meshes, "mesh", "meshes");
  const std::string skipped = left_out_summary(obj);
  if (!skipped.empty()) done += "; left out " + skipped;
  if (specks > 0)
    done += "; left out " + counted(specks, "triangle", "triangles") + " collapsed to a point";
  io.say(done);
  return Status();
}

int convert_batch(const Command& cmd, const ProgramOutput& io) {
  if (cmd.out_dir) {
    std::error_code ec;
    // A folder that already exists is no error. One that can't be made ends the run here, before
    // any input is read.
    fs::create_directories(*cmd.out_dir, ec);
    if (ec) return io.fail(Status::error(*cmd.out_dir + ": " + ec.message()));
  }
  // Every file is tried; the run fails if one did.
  int status = kExitDone;
  for (const std::string& in : cmd.files) {
    const Status done = convert(cmd, in, batch_output(cmd, in), io);
    // Set only on failure, so a later success does not hide it. The message is written at once,
    // next to the lines of the files around it.
    if (!done.ok()) status = io.fail(done);
  }
  return status;
}

// A frame of --animation, made Y-up for --up z: there it says that the
// frames are Z-up, triangle files too.
Status load_frame(const Command& cmd, const std::string& path, ImportedObject* obj) {
  // Differs from load() in that it leaves out the is_mesh() test, so a .raw frame is turned too.
  // Formats that fix their own axis are left as they were read.
  const Status loaded = load_object(path, obj);
  if (loaded.ok() && cmd.up == UpAxis::kZ && !fixes_up_axis(format_from_name(path)))
    turn_z_up_to_y_up(&obj->triangles);
  return loaded;
}

// Writes the POV-Ray animation's files, each whole, committed all or none
// once all are written: a scene never stands beside another run's frames.
Status write_pov_animation(const Command& cmd, const std::vector<std::string>& files,
                           const SharedMesh& mesh) {
  // Depends on the number of frames, not on their names, so it gives the same list before and
  // after the frames are put in order.
  const std::vector<std::string> paths = animation_outputs(cmd);
  std::vector<std::unique_ptr<StagedFile>> staged(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    // The first two places are the scene and the .ini, so frame k is written to paths[k + 2]: with
    // three frames, paths[4] takes frame 2.
    const std::string text =
        i == 0   ? pov_animation_scene_text(mesh, paths[0], files.front(), files.back())
        : i == 1 ? pov_animation_ini_text(paths[0], mesh.frames(), cmd.bounce)
                 : pov_mesh_text(mesh, i - 2);
    Status written = StagedFile::create(paths[i], &staged[i]);
    if (written.ok()) written = staged[i]->write_all(text);
    // Returns with nothing committed, so no output name has changed yet, however many files were
    // already staged.
    if (!written.ok()) return written;
  }
  // commit_all() is given plain pointers. `staged` keeps ownership and has to outlive the call.
  std::vector<StagedFile*> all;
  for (const auto& s : staged) all.push_back(s.get());
  return StagedFile::commit_all(all);
}

// Writes the animation of the frames and says what it wrote.
Status animate(const Command& cmd, const ProgramOutput& io) {
  const std::string& out = *cmd.animation;
  // A copy, since the command is const and the names may be reordered in place. From here on
  // `files` is used rather than `cmd.files`, so that names and frames keep matching.
  std::vector<std::string> files = cmd.files;
  const std::string order = take_in_frame_order(&files);
  if (!order.empty()) io.say(order);
  SharedMesh mesh;
  // The callback loads frame i by its place in the reordered list. It keeps its object local and
  // hands over just the triangles, so one call leaves nothing behind for the next. A frame without
  // triangles fails by name here.
  const Status read = read_morph_frames(
      files,
      [&](size_t i, int, std::vector<Triangle>* triangles) {
        ImportedObject obj;
        const Status loaded = load_frame(cmd, files[i], &obj);
        if (!loaded.ok()) return loaded;
        if (obj.triangles.empty()) return Status::error(no_triangles_message(files[i], obj));
        *triangles = std::move(obj.triangles);
        return Status();
      },
      "an animation", 0, &mesh);
  if (!read.ok()) return read;
  // Every frame had triangles when read, so an empty result means that none of them was ever more
  // than a point.
  if (mesh.triangles() == 0)
    return Status::error(files[0] + ": every triangle is collapsed to a point in every frame");

  Status made;
  if (is_pov(out)) {
    made = write_pov_animation(cmd, files, mesh);
  } else {
    std::vector<std::string> names;
    // One name per frame, in the same order as the frames in `mesh`.
    for (const std::string& f : files) names.push_back(morph_frame_name(f));
    MorphTiming timing;
    // Without --fps the default of MorphTiming stays in force.
    if (cmd.fps) timing.fps = *cmd.fps;
    timing.bounce = cmd.bounce;
    std::string bytes;
    // check() let through .pov, .glb and .gltf, and the first was handled above, so what is not
    // .glb here is .gltf.
    made = morph_gltf_bytes(mesh, names, timing, format_from_name(out) == FileFormat::kGlb, out,
                            &bytes);
    if (made.ok()) made = write_whole(out, bytes);
  }
  if (!made.ok()) return made;
  std::string done = out + ": wrote " + counted(mesh.frames(), "frame", "frames") + " of " +
                     counted(mesh.triangles(), "triangle", "triangles");
  if (mesh.unseen > 0)
    done += "; left out " + counted(mesh.unseen, "triangle", "triangles") +
            " collapsed to a point in every frame";
  io.say(done);
  if (is_pov(out)) {
    // paths[2] exists because check() asked for at least one frame. With a single frame the list
    // has three entries and no range is named; from two frames on, the last .inc is named as well.
    const std::vector<std::string> paths = animation_outputs(cmd);
    io.say("with " + paths[1] + " and " + paths[2] +
           (paths.size() > 3 ? " to " + paths.back() : "") + "; render it with: povray " +
           std::string(file_name_of(paths[1])) + " (in its folder)");
  }
  return Status();
}

}  // namespace

int run_convert_command(const std::vector<std::string>& args, std::ostream& out,
                        std::ostream& err) {
  const ProgramOutput io(kConvertProgram, out, err);
  Command cmd;
  Status usable = parse(args, &cmd);
  // Help, version and counting write no files, so there is nothing to protect. This runs before
  // the command line is judged as a whole, so an overwrite gets the same hint and exit status as
  // any other usage error.
  if (usable.ok() && !cmd.help && !cmd.version && !cmd.count) usable = check_overwrites(cmd);
  if (const auto ended = io.end_command_line(usable, cmd.help, cmd.version, kHelpText))
    return *ended;
  // check() has made these modes exclude one another. count() and convert_batch() report file by
  // file and return an exit status themselves; animate() and convert() return a Status, which
  // io.end() reports and turns into one.
  if (cmd.count) return count(cmd, io);
  if (cmd.animation) return io.end(animate(cmd, io));
  if (cmd.to) return convert_batch(cmd, io);
  return io.end(convert(cmd, cmd.files[0], cmd.files[1], io));
}

}  // namespace tweenoid
