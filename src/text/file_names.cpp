/*
 * Splits and joins paths purely as text, the views returned pointing into the caller's path, which
 * must outlive them.
 */
#include "text/file_names.h"

#include "text/ascii.h"

namespace tweenoid {

std::string_view file_name_of(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view folder_of(std::string_view path) {
  // Taken by length from file_name_of, so folder and name put together always give `path` back.
  return path.substr(0, path.size() - file_name_of(path).size());
}

std::string file_stem(std::string_view path) {
  std::string_view name = file_name_of(path);
  const size_t dot = name.rfind('.');
  // A dot at position 0 begins a hidden name, not an ending.
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return std::string(name);
}

bool has_ending(std::string_view name, std::string_view ending) {
  if (name.size() < ending.size()) return false;
  // Leaves just the last ending.size() bytes, so both texts compare from index 0.
  name.remove_prefix(name.size() - ending.size());
  for (size_t i = 0; i < ending.size(); ++i) {
    if (to_lower_ascii(name[i]) != to_lower_ascii(ending[i])) return false;
  }
  return true;
}

std::string path_in(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '/') path += '/';
  return path += name;
}

}  // namespace tweenoid
