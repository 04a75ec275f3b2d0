#include "match/target_surface.h"

#include <embree3/rtcore.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "match/closest_point.h"

namespace tweenoid {

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The closest-point search radius is kept this much (relative) above the
// best distance: more than the float rounding of Embree's box distances.
constexpr double kRadiusMargin = 1e-5;

// The query for point p, at Embree's float precision, with no bound on its
// radius; *rounding is how far the floats moved it (summed over the axes),
// which the radii searched must allow for.
RTCPointQuery point_query(const double p[3], double* rounding) {
  RTCPointQuery query;
  query.x = static_cast<float>(p[0]);
  query.y = static_cast<float>(p[1]);
  query.z = static_cast<float>(p[2]);
  query.time = 0;
  query.radius = kInfinity;
  const float asked[3] = {query.x, query.y, query.z};
  *rounding = 0;
  for (int i = 0; i < 3; ++i) *rounding += std::fabs(p[i] - asked[i]);
  return query;
}

// The float radius to search so that no triangle within `distance` of the
// point asked is dropped by Embree's float box distances.
float search_radius(double distance, double rounding) {
  return std::nextafter(static_cast<float>((distance + rounding) * (1 + kRadiusMargin)), kInfinity);
}

void cross(const double u[3], const double v[3], double out[3]) {
  out[0] = u[1] * v[2] - u[2] * v[1];
  out[1] = u[2] * v[0] - u[0] * v[2];
  out[2] = u[0] * v[1] - u[1] * v[0];
}

double dot(const double u[3], const double v[3]) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }

// What a ray's filter function keeps. The context comes first: Embree
// hands its address back to the filter.
struct RayRecord {
  RTCIntersectContext context;
  bool farthest = false;
  bool found = false;
  float t = 0;
  unsigned prim = 0;
};

// Records each hit and rejects it, so that the search visits them all.
void record_hit(const RTCFilterFunctionNArguments* args) {
  RayRecord* r = reinterpret_cast<RayRecord*>(const_cast<RTCIntersectContext*>(args->context));
  for (unsigned i = 0; i < args->N; ++i) {
    if (args->valid[i] == 0) continue;
    const float t = RTCRayN_tfar(args->ray, args->N, i);
    const unsigned prim = RTCHitN_primID(args->hit, args->N, i);
    const bool better = r->farthest ? t > r->t : t < r->t;
    if (!r->found || better || (t == r->t && prim < r->prim)) {
      r->found = true;
      r->t = t;
      r->prim = prim;
    }
    args->valid[i] = 0;
  }
}

void report_error(void* user, RTCError, const char* text) {
  std::string* message = static_cast<std::string*>(user);
  if (message->empty()) *message = text ? text : "unknown error";
}

}  // namespace

struct TargetSurface::Impl {
  RTCDevice device = nullptr;
  RTCScene scene = nullptr;
  std::vector<Triangle> triangles;
  std::string library_error;

  ~Impl() {
    if (scene) rtcReleaseScene(scene);
    if (device) rtcReleaseDevice(device);
  }

  void corners(unsigned prim, double a[3], double b[3], double c[3]) const {
    const float* v = triangles[prim].c;
    for (int i = 0; i < 3; ++i) {
      a[i] = v[i];
      b[i] = v[3 + i];
      c[i] = v[6 + i];
    }
  }

  // Casts the ray and returns the kept hit's distance along `direction`
  // from `origin`, or a negative number when there is none.
  double cast(const double origin[3], const double direction[3], bool farthest) const {
    RayRecord record;
    rtcInitIntersectContext(&record.context);
    record.farthest = farthest;
    RTCRayHit rh;
    rh.ray.org_x = static_cast<float>(origin[0]);
    rh.ray.org_y = static_cast<float>(origin[1]);
    rh.ray.org_z = static_cast<float>(origin[2]);
    rh.ray.dir_x = static_cast<float>(direction[0]);
    rh.ray.dir_y = static_cast<float>(direction[1]);
    rh.ray.dir_z = static_cast<float>(direction[2]);
    rh.ray.tnear = 0;
    rh.ray.tfar = kInfinity;
    rh.ray.time = 0;
    rh.ray.mask = 0xFFFFFFFFu;
    rh.ray.id = 0;
    rh.ray.flags = 0;
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(scene, &record.context, &rh);
    if (!record.found) return -1;

    // The ray's own intersection with the kept triangle's plane.
    double a[3], b[3], c[3], ab[3], ac[3], n[3], ao[3];
    corners(record.prim, a, b, c);
    for (int i = 0; i < 3; ++i) {
      ab[i] = b[i] - a[i];
      ac[i] = c[i] - a[i];
      ao[i] = a[i] - origin[i];
    }
    cross(ab, ac, n);
    const double across = dot(n, direction);
    const double scale = std::sqrt(dot(n, n) * dot(direction, direction));
    if (std::fabs(across) > kGrazingCosine * scale) {
      const double t = dot(n, ao) / across;
      if (t >= 0) return t;
    }
    return record.t;
  }
};

Status check_coordinate_range(const std::vector<Triangle>& triangles, const std::string& name) {
  for (const Triangle& t : triangles) {
    for (float v : t.c) {
      if (std::fabs(v) > kLargestCoordinate) {
        return Status::error(name +
                             ": a coordinate is beyond 1e18, more than the ray library takes");
      }
    }
  }
  return Status();
}

TargetSurface::TargetSurface(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TargetSurface::~TargetSurface() = default;

Status TargetSurface::build(const std::vector<Triangle>& triangles, const std::string& name,
                            std::unique_ptr<TargetSurface>* surface) {
  if (triangles.size() > std::numeric_limits<unsigned>::max() / 3) {
    return Status::error(name + ": " + std::to_string(triangles.size()) +
                         " triangles are too many to search");
  }
  const Status in_range = check_coordinate_range(triangles, name);
  if (!in_range.ok()) return in_range;
  std::unique_ptr<Impl> s(new Impl);
  s->triangles = triangles;
  s->device = rtcNewDevice("verbose=0");
  if (!s->device) {
    return Status::error(name + ": the ray library cannot start (" +
                         std::to_string(rtcGetDeviceError(nullptr)) + ")");
  }
  rtcSetDeviceErrorFunction(s->device, report_error, &s->library_error);
  s->scene = rtcNewScene(s->device);
  // Robust mode: the watertight triangle test, so that a ray through a
  // shared edge or corner cannot slip between the triangles.
  rtcSetSceneFlags(s->scene, RTC_SCENE_FLAG_ROBUST);
  const unsigned count = static_cast<unsigned>(triangles.size());
  RTCGeometry geometry = rtcNewGeometry(s->device, RTC_GEOMETRY_TYPE_TRIANGLE);
  float* vertices = static_cast<float*>(rtcSetNewGeometryBuffer(
      geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), 3 * count));
  unsigned* indices = static_cast<unsigned*>(rtcSetNewGeometryBuffer(
      geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), count));
  if (vertices && indices) {
    for (unsigned i = 0; i < count; ++i) {
      for (int k = 0; k < 9; ++k) vertices[9 * static_cast<size_t>(i) + k] = triangles[i].c[k];
      for (unsigned k = 0; k < 3; ++k) indices[3 * static_cast<size_t>(i) + k] = 3 * i + k;
    }
    rtcSetGeometryIntersectFilterFunction(geometry, record_hit);
    rtcCommitGeometry(geometry);
    rtcAttachGeometry(s->scene, geometry);
  }
  rtcReleaseGeometry(geometry);
  rtcCommitScene(s->scene);
  if (!s->library_error.empty())
    return Status::error(name + ": the ray library failed: " + s->library_error);
  surface->reset(new TargetSurface(std::move(s)));
  return Status();
}

bool TargetSurface::outermost_hit(const double origin[3], const double direction[3],
                                  double out[3]) const {
  const double t = impl_->cast(origin, direction, true);
  if (t < 0) return false;
  for (int i = 0; i < 3; ++i) out[i] = origin[i] + t * direction[i];
  return true;
}

bool TargetSurface::nearest_hit_on_line(const double origin[3], const double direction[3],
                                        double out[3]) const {
  const double backwards[3] = {-direction[0], -direction[1], -direction[2]};
  const double ahead = impl_->cast(origin, direction, false);
  const double behind = impl_->cast(origin, backwards, false);
  if (ahead < 0 && behind < 0) return false;
  const bool forth = ahead >= 0 && (behind < 0 || ahead <= behind);
  const double t = forth ? ahead : -behind;
  for (int i = 0; i < 3; ++i) out[i] = origin[i] + t * direction[i];
  return true;
}

namespace {

struct ClosestRecord {
  const std::vector<Triangle>* triangles;
  double p[3];
  double rounding = 0;  // how far Embree's float query point lies from p, at most
  bool found = false;
  double distance2 = 0;
  unsigned prim = 0;
  double point[3] = {0, 0, 0};
};

bool visit_triangle(RTCPointQueryFunctionArguments* args) {
  ClosestRecord* r = static_cast<ClosestRecord*>(args->userPtr);
  const unsigned prim = args->primID;
  const float* v = (*r->triangles)[prim].c;
  const double a[3] = {v[0], v[1], v[2]}, b[3] = {v[3], v[4], v[5]}, c[3] = {v[6], v[7], v[8]};
  double q[3];
  // Embree calls for every triangle of a leaf it visits: the distance to
  // the triangle's box, a bound from below, spares most of them the exact
  // computation.
  if (r->found) {
    double box2 = 0;
    for (int i = 0; i < 3; ++i) {
      const double lo = std::min(a[i], std::min(b[i], c[i])),
                   hi = std::max(a[i], std::max(b[i], c[i]));
      const double gap = r->p[i] < lo ? lo - r->p[i] : (r->p[i] > hi ? r->p[i] - hi : 0);
      box2 += gap * gap;
    }
    if (box2 > r->distance2) return false;
  }
  const double d2 = closest_point_on_triangle(r->p, a, b, c, q);
  if (r->found && (d2 > r->distance2 || (d2 == r->distance2 && prim > r->prim))) return false;
  r->found = true;
  r->distance2 = d2;
  r->prim = prim;
  for (int i = 0; i < 3; ++i) r->point[i] = q[i];
  const float radius = search_radius(std::sqrt(d2), r->rounding);
  if (!(radius < args->query->radius)) return false;
  args->query->radius = radius;
  return true;
}

}  // namespace

unsigned TargetSurface::closest_point(const double p[3], double out[3], double reach) const {
  ClosestRecord record;
  record.triangles = &impl_->triangles;
  for (int i = 0; i < 3; ++i) record.p[i] = p[i];
  RTCPointQuery query = point_query(p, &record.rounding);
  RTCPointQueryContext context;
  if (reach < kLargestCoordinate * 4) {
    // Every triangle within the reach is looked at (the radius is a little
    // more, for Embree's float box distances); one farther may be too, and
    // is kept only when it is no farther than the reach.
    ClosestRecord bounded = record;
    query.radius = search_radius(reach, record.rounding);
    rtcInitPointQueryContext(&context);
    rtcPointQuery(impl_->scene, &query, &context, visit_triangle, &bounded);
    if (bounded.found && bounded.distance2 <= reach * reach) {
      for (int i = 0; i < 3; ++i) out[i] = bounded.point[i];
      return bounded.prim;
    }
  }
  query.radius = kInfinity;
  rtcInitPointQueryContext(&context);
  rtcPointQuery(impl_->scene, &query, &context, visit_triangle, &record);
  for (int i = 0; i < 3; ++i) out[i] = record.point[i];
  return record.prim;
}

namespace {

struct WithinRecord {
  const std::vector<Triangle>* triangles;
  double p[3];
  double radius2 = 0;
  bool found = false;
};

bool visit_within(RTCPointQueryFunctionArguments* args) {
  WithinRecord* r = static_cast<WithinRecord*>(args->userPtr);
  if (r->found) return false;
  const float* v = (*r->triangles)[args->primID].c;
  const double a[3] = {v[0], v[1], v[2]}, b[3] = {v[3], v[4], v[5]}, c[3] = {v[6], v[7], v[8]};
  double q[3];
  if (closest_point_on_triangle(r->p, a, b, c, q) > r->radius2) return false;
  // Found: a radius of 0 lets the search pass over every other node.
  r->found = true;
  args->query->radius = 0;
  return true;
}

}  // namespace

bool TargetSurface::within(const double p[3], double radius) const {
  WithinRecord record;
  record.triangles = &impl_->triangles;
  for (int i = 0; i < 3; ++i) record.p[i] = p[i];
  record.radius2 = radius * radius;
  double rounding;
  RTCPointQuery query = point_query(p, &rounding);
  // Embree's float box distances must not drop a triangle the exact test
  // takes: the radius it searches is a little more than asked.
  query.radius = search_radius(radius, rounding);
  RTCPointQueryContext context;
  rtcInitPointQueryContext(&context);
  rtcPointQuery(impl_->scene, &query, &context, visit_within, &record);
  return record.found;
}

bool TargetSurface::grid_within(const double a[3], const double b[3], const double c[3], int n,
                                double reach) const {
  for (int i = 0; i <= n; ++i) {
    for (int j = 0; i + j <= n; ++j) {
      if ((i == 0 && j == 0) || i == n || j == n) continue;  // the corners
      const double u = static_cast<double>(i) / n, w = static_cast<double>(j) / n;
      double p[3];
      for (int x = 0; x < 3; ++x) p[x] = a[x] + u * (b[x] - a[x]) + w * (c[x] - a[x]);
      if (!within(p, reach)) return false;
    }
  }
  return true;
}

}  // namespace tweenoid
