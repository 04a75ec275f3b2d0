/*
 * Runs the viewer's command line: it parses the options, stops early for help, version or an
 * error, and otherwise lets a Viewer make the output. Pictures, a GIF and a sheet read the files
 * twice, first for the bounds that fix one camera and then to draw; a page reads them once into a
 * shared mesh. Frames are handled by several threads, each with its own Worker, and results are
 * kept by frame index so that the order of finishing doesn't matter. Output is staged first and
 * takes its final name only after everything before it has succeeded.
 */
#include "view/view_command.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "companion/parallel_for.h"
#include "companion/program_output.h"
#include "geometry/triangle_file.h"
#include "geometry/triangle_list.h"
#include "mesh/frame_order.h"
#include "mesh/mesh_io.h"
#include "mesh/morph_frames.h"
#include "mesh/up_axis.h"
#include "platform/os.h"
#include "platform/staged_file.h"
#include "text/cp437.h"
#include "text/file_names.h"
#include "view/camera.h"
#include "view/contact_sheet.h"
#include "view/gif_writer.h"
#include "view/html_page.h"
#include "view/page_data.h"
#include "view/png_writer.h"
#include "view/progress_bar.h"
#include "view/rasterizer.h"
#include "view/view_options.h"
#include "view/view_overwrites.h"

namespace tweenoid {
namespace {

Status cannot(const char* what, const std::string& path, const char* why) {
  return Status::error(std::string("cannot ") + what + " " + path + ": " + why);
}

// A file that could not be written, from its "NAME: reason".
Status cannot_write(const Status& status) {
  return Status::error("cannot write " + status.message());
}

// What one thread keeps from frame to frame.
struct Worker {
  // Refilled by load() for each frame.
  std::vector<Triangle> triangles;
  RenderTarget target;
  // The PNG bytes of the current picture; only draw_pictures uses it.
  std::string encoded;
};

// Holds the state of a single run: bounds_ only ever grows, so a second run() on the same object
// would start from the old bounds.
class Viewer {
 public:
  Viewer(const ViewOptions& options, std::FILE* progress)
      : o_(options),
        n_(options.files.size()),
        errors_(n_),
        progress_(progress, progress != nullptr) {
    // Without a positive job count, one thread per usable CPU. workers_ has a slot for each thread
    // because the callbacks index it by worker number.
    threads_ = o_.jobs > 0 ? o_.jobs : os::usable_cpus();
    workers_.resize(static_cast<size_t>(threads_));
  }

  // Writes the output, or fails with what went wrong; the progress bar's
  // line is ended either way.
  Status run() {
    // draw() has many early returns, so the line is ended here for all of them; where it was ended
    // already, this call adds no second newline.
    const Status done = draw();
    progress_.finish();
    return done;
  }

 private:
  Status draw() {
    // The output (for pictures, the first) is begun before any reading, so
    // that a folder that can't be written to stops the run at once.
    const std::string first =
        o_.mode == OutputMode::kPictures ? picture_path(o_.files[0], o_.output_dir) : o_.output;
    // The folder must exist before the first file is staged in it below.
    if (o_.mode == OutputMode::kPictures && !o_.output_dir.empty()) {
      std::error_code ec;
      std::filesystem::create_directories(o_.output_dir, ec);
      if (ec) return cannot("make folder", o_.output_dir, ec.message().c_str());
    }
    std::unique_ptr<StagedFile> single;
    const Status begun = StagedFile::create(first, &single);
    if (!begun.ok()) return cannot_write(begun);
    // For pictures this file was only a test that the folder can be written to; draw_pictures
    // stages every picture itself, the first included.
    if (o_.mode == OutputMode::kPictures) single.reset();
    // Branches off before the bounds are read, since a page needs no fitted camera and write_page
    // does its own reading.
    if (o_.mode == OutputMode::kHtml) return write_page(single.get());
    const Status found = find_bounds();
    if (!found.ok()) return found;
    // One camera fitted to the bounds of all frames, so that the object keeps its scale and place
    // from picture to picture.
    camera_ = fit_camera(bounds_, o_.azimuth, o_.elevation, o_.width, o_.height);
    if (o_.mode == OutputMode::kGif) return draw_gif(single.get());
    if (o_.mode == OutputMode::kSheet) return draw_sheet(single.get());
    return draw_pictures();
  }

  // Reads file `i` into the worker's list. A file with the ending of a
  // mesh format goes through the mesh library's import code; any other is
  // a triangle file.
  Status load(size_t i, Worker* w) {
    const std::string& path = o_.files[i];
    // The list still holds the worker's last frame, or was moved from by write_page; clearing
    // gives a known empty start.
    w->triangles.clear();
    const FileFormat format = format_from_name(path);
    const bool mesh = format != FileFormat::kTriangles && format != FileFormat::kOtherMesh;
    ImportedObject obj;
    if (mesh) {
      const Status imported = import_mesh_file(path, &obj);
      if (!imported.ok()) return imported;
      w->triangles = std::move(obj.triangles);
    } else {
      int error = 0;
      std::unique_ptr<TextReader> in = TextReader::open(path.c_str(), &error);
      if (!in) return cannot("read", path, std::strerror(error));
      if (!read_triangles(*in, &w->triangles)) {
        // Bad content gets the reader's own description, converted from CP437 to UTF-8; any other
        // failure is reported with the system's error text.
        return in->failure() == TextReader::Failure::kContent
                   ? Status::error(cp437_to_utf8(describe_content_error(*in)))
                   : cannot("read", path, std::strerror(in->error_number()));
      }
    }
    if (w->triangles.empty()) return Status::error(no_triangles_message(path, obj));
    // Turned as part of loading, so that the bounds, the pictures and the page all see the same
    // orientation. Formats that settle their own up axis are left as they are.
    if (o_.up == UpAxis::kZ && !fixes_up_axis(format)) turn_z_up_to_y_up(&w->triangles);
    return Status();
  }

  // Runs `draw` for every frame after loading it, with the progress bar.
  // Fails with the first frame's failure, in frame order.
  template <class Draw>
  Status each_frame(const char* label, Draw draw) {
    progress_.start(label, n_);
    // The result is the index of the failed frame, or n_ when none failed, and so picks the status
    // to return from errors_.
    const size_t failed = run_frames(n_, threads_, [&](size_t i, int worker) {
      Worker* w = &workers_[static_cast<size_t>(worker)];
      errors_[i] = load(i, w);
      // A frame that failed to load is not drawn, and a failed frame doesn't count as a step.
      if (errors_[i].ok()) errors_[i] = draw(i, w);
      if (!errors_[i].ok()) return false;
      progress_.step();
      return true;
    });
    return failed == n_ ? Status() : errors_[failed];
  }

  Status find_bounds() {
    // One slot per frame lets the threads add bounds without a lock; they are merged after all
    // frames are read.
    std::vector<Bounds> each(n_);
    const Status read = each_frame("reading", [&](size_t i, Worker* w) {
      add_to_bounds(w->triangles, &each[i]);
      return Status();
    });
    if (!read.ok()) return read;
    for (const Bounds& b : each) bounds_.add(b);
    return Status();
  }

  Status draw_pictures() {
    // Keeps every picture staged until all are drawn. If a frame fails, the function returns
    // before commit_all, so no picture takes its final name.
    std::vector<std::unique_ptr<StagedFile>> staged(n_);
    const Status drawn = each_frame("drawing", [&](size_t i, Worker* w) {
      render(camera_, w->triangles, o_.wire, &w->target);
      const std::string path = picture_path(o_.files[i], o_.output_dir);
      Status written = encode_png(w->target.image, path, &w->encoded);
      if (written.ok()) written = StagedFile::create(path, &staged[i]);
      if (written.ok()) written = staged[i]->write_all(w->encoded);
      return written.ok() ? Status() : cannot_write(written);
    });
    if (!drawn.ok()) return drawn;
    progress_.finish();
    // All the pictures or none of them.
    std::vector<StagedFile*> all;
    for (auto& s : staged) all.push_back(s.get());
    const Status committed = StagedFile::commit_all(all);
    return committed.ok() ? Status() : cannot_write(committed);
  }

  Status draw_gif(StagedFile* out) {
    std::vector<PaletteImage> frames(n_);
    const Status drawn = each_frame("drawing", [&](size_t i, Worker* w) {
      render(camera_, w->triangles, o_.wire, &w->target);
      // A copy, because the worker draws its next frame into the same target. All frames are thus
      // in memory at once before encoding.
      frames[i] = w->target.image;
      return Status();
    });
    if (!drawn.ok()) return drawn;
    std::vector<const PaletteImage*> order;
    for (const PaletteImage& f : frames) order.push_back(&f);
    // Appends the way back without either end, since the loop starts again at frame 0: four frames
    // play as 0 1 2 3 2 1. With one or two frames nothing is added.
    if (o_.bounce)
      for (size_t i = n_ - 1; i-- > 1;) order.push_back(&frames[i]);
    return finish_single(
        out, [&](std::string* bytes) { return encode_gif(order, o_.delay, o_.output, bytes); });
  }

  Status draw_sheet(StagedFile* out) {
    const SheetLayout layout = sheet_layout(static_cast<int>(n_), o_.width, o_.height);
    PaletteImage sheet;
    begin_sheet(layout, &sheet);
    const Status drawn = each_frame("drawing", [&](size_t i, Worker* w) {
      render(camera_, w->triangles, o_.wire, &w->target);
      // The threads share the one sheet and no lock is taken here, so place_tile must bear being
      // called at the same time for different tiles.
      place_tile(layout, static_cast<int>(i), w->target.image,
                 tile_label(o_.files[i], layout.tile_width), &sheet);
      return Status();
    });
    if (!drawn.ok()) return drawn;
    return finish_single(out,
                         [&](std::string* bytes) { return encode_png(sheet, o_.output, bytes); });
  }

  // The page holds the whole sequence as one shared mesh, so every frame
  // is read and checked before a byte of it is made.
  Status write_page(StagedFile* out) {
    SharedMesh mesh;
    progress_.start("reading", n_);
    const Status read = read_morph_frames(
        o_.files,
        [&](size_t i, int worker, std::vector<Triangle>* triangles) {
          // Loads into the worker's own list and then hands the triangles over by move, which
          // avoids copying each frame.
          Worker* w = &workers_[static_cast<size_t>(worker)];
          const Status loaded = load(i, w);
          if (!loaded.ok()) return loaded;
          *triangles = std::move(w->triangles);
          progress_.step();
          return Status();
        },
        "a page", threads_, &mesh);
    if (!read.ok()) return read;
    // Checked from the mesh before the page data is built; the finished text is checked again
    // below by its real length.
    Status made = check_page_size(mesh, o_.output);
    if (!made.ok()) return made;
    HtmlPage page;
    page.triangles = mesh.triangles();
    for (const std::string& f : o_.files) page.names.emplace_back(file_name_of(f));
    page.fps = o_.fps;
    page.bounce = o_.bounce;
    page.azimuth = o_.azimuth;
    page.elevation = o_.elevation;
    page.wire = o_.wire;
    page.frames = page_data_bytes(mesh);
    std::string text = html_page_text(page, page_script());
    made = check_page_text_size(text.size(), mesh, o_.output);
    if (!made.ok()) return made;
    // The text is already made, so encoding only moves it; that works because finish_single calls
    // `encode` once.
    return finish_single(out, [&](std::string* bytes) {
      *bytes = std::move(text);
      return Status();
    });
  }

  // Encodes the one output and writes it whole.
  template <class Encode>
  Status finish_single(StagedFile* out, Encode encode) {
    // The bar's line ends before the encoding, which it doesn't count. Each later step runs only
    // if the one before succeeded, so commit() never follows a failed encoding or write.
    progress_.finish();
    std::string bytes;
    Status written = encode(&bytes);
    if (written.ok()) written = out->write_all(bytes);
    if (written.ok()) written = out->commit();
    return written.ok() ? Status() : cannot_write(written);
  }

  // A reference, so the options must outlive the Viewer.
  const ViewOptions& o_;
  // Declared ahead of errors_, which is sized from it during construction.
  const size_t n_;
  std::vector<Status> errors_;  // by frame, set by the frame's own thread
  ProgressBar progress_;
  int threads_ = 1;
  std::vector<Worker> workers_;
  Bounds bounds_;
  Camera camera_;
};

}  // namespace

int run_view_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     std::FILE* progress) {
  const ProgramOutput io(kViewProgram, out, err);
  ViewOptions options;
  ParseOutcome outcome;
  Status usable = parse_view_options(args, &options, &outcome);
  // Skipped for help and version, which write no output file.
  if (usable.ok() && outcome == ParseOutcome::kRun) usable = check_view_overwrites(options);
  if (const auto ended = io.end_command_line(usable, outcome == ParseOutcome::kHelp,
                                             outcome == ParseOutcome::kVersion, view_help_text()))
    return *ended;
  // A GIF, a sheet or a page shows the files in order: a morph's frames
  // in frame order.
  if (options.mode != OutputMode::kPictures) {
    // Reorders the files themselves before the Viewer sees them, so frame indices, labels and page
    // names all follow the new order; a message that is not empty is passed on to the user.
    const std::string order = take_in_frame_order(&options.files);
    if (!order.empty()) io.say(order);
  }
  return io.end(Viewer(options, progress).run());
}

}  // namespace tweenoid
