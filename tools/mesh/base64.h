// Base64 (RFC 4648, with padding), as a glTF data URI holds the bytes of a
// buffer inside the JSON file.
#ifndef TWEENOID_MESH_BASE64_H_
#define TWEENOID_MESH_BASE64_H_

#include <string>
#include <string_view>

namespace tweenoid {

// Appends the Base64 form of `bytes` to `*out`: four characters for every
// three bytes, the last group padded with '='.
void append_base64(std::string_view bytes, std::string* out);

}  // namespace tweenoid

#endif  // TWEENOID_MESH_BASE64_H_
