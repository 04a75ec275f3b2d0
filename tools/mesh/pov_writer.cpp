/*
 * Writes a shared mesh as POV-Ray text: one frame as a mesh2, a whole still scene around it, or
 * the scene, settings and file names of an animation whose frames are include files. Nothing here
 * opens a file; the functions return strings and paths for the caller to write. Points, normals
 * and the sphere that places the camera all have z negated, and must change together or the camera
 * would aim at a mirror image. The animation's paths, scene and settings also have to agree on the
 * stem, the digits and the number of frames.
 */
#include "mesh/pov_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "text/file_names.h"

namespace tweenoid {

namespace {

// The first view, as tweenoid-view's pictures and page: degrees.
constexpr double kAzimuth = 35;
constexpr double kElevation = 25;
// Sets both the camera's distance and its angle in scene_setting(), so that the two stay matched.
constexpr double kFieldOfView = 30;  // across the shorter side of the picture
constexpr double kFitMargin = 1.15;  // room around the object's sphere
constexpr double kPi = 3.14159265358979323846;
// Shared by the paths and by the scene's str() call, which must build the same names.
constexpr int kFrameDigits = 3;  // frame numbers in .inc names, as tweenoid's
constexpr int kWidth = 640;      // the animation's pictures
constexpr int kHeight = 480;

// The shortest text that reads back as the same float.
std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", v);
  return buf;
}

// Appends a point in POV-Ray's left-handed frame: z negated (from +0 so
// that no -0 appears), every float as its shortest exact text.
void append_point(const float* xyz, std::string* out) {
  // A float's shortest text takes at most 15 characters, so three with their four marks need 49.
  // The marks are stored without a bounds check and rely on this room.
  char buf[64];
  char* p = buf;
  *p++ = '<';
  for (int k = 0; k < 3; ++k) {
    const float v = k == 2 ? 0.0f - xyz[2] : xyz[k];
    p = std::to_chars(p, buf + sizeof buf, v).ptr;
    *p++ = k == 2 ? '>' : ',';
  }
  out->append(buf, p);
}

// Appends a unit normal, turned the same way, to six digits: plenty for
// shading.
void append_normal(const float* n, std::string* out) {
  char buf[64];
  const int len = std::snprintf(buf, sizeof buf, "<%.6g,%.6g,%.6g>", n[0], n[1], 0.0f - n[2]);
  out->append(buf, static_cast<size_t>(len));
}

void append_face(const uint32_t* v, std::string* out) {
  // Three indices of up to 10 digits and four marks take 34 characters. The corners keep their
  // order, although negating z reverses the way they turn.
  char buf[48];
  char* p = buf;
  *p++ = '<';
  for (int k = 0; k < 3; ++k) {
    p = std::to_chars(p, buf + sizeof buf, v[k]).ptr;
    *p++ = k == 2 ? '>' : ',';
  }
  out->append(buf, p);
}

// Text as a POV-Ray string literal.
std::string pov_string(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The sphere around the box of every frame's points, in POV-Ray's frame.
struct Sphere {
  double centre[3];
  double radius;
};

// The radius is half the box's diagonal: a box 2 by 2 by 2 gives sqrt(12) / 2, about 1.73.
Sphere bounding_sphere(const SharedMesh& mesh) {
  double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
  for (const std::vector<float>& pos : mesh.positions) {
    for (size_t i = 0; i < pos.size(); i += 3) {
      for (int k = 0; k < 3; ++k) {
        const double v = k == 2 ? -double{pos[i + k]} : double{pos[i + k]};
        lo[k] = std::min(lo[k], v);
        hi[k] = std::max(hi[k], v);
      }
    }
  }
  Sphere s{{0, 0, 0}, 0};
  // Without any point the limits are still infinite and crossed, and the sphere stays at the
  // origin with radius 0.
  if (!(lo[0] <= hi[0])) return s;
  double d2 = 0;
  for (int k = 0; k < 3; ++k) {
    s.centre[k] = (lo[k] + hi[k]) / 2;
    d2 += (hi[k] - lo[k]) * (hi[k] - lo[k]);
  }
  s.radius = std::sqrt(d2) / 2;
  return s;
}

// Everything of a scene but the object: the camera fitted to `mesh`, the
// lights, the background and the texture Tweenoid_Texture.
std::string scene_setting(const SharedMesh& mesh) {
  const Sphere s = bounding_sphere(mesh);
  // An object of no size would otherwise put the eye on the point it looks at, leaving the camera
  // no direction.
  const double radius = std::max(s.radius, 1e-6);
  // The sine, not the tangent, makes the view cone touch the sphere itself: radius 1 gives 1.15 /
  // sin(15 degrees), about 4.44.
  const double distance = kFitMargin * radius / std::sin(kFieldOfView / 2 * kPi / 180);
  const double az = kAzimuth * kPi / 180, el = kElevation * kPi / 180;
  // Towards the eye, right-handed (x, y, z) with z negated.
  const double eye[3] = {std::cos(el) * std::sin(az), std::sin(el), -std::cos(el) * std::cos(az)};
  auto vec = [](double x, double y, double z) {
    return "<" + number(x) + ", " + number(y) + ", " + number(z) + ">";
  };
  std::string t;
  t += "#version 3.7;\n";
  t += "global_settings { assumed_gamma 1.0 }\n\n";
  t += "#declare Tweenoid_Centre = " + vec(s.centre[0], s.centre[1], s.centre[2]) + ";\n";
  t += "#declare Tweenoid_Eye = Tweenoid_Centre + " +
       vec(eye[0] * distance, eye[1] * distance, eye[2] * distance) + ";\n";
  t += "// A " + number(kFieldOfView) +
       "-degree view across the shorter side of the picture, at any size.\n";
  t += "#declare Tweenoid_Aspect = image_width / image_height;\n";
  // POV-Ray's angle spans the picture's width, so a wide picture needs a larger one to keep 30
  // degrees across its height: 640 by 480 gives about 39.3. In a tall picture max() leaves the
  // width at 30.
  t += "camera {\n  perspective\n  location Tweenoid_Eye\n  look_at Tweenoid_Centre\n"
       "  right x * Tweenoid_Aspect\n  angle 2 * degrees(atan(tan(radians(" +
       number(kFieldOfView / 2) + ")) * max(1, Tweenoid_Aspect)))\n}\n";
  t += "// A light at the eye and one from above.\n";
  t += "light_source { Tweenoid_Eye color rgb 0.7 }\n";
  // Offsets grow with the distance, so the light falls alike on objects of any size.
  t += "light_source { Tweenoid_Centre + " + vec(-distance, 2 * distance, -distance) +
       " color rgb 0.5 }\n";
  // The colours of the page of tweenoid-view.
  t += "background { color srgb <0.125, 0.141, 0.173> }\n";
  t += "#declare Tweenoid_Texture = texture {\n  pigment { color srgb <0.784, 0.816, 0.863> }\n"
       "  finish { ambient 0.08 diffuse 0.75 specular 0.15 roughness 0.05 }\n}\n\n";
  return t;
}

}  // namespace

// There is one normal per point, in the same order, so the face indices serve for both and no
// normal_indices are needed. `frame` must be one the mesh holds.
std::string pov_mesh_text(const SharedMesh& mesh, size_t frame) {
  const size_t v = mesh.vertices();
  std::string t;
  // An estimate to spare reallocations, not a limit.
  t.reserve(v * 64 + mesh.indices.size() * 8 + 256);
  t += "mesh2 {\n  vertex_vectors { " + std::to_string(v);
  for (uint32_t i = 0; i < v; ++i) {
    t += ",\n    ";
    append_point(mesh.position(frame, i), &t);
  }
  t += "\n  }\n  normal_vectors { " + std::to_string(v);
  const std::vector<float>& normals = mesh.normals[frame];
  for (size_t i = 0; i < v; ++i) {
    t += ",\n    ";
    append_normal(&normals[3 * i], &t);
  }
  t += "\n  }\n  face_indices { " + std::to_string(mesh.triangles());
  for (size_t i = 0; i < mesh.indices.size(); i += 3) {
    t += ",\n    ";
    append_face(&mesh.indices[i], &t);
  }
  t += "\n  }\n}\n";
  return t;
}

std::string pov_scene_text(const SharedMesh& mesh, const std::string& scene) {
  std::string t = "// A POV-Ray scene, made by tweenoid-convert " TWEENOID_VERSION
                  ". Render it with\n//   povray " +
                  std::string(file_name_of(scene)) +
                  " +W800 +H600\n// (320 by 240 without +W and +H).\n";
  // Comes before the object, which uses the texture declared here.
  t += scene_setting(mesh);
  t += "object {\n" + pov_mesh_text(mesh, 0) + "  texture { Tweenoid_Texture }\n}\n";
  return t;
}

std::vector<std::string> pov_animation_paths(const std::string& scene, size_t frames) {
  const std::string folder(folder_of(scene));
  const std::string stem = file_stem(scene);
  std::vector<std::string> paths = {scene, folder + stem + ".ini"};
  for (size_t k = 0; k < frames; ++k) {
    char digits[32];
    // Three digits are a minimum: frame 7 ends in 007, frame 1000 in 1000.
    std::snprintf(digits, sizeof digits, "%0*zu", kFrameDigits, k);
    paths.push_back(folder + stem + digits + ".inc");
  }
  return paths;
}

std::string pov_animation_scene_text(const SharedMesh& mesh, const std::string& scene,
                                     const std::string& first, const std::string& last) {
  const std::string stem = file_stem(scene);
  const size_t n = mesh.frames();
  std::string t = "// The morph " + std::string(file_name_of(first)) + " to " +
                  std::string(file_name_of(last)) +
                  " as a POV-Ray animation, made by tweenoid-convert " TWEENOID_VERSION
                  ".\n// Render it with\n//   povray " +
                  stem + ".ini\n// in this folder. Frame k is " + stem +
                  "kkk.inc, the camera fitted to every frame.\n";
  t += scene_setting(mesh);
  t += "#declare Tweenoid_Frames = " + std::to_string(n) + ";\n";
  t += "// Past the last frame (forth and back), the frames come again backwards.\n";
  t += "#declare Tweenoid_Frame = frame_number;\n";
  // With 4 frames, numbers 4 and 5 become 2 * 3 - 4 = 2 and 1.
  t += "#if (Tweenoid_Frame >= Tweenoid_Frames)\n"
       "  #declare Tweenoid_Frame = 2 * (Tweenoid_Frames - 1) - Tweenoid_Frame;\n#end\n";
  // A negative length has str() pad with zeros, matching the names from pov_animation_paths().
  t += "object {\n  #include concat(" + pov_string(stem) + ", str(Tweenoid_Frame, -" +
       std::to_string(kFrameDigits) + ", 0), \".inc\")\n  texture { Tweenoid_Texture }\n}\n";
  return t;
}

std::string pov_animation_ini_text(const std::string& scene, size_t frames, bool bounce) {
  const std::string name(file_name_of(scene));
  // Forth and back stops one short of frame 0, so a looped film doesn't show it twice: 4 frames
  // give 0 to 5, shown as 0 1 2 3 2 1. Fewer than two frames are handled first, since the unsigned
  // subtraction would wrap.
  const size_t last = frames < 2 ? 0 : bounce ? 2 * (frames - 1) - 1 : frames - 1;
  return "; Renders the frames of " + name + ", in this folder: povray " + file_stem(scene) +
         ".ini\n"
         "Input_File_Name=" +
         pov_string(name) + "\nOutput_File_Name=" + pov_string(file_stem(scene)) +
         "\nOutput_File_Type=N\nInitial_Frame=0\nFinal_Frame=" + std::to_string(last) +
         "\nWidth=" + std::to_string(kWidth) + "\nHeight=" + std::to_string(kHeight) +
         "\nAntialias=on\n; Display=on shows each frame as it is drawn.\nDisplay=off\n";
}

}  // namespace tweenoid
