// The case set of the cross-processor check: runs of the tool, each with
// its own object files and answers, drawn from a fixed seed so that every
// machine checks the same few hundred runs.
//
// The cases aim at the places where one processor could part from
// another: morphs whose in-between frames land on or near a last-bit tie
// (where only the 80-bit extended format gives the right bit), numbers in
// every form the reader takes and a few it refuses, carriage returns,
// Ctrl-Z, trailing partial triangles, objects of unequal size, errors deep
// in files and across the reader's block boundaries, frame counts of 0, 1,
// negative, large and out of range, and names that are cut, collide,
// can't be created or are too long. A case says nothing of what the tool
// should do with it: the check only compares builds with each other.
#ifndef TWEENOID_TESTS_CROSS_CROSS_CASES_H_
#define TWEENOID_TESTS_CROSS_CROSS_CASES_H_

#include <cstdint>
#include <string>
#include <vector>

namespace tweenoid {

// Something laid out in a case's folder before the run.
struct CaseEntry {
  enum class Kind { kFile, kFolder, kLink };
  Kind kind;
  std::string path;   // relative to the case's folder
  std::string bytes;  // a file's content or a link's target
};

struct Case {
  std::string name;                // the kind and a number: "ties-017"
  std::vector<CaseEntry> entries;  // laid out in this order
  std::string answers;             // the tool's standard input
};

// The seed of the case set that make test-cross runs.
constexpr uint64_t kCrossSeed = 19930909;

// The case set drawn from `seed`. The same seed gives the same cases, byte
// for byte, on every machine that builds the checker.
std::vector<Case> make_case_set(uint64_t seed);

}  // namespace tweenoid

#endif  // TWEENOID_TESTS_CROSS_CROSS_CASES_H_
