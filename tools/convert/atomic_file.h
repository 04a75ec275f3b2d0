// Writing a whole output file so that it is either there complete or not
// changed at all: the bytes go to a hidden temporary file in the same
// folder (".NAME.tmp-XXXXXX"), which is renamed over the name at the end.
// A failed or interrupted conversion so leaves no partial output behind and
// keeps an older file of that name as it was.
#ifndef TWEENOID_CONVERT_ATOMIC_FILE_H_
#define TWEENOID_CONVERT_ATOMIC_FILE_H_

#include <string>
#include <string_view>

namespace tweenoid {

// Writes `bytes` as the file at `path`, byte for byte, with the permissions
// a newly created file gets (0666 less the umask). Returns false with
// "PATH: reason" (UTF-8) in `*error` when the temporary file cannot be made,
// written or renamed; the temporary file is then removed.
bool write_file_atomically(const std::string& path, std::string_view bytes, std::string* error);

}  // namespace tweenoid

#endif  // TWEENOID_CONVERT_ATOMIC_FILE_H_
