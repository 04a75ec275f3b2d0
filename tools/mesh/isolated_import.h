// Imports of mesh files in a child process, so that the import library
// (which crashes on some small files, runs for minutes on others, or asks
// for gigabytes on the strength of a 120-byte header) cannot take the
// program down, hang it or exhaust the machine. What the user gets is
// always the triangles or one message: "NAME: reason".
//
// The child is this program itself, started again from /proc/self/exe in
// a hidden mode, which its main() serves before anything else: a fresh
// process with one thread, rather than a fork() of a program whose other
// threads (tweenoid-view draws on every core, and imports from each) may
// hold locks a forked copy would wait on for ever. It gets the mesh file
// as its standard input, opened here, so that it reads the very file that
// was checked, and hands the triangles back through a pipe. Its limits:
//   - memory: its address space may grow by kMemoryBase and
//     kMemoryPerByte times the size of the files it reads;
//   - processor time: kCpuBase and a second per whole kBytesPerCpuSecond of
//     them; and, for a child that sleeps or waits instead, kWallFactor
//     times that in real time, after which it is killed;
//   - no core dump, no file written, and its end when this process ends.
// Every descriptor of this process is close-on-exec or closed in the
// child, so that it holds no output open.
#ifndef TWEENOID_MESH_ISOLATED_IMPORT_H_
#define TWEENOID_MESH_ISOLATED_IMPORT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "mesh/mesh_io.h"
#include "text/status.h"

namespace tweenoid {

constexpr uint64_t kMemoryBase = uint64_t{256} << 20;
// Compressed formats hold the most for their size: a 3MF file (a zip)
// takes about a hundred times its size as a scene.
constexpr uint64_t kMemoryPerByte = 128;
constexpr unsigned kCpuBase = 2;  // seconds
// The library reads a megabyte of the slowest formats (3MF, X3D) in well
// under a tenth of a second.
constexpr uint64_t kBytesPerCpuSecond = uint64_t{2} << 20;
constexpr unsigned kWallFactor = 3;

// What an import of `bytes` of files is allowed.
struct ImportLimits {
  uint64_t memory = 0;   // bytes the child's address space may grow by
  unsigned seconds = 0;  // processor time
};
ImportLimits import_limits(uint64_t bytes);

// Serves the hidden import mode when this process was started as an
// import child: then imports, writes the result to standard output and
// returns true with the exit status in `*status`. Returns false at once
// for any other command line. Call first in main(), before any thread.
bool serve_import_child(int argc, char** argv, int* status);

// Imports the mesh file at `path` in a child process. Fails with "PATH:
// reason": the system's reason when it cannot be opened, not a regular
// file, the library's words, a crash of the library, a limit met.
Status import_isolated_file(const std::string& path, ImportedObject* out);

// The same for a file held in memory, `hint` its ending without the dot,
// `name` the file in messages. It refers to no other file.
Status import_isolated_memory(std::string_view bytes, const std::string& hint,
                              const std::string& name, ImportedObject* out);

// Reads an import child's answer from `fd` until its end, as the parent
// does: the triangles into `*out`, or the failure. `limits` are the
// child's, which bound what can come; `shown_name` is the file's name in
// messages. Sets `*short_of_memory` when the child said it ran out of
// memory. For tests and fuzzing: no child is needed.
Status read_import_answer(int fd, const ImportLimits& limits, const std::string& shown_name,
                          ImportedObject* out, bool* short_of_memory);

}  // namespace tweenoid

#endif  // TWEENOID_MESH_ISOLATED_IMPORT_H_
