// Finding a real client program (chromium, blender, povray) on PATH for
// the tests that try the files the companions write in it.
#ifndef TWEENOID_TESTS_SUPPORT_PROGRAM_PATH_H_
#define TWEENOID_TESTS_SUPPORT_PROGRAM_PATH_H_

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <sstream>
#include <string>

namespace tweenoid {

// The first of `names` that is an executable on PATH, as its path, or "".
inline std::string program_on_path(std::initializer_list<const char*> names) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    for (const char* name : names) {
      const std::filesystem::path p = std::filesystem::path(dir) / name;
      if (!dir.empty() && ::access(p.c_str(), X_OK) == 0) return p.string();
    }
  }
  return "";
}

}  // namespace tweenoid

#endif  // TWEENOID_TESTS_SUPPORT_PROGRAM_PATH_H_
