// The parts of a file name that the programs take apart and put together:
// its folder, its own name, its stem and ending, as text ('/' separates
// folders). Nothing here looks at the file system.
#ifndef TWEENOID_TEXT_FILE_NAMES_H_
#define TWEENOID_TEXT_FILE_NAMES_H_

#include <string>
#include <string_view>

namespace tweenoid {

// The name after the last '/' of `path` ("a.raw" of "out/a.raw"), all of
// it when it has none, "" when it ends in '/'.
std::string_view file_name_of(std::string_view path);

// What comes before file_name_of(path): the folder with its last '/'
// ("out/" of "out/a.raw"), "" for a name without one.
std::string_view folder_of(std::string_view path);

// The file name without its ending, the ending beginning at its last '.'
// when that is not its first character: "morph012" of "out/morph012.raw",
// "v1.2" of "v1.2.raw", ".raw" of ".raw".
std::string file_stem(std::string_view path);

// Whether `name` ends in `ending`, letters compared without regard to
// case (ASCII): "CUBE.RAW" ends in ".raw".
bool has_ending(std::string_view name, std::string_view ending);

// `name` in the folder `folder`: joined by one '/' unless the folder ends
// in one already; `name` alone when the folder is "".
std::string path_in(std::string_view folder, std::string_view name);

}  // namespace tweenoid

#endif  // TWEENOID_TEXT_FILE_NAMES_H_
