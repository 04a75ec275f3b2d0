// Which way is up. Triangle files, like glTF, have +Y up; many modelling
// programs export STL, PLY and OBJ with +Z up (Blender's STL and PLY do), so
// that two objects from one scene would morph turned by 90 degrees into
// each other. These turn an object a quarter turn about the x axis, exactly:
// the coordinates only change places and sign.
#ifndef TWEENOID_MESH_UP_AXIS_H_
#define TWEENOID_MESH_UP_AXIS_H_

#include <string_view>
#include <vector>

#include "geometry/triangle_list.h"

namespace tweenoid {

enum class UpAxis { kY, kZ };

// Reads "y" or "z" (either case). Returns false for anything else.
bool parse_up_axis(std::string_view text, UpAxis* out);

// A Z-up object made Y-up: (x, y, z) becomes (x, z, -y). A coordinate of
// zero stays +0 (so frame files show no "-0.0000" for it).
void turn_z_up_to_y_up(std::vector<Triangle>* triangles);

// The way back: (x, y, z) becomes (x, -z, y), again without making -0.
void turn_y_up_to_z_up(std::vector<Triangle>* triangles);

}  // namespace tweenoid

#endif  // TWEENOID_MESH_UP_AXIS_H_
