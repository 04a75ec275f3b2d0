// cross_check: runs every case of the cross-processor case set on several
// builds of the tool and compares what they leave behind byte for byte:
// every frame file and every other entry of the case's folder, the exit
// status, standard output and standard error. The first build is the
// reference; the rest must match it exactly.
//
//   cross_check [--jobs N] [--seed S] [--timeout SECONDS] [--keep]
//               --work FOLDER NAME=COMMAND...
//
// COMMAND is the program and its arguments separated by blanks, an
// emulator first where there is one ("s390x=qemu-s390x build/s390x/tweenoid").
// FOLDER gets a folder per case, holding a folder per build and beside it
// that build's standard output, standard error and ending (NAME.stdout,
// NAME.stderr, NAME.ending). A case that differs is kept there, the others
// are removed (--keep keeps them all, to look at). It prints one summary
// line and, when cases differ, the first difference. Exit status 0 when
// every case is the same on every build, 1 when one differs or a run
// crashed or hung, 2 when the check itself could not run (a wrong command
// line, a missing build, a case that could not be laid out).
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cross_cases.h"
#include "cross_outcome.h"

namespace tweenoid {
namespace {

namespace fs = std::filesystem;

// Long enough for the largest case under emulation on a loaded machine.
constexpr int kDefaultTimeoutSeconds = 300;
// Marks a work folder as the checker's own, so that it never empties a
// folder it did not make.
constexpr char kWorkMarker[] = ".cross-check-work";

struct Options {
  int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  uint64_t seed = kCrossSeed;
  int timeout_seconds = kDefaultTimeoutSeconds;
  fs::path work;
  bool keep = false;
  std::vector<BuildCommand> builds;
};

const char kUsage[] =
    "usage: cross_check [--jobs N] [--seed S] [--timeout SECONDS] [--keep] --work FOLDER "
    "NAME=COMMAND...\n";

bool parse_number(const char* text, uint64_t* value) {
  char* end = nullptr;
  errno = 0;
  *value = std::strtoull(text, &end, 10);
  return errno == 0 && end != text && *end == '\0';
}

bool parse_options(int argc, char** argv, Options* o, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    uint64_t n = 0;
    if ((arg == "--jobs" || arg == "--seed" || arg == "--timeout") && has_value) {
      if (!parse_number(argv[++i], &n) || (arg != "--seed" && (n == 0 || n > 100000))) {
        *error = arg + ": not a count: \"" + escaped(argv[i]) + "\"";
        return false;
      }
      if (arg == "--jobs")
        o->jobs = static_cast<int>(n);
      else if (arg == "--seed")
        o->seed = n;
      else
        o->timeout_seconds = static_cast<int>(n);
    } else if (arg == "--keep") {
      o->keep = true;
    } else if (arg == "--work" && has_value) {
      o->work = argv[++i];
    } else if (arg.size() > 1 && arg[0] != '-' && arg.find('=') != std::string::npos) {
      BuildCommand b;
      b.name = escaped(arg.substr(0, arg.find('=')));
      const std::string command = arg.substr(arg.find('=') + 1);
      for (size_t at = 0; at < command.size();) {
        const size_t end = std::min(command.find(' ', at), command.size());
        if (end > at) b.words.push_back(command.substr(at, end - at));
        at = end + 1;
      }
      if (!resolve_command(&b, error)) return false;
      o->builds.push_back(std::move(b));
    } else {
      *error = "unknown argument \"" + escaped(arg) + "\"";
      return false;
    }
  }
  if (o->work.empty() || o->builds.size() < 2) {
    *error = "a work folder and at least two builds are needed";
    return false;
  }
  return true;
}

// Empties the work folder, which must be absent, empty or the checker's
// own, and marks it.
bool prepare_work(const fs::path& work, std::string* error) {
  std::error_code ec;
  if (fs::exists(work, ec) && !fs::is_empty(work, ec) && !fs::exists(work / kWorkMarker, ec)) {
    *error = escaped(work.string()) + ": not empty and not a work folder of this check";
    return false;
  }
  fs::remove_all(work, ec);
  fs::create_directories(work, ec);
  std::ofstream(work / kWorkMarker) << "cross_check's work folder: emptied on every run\n";
  if (ec || !fs::exists(work / kWorkMarker)) {
    *error = escaped(work.string()) + ": cannot be made" + (ec ? ": " + ec.message() : "");
    return false;
  }
  return true;
}

struct Result {
  std::string difference;  // empty when every build matched the reference
  bool setup_failed = false;
  int reference_status = -1;
};

// Runs one case on every build and compares each with the first.
Result check_case(const Options& o, const Case& c) {
  Result r;
  const fs::path folder = o.work / c.name;
  const std::chrono::milliseconds timeout(int64_t{1000} * o.timeout_seconds);
  Outcome reference;
  std::string error;
  for (size_t b = 0; b < o.builds.size() && r.difference.empty(); ++b) {
    Outcome got;
    if (!run_case(o.builds[b], c, folder / o.builds[b].name, timeout, &got, &error)) {
      r.difference = error;
      r.setup_failed = true;
      break;
    }
    // Beside the build's folder, for whoever looks into a kept case.
    const std::string stem = (folder / o.builds[b].name).string();
    std::ofstream(stem + ".stdout", std::ios::binary) << got.out;
    std::ofstream(stem + ".stderr", std::ios::binary) << got.err;
    std::ofstream(stem + ".ending") << got.ending << "\n";
    if (b == 0) {
      reference = std::move(got);
      r.reference_status = reference.status;
      // Builds that all crash or hang the same way agree, and are all wrong.
      if (!reference.exited) r.difference = o.builds[0].name + " did not exit: " + reference.ending;
      continue;
    }
    r.difference = first_difference(reference, o.builds[0].name, got, o.builds[b].name);
  }
  if (r.difference.empty() && !o.keep) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  return r;
}

int run(int argc, char** argv) {
  Options o;
  std::string error;
  if (!parse_options(argc, argv, &o, &error)) {
    std::fprintf(stderr, "cross_check: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  if (!prepare_work(o.work, &error)) {
    std::fprintf(stderr, "cross_check: %s\n", error.c_str());
    return 2;
  }
  const std::vector<Case> cases = make_case_set(o.seed);
  std::vector<Result> results(cases.size());
  std::atomic<size_t> next{0};
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (int j = 0; j < o.jobs; ++j) {
    workers.emplace_back([&] {
      for (size_t i; (i = next++) < cases.size();) results[i] = check_case(o, cases[i]);
    });
  }
  for (std::thread& w : workers) w.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::string names;
  for (const BuildCommand& b : o.builds) names += (names.empty() ? "" : ", ") + b.name;
  size_t differing = 0, exited_zero = 0;
  const Result* first = nullptr;
  const Case* first_case = nullptr;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Result& r = results[i];
    if (r.setup_failed) {
      std::fprintf(stderr, "cross_check: %s: %s\n", cases[i].name.c_str(), r.difference.c_str());
      return 2;
    }
    exited_zero += r.reference_status == 0;
    if (r.difference.empty()) continue;
    ++differing;
    if (first == nullptr) {
      first = &r;
      first_case = &cases[i];
    }
  }
  if (first == nullptr) {
    std::printf(
        "cross check: %zu cases on %s: every frame, exit status, standard output and error the "
        "same "
        "(%zu ran through, %zu stopped with a message) in %.0f s\n",
        cases.size(), names.c_str(), exited_zero, cases.size() - exited_zero, seconds);
    return 0;
  }
  std::printf("cross check: %zu of %zu cases differ on %s (seed %llu)\n", differing, cases.size(),
              names.c_str(), static_cast<unsigned long long>(o.seed));
  std::printf("first: %s, kept in %s\n%s\n", first_case->name.c_str(),
              escaped((o.work / first_case->name).string(), std::string::npos).c_str(),
              first->difference.c_str());
  return 1;
}

}  // namespace
}  // namespace tweenoid

int main(int argc, char** argv) { return tweenoid::run(argc, argv); }
