// The closest point of a triangle to a point in space, the distance
// computation behind every closest-point query of tweenoid-match.
//
// Written by hand (the ray library leaves distance computations to its
// caller) and in double precision: the point found must land on the
// target's surface to far better than a float's last bit, so that a vertex
// matched onto a surface point that is a vertex of the target comes out as
// exactly that vertex once rounded.
#ifndef TWEENOID_MATCH_CLOSEST_POINT_H_
#define TWEENOID_MATCH_CLOSEST_POINT_H_

namespace tweenoid {

// Sets `out` to the point of the triangle a b c (its inside and edges)
// closest to `p` and returns its squared distance from `p`. A triangle
// without area (a segment or a point) is taken as the segments between its
// corners, so every triangle gives a finite answer for finite input.
double closest_point_on_triangle(const double p[3], const double a[3], const double b[3],
                                 const double c[3], double out[3]);

}  // namespace tweenoid

#endif  // TWEENOID_MATCH_CLOSEST_POINT_H_
