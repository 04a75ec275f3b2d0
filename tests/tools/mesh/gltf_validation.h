// Khronos' glTF validator, run from a test on a written file: the npm
// package gltf-validator, which the build installs into its own folder when
// npm is there (see tools/mesh/CMakeLists.txt), driven by
// tests/tools/mesh/gltf_validator/validate.js.
#ifndef TWEENOID_TESTS_TOOLS_MESH_GLTF_VALIDATION_H_
#define TWEENOID_TESTS_TOOLS_MESH_GLTF_VALIDATION_H_

#include <cstdlib>
#include <string>

#include "support/run_program.h"

namespace tweenoid {

struct GltfValidation {
  bool ran = false;  // the validator read the file and reported
  int errors = -1;
  int warnings = -1;
  std::string report;  // its line of JSON, or what went wrong
};

inline bool gltf_validator_available() {
#ifdef TWEENOID_GLTF_VALIDATOR
  return true;
#else
  return false;
#endif
}

inline std::string gltf_validator_missing() {
  return "npm or node was not found when the build was configured, so Khronos' glTF validator "
         "(npm package gltf-validator) is not installed";
}

// The number after "\"KEY\":" in `json`, or -1.
inline int json_count(const std::string& json, const std::string& key) {
  const size_t at = json.find("\"" + key + "\":");
  if (at == std::string::npos) return -1;
  return std::atoi(json.c_str() + at + key.size() + 3);
}

inline GltfValidation validate_gltf(const std::string& path) {
  GltfValidation v;
#ifdef TWEENOID_GLTF_VALIDATOR
  const ProgramRun r =
      run_program(TWEENOID_NODE, {TWEENOID_GLTF_VALIDATOR, TWEENOID_GLTF_VALIDATOR_MODULES, path});
  v.report = r.out + r.err;
  v.ran = r.exit_code == 0;
  v.errors = json_count(r.out, "errors");
  v.warnings = json_count(r.out, "warnings");
#else
  v.report = gltf_validator_missing() + ": " + path;
#endif
  return v;
}

}  // namespace tweenoid

#endif  // TWEENOID_TESTS_TOOLS_MESH_GLTF_VALIDATION_H_
