// The only files an import may read: the mesh file itself and, where its
// format keeps part of a model in other files (a .gltf beside its .bin),
// regular files inside the mesh file's own folder or below it. Nothing
// absolute, no ".." out of the folder, no link leading out of it, no URL,
// no device or FIFO; nothing is written, made or removed. A refused name
// reads as a file that is not there, so the library says it cannot open
// it. OBJ material files are never read: they hold no geometry.
#ifndef TWEENOID_MESH_FOLDER_IO_SYSTEM_H_
#define TWEENOID_MESH_FOLDER_IO_SYSTEM_H_

#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>

#include <cstdint>
#include <functional>
#include <string>

namespace tweenoid {

class FolderIOSystem : public Assimp::IOSystem {
 public:
  // The mesh file is open as `main_fd` (not taken over) under the name
  // `main_name`, the name the library is given. With `other_files` false
  // no other file is read (a file held in memory has no folder). Each
  // other file that is opened is told to `on_open` with its size first.
  FolderIOSystem(int main_fd, std::string main_name, bool other_files,
                 std::function<void(uint64_t)> on_open);

  bool Exists(const char* path) const override;
  char getOsSeparator() const override { return '/'; }
  Assimp::IOStream* Open(const char* path, const char* mode) override;
  void Close(Assimp::IOStream* stream) override;
  bool CreateDirectory(const std::string&) override { return false; }
  bool ChangeDirectory(const std::string&) override { return false; }
  bool DeleteFile(const std::string&) override { return false; }

 private:
  bool is_main(const char* path) const;
  // The real path of another file the import may read, or "".
  std::string allowed(const char* path) const;

  const int main_fd_;
  const std::string main_name_;
  std::string main_real_;    // realpath of the main file, "" if none
  std::string folder_real_;  // realpath of its folder, with a final '/'
  const bool other_files_;
  std::function<void(uint64_t)> on_open_;
};

}  // namespace tweenoid

#endif  // TWEENOID_MESH_FOLDER_IO_SYSTEM_H_
