#include "convert/convert_command.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "convert/mesh_io.h"
#include "convert/normalize.h"
#include "platform/staged_file.h"

namespace tweenoid {

namespace {

constexpr char kProgram[] = "tweenoid-convert";

constexpr char kHelp[] =
    "Usage: tweenoid-convert [--normalize] IN OUT\n"
    "       tweenoid-convert --count FILE\n"
    "Converts between triangle files (.raw), the objects and frames of tweenoid,\n"
    "and the mesh files of modelling programs and viewers. The file name endings,\n"
    "in any case, say the formats.\n"
    "\n"
    "  IN   a triangle file (.raw) or any mesh file Open Asset Import Library\n"
    "       reads: .obj, .stl (text or binary), .ply, .gltf, .glb, .off, and more\n"
    "  OUT  a triangle file (.raw), or .obj, .stl (binary), .ply (binary),\n"
    "       .gltf (one file, its buffer embedded) or .glb\n"
    "\n"
    "  --normalize  centre the object at the origin and scale it so that its\n"
    "               largest extent spans exactly -1 to 1\n"
    "  --count      print the number of triangles in FILE (for a mesh file, the\n"
    "               triangles a conversion would write) and nothing else\n"
    "  --help       show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Polygons are cut into triangles with their winding kept, node transforms\n"
    "are applied, points and lines are left out. Mesh files get no triangles\n"
    "whose three vertices are one point (the origin triangles of a morph between\n"
    "objects of unequal size). The output appears only when it is complete.\n"
    "\n"
    "Exit status: 0 done, 1 a file could not be read or written or had no\n"
    "triangles, 2 the command line was wrong.\n";

struct Command {
  bool help = false;
  bool version = false;
  bool count = false;
  bool normalize = false;
  std::vector<std::string> files;
};

// Returns an empty string when the arguments make a command, else what is
// wrong with them.
std::string parse(const std::vector<std::string>& args, Command* cmd) {
  bool options = true;
  for (const std::string& a : args) {
    if (options && a == "--") {
      options = false;
    } else if (options && (a == "--help" || a == "-h")) {
      cmd->help = true;
    } else if (options && a == "--version") {
      cmd->version = true;
    } else if (options && a == "--count") {
      cmd->count = true;
    } else if (options && a == "--normalize") {
      cmd->normalize = true;
    } else if (options && a.size() > 1 && a[0] == '-') {
      return "unknown option '" + a + "'";
    } else {
      cmd->files.push_back(a);
    }
  }
  if (cmd->help || cmd->version) return "";
  const size_t n = cmd->files.size();
  if (cmd->count) {
    if (cmd->normalize) return "--count and --normalize do not go together";
    if (n != 1) return n == 0 ? "--count needs a FILE" : "--count takes one FILE";
    return "";
  }
  if (n == 0) return "missing IN and OUT";
  if (n == 1) return "missing OUT after '" + cmd->files[0] + "'";
  if (n > 2) return "one IN and one OUT, not " + std::to_string(n) + " files";
  if (format_from_name(cmd->files[1]) == FileFormat::kOtherMesh) {
    return "'" + cmd->files[1] + "': OUT must end in .raw, .obj, .stl, .ply, .gltf or .glb";
  }
  return "";
}

std::string counted(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string left_out(const ImportedObject& obj) {
  std::string s;
  if (obj.points > 0) s = counted(obj.points, "point", "points");
  if (obj.lines > 0) s += (s.empty() ? "" : " and ") + counted(obj.lines, "line", "lines");
  return s;
}

// The one place a conversion's failure becomes a message.
int fail(std::ostream& err, const std::string& message) {
  err << kProgram << ": " << message << "\n";
  return kExitFileError;
}

int count(const std::string& path, std::ostream& out, std::ostream& err) {
  ImportedObject obj;
  std::string error;
  if (!load_object(path, &obj, &error)) return fail(err, error);
  out << obj.triangles.size() << "\n";
  return kExitDone;
}

int convert(const Command& cmd, std::ostream& err) {
  const std::string& in = cmd.files[0];
  const std::string& out = cmd.files[1];
  const FileFormat format = format_from_name(out);
  ImportedObject obj;
  std::string error;
  if (!load_object(in, &obj, &error)) return fail(err, error);
  const std::string skipped = left_out(obj);
  if (obj.triangles.empty()) {
    return fail(err, in + ": no triangles" + (skipped.empty() ? "" : " (only " + skipped + ")"));
  }

  uint64_t specks = 0;
  if (format != FileFormat::kTriangles) {
    specks = remove_point_triangles(&obj.triangles);
    if (obj.triangles.empty()) return fail(err, in + ": every triangle is collapsed to a point");
  }
  if (cmd.normalize) normalize_to_unit_cube(&obj.triangles);

  std::string bytes;
  if (format == FileFormat::kTriangles) {
    bytes = triangle_file_bytes(obj.triangles);
  } else if (!export_mesh(obj.triangles, format, out, &bytes, &error)) {
    return fail(err, error);
  }
  // Written whole or not at all: a failed run keeps an older OUT as it was.
  const std::unique_ptr<StagedFile> staged = StagedFile::create(out);
  if (!staged || !staged->write_all(bytes) || !staged->commit()) return fail(err, out + ": " + std::strerror(errno));

  err << kProgram << ": " << out << ": wrote " << counted(obj.triangles.size(), "triangle", "triangles");
  if (obj.meshes > 0) err << " from " << counted(obj.meshes, "mesh", "meshes");
  if (!skipped.empty()) err << "; left out " << skipped;
  if (specks > 0) err << "; left out " << counted(specks, "triangle", "triangles") << " collapsed to a point";
  err << "\n";
  return kExitDone;
}

}  // namespace

int run_convert_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Command cmd;
  const std::string wrong = parse(args, &cmd);
  if (!wrong.empty()) {
    err << kProgram << ": " << wrong << "\n"
        << "Try '" << kProgram << " --help' for more information.\n";
    return kExitUsage;
  }
  if (cmd.help) {
    out << kHelp;
    return kExitDone;
  }
  if (cmd.version) {
    out << kProgram << " " << TWEENOID_VERSION << "\n";
    return kExitDone;
  }
  if (cmd.count) return count(cmd.files[0], out, err);
  return convert(cmd, err);
}

}  // namespace tweenoid
