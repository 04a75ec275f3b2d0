// Frames in frame order. tweenoid names frame k of a morph with the first
// six characters of the output name, k in at least three digits and
// ".raw", and a shell sorts a pattern by the characters: past frame 999,
// morph*.raw gives morph100.raw morph1000.raw morph101.raw, and a GIF, a
// page or an animation of them would show frame 1000 in frame 101's place.
// The programs that make one file of a sequence take such names in the
// order of their numbers instead, and say so.
#ifndef TWEENOID_MESH_FRAME_ORDER_H_
#define TWEENOID_MESH_FRAME_ORDER_H_

#include <string>
#include <vector>

namespace tweenoid {

// Whether `names` are the frames of one morph given out of frame order:
// two or more names that are one prefix, a frame number and one ending
// (the prefix not ending in a digit, the ending not starting with one, the
// numbers all different in value), not in increasing order of their
// numbers. Then `*order` is set to the indices of the names in that order.
// Any other list (in order already, of other names, with one number twice
// as in m01.raw and m001.raw) gives false and is taken as it is.
bool out_of_frame_order(const std::vector<std::string>& names, std::vector<size_t>* order);

// Puts `*names` in frame order when they are out of it, and returns the
// line that says so ("taking the 1001 frames morph000.raw to morph1000.raw
// in frame order, not in the order given"), or "" when nothing changed.
std::string take_in_frame_order(std::vector<std::string>* names);

}  // namespace tweenoid

#endif  // TWEENOID_MESH_FRAME_ORDER_H_
