#include "companion/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tweenoid {
namespace {

// The one without a name is left out: the others keep their indices.
const std::vector<OptionSpec> kSpecs = {
    {"--size", true}, {"", true}, {"--wire", false}, {"-o", true}, {"-h", false}};

// The items in one line: "file:NAME", "opt:NAME=VALUE", or a problem.
std::string read(const std::vector<std::string>& args) {
  std::string out;
  for (const CommandLineItem& item : read_command_line(args, kSpecs)) {
    if (!out.empty()) out += " ";
    switch (item.kind) {
      case CommandLineItem::Kind::kFile:
        out += "file:" + item.text;
        break;
      case CommandLineItem::Kind::kOption:
        out += "opt" + std::to_string(item.option) + ":" + item.name + "=" + item.value;
        break;
      case CommandLineItem::Kind::kUnknownOption:
        out += "unknown:" + item.text;
        break;
      case CommandLineItem::Kind::kMissingValue:
        out += "missing:" + item.name;
        break;
      case CommandLineItem::Kind::kUnwantedValue:
        out += "unwanted:" + item.name;
        break;
    }
  }
  return out;
}

TEST(CommandLineTest, OptionsAndFilesInTheirOrder) {
  const struct {
    std::vector<std::string> args;
    const char* want;
  } cases[] = {
      {{}, ""},
      {{"a", "--size", "2x2", "b", "--wire", "-o", "d"},
       "file:a opt0:--size=2x2 file:b opt2:--wire= opt3:-o=d"},
      {{"--size=2x2", "--size="}, "opt0:--size=2x2 opt0:--size="},
      {{"--size", "--wire"}, "opt0:--size=--wire"},  // a value may begin with '-'
      {{"-o", "--"}, "opt3:-o=--"},
      {{"--", "--wire", "-h", "x"}, "file:--wire file:-h file:x"},
      {{"-", ""}, "file:- file:"},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.args), c.want) << c.want;
}

// An option is given whole or not at all; the first problem ends the
// items.
TEST(CommandLineTest, ProblemsEndTheItems) {
  const struct {
    std::vector<std::string> args;
    const char* want;
  } cases[] = {
      {{"a", "--bogus=1", "b"}, "file:a unknown:--bogus=1"},
      {{"-x"}, "unknown:-x"},
      {{"--siz", "2x2"}, "unknown:--siz"},  // no abbreviations
      {{"--wi=1"}, "unknown:--wi=1"},
      {{"-hx"}, "unknown:-hx"},        // no short options run together
      {{"-ofile"}, "unknown:-ofile"},  // nor a value glued to one
      {{"-o=x"}, "unknown:-o=x"},
      {{"--wire=yes", "a"}, "unwanted:--wire"},
      {{"a", "--size"}, "file:a missing:--size"},
      {{"-o"}, "missing:-o"},
      {{"--"}, ""},
      {{"---x"}, "unknown:---x"},
      {{"--=x"}, "unknown:--=x"},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.args), c.want) << c.want;
}

TEST(CommandLineTest, RealValuesAreWholeAndFinite) {
  const struct {
    const char* text;
    bool good;
    double value;
  } cases[] = {
      {"12.5", true, 12.5}, {"-1e3", true, -1000}, {" 7", true, 7},      {"0x10", true, 16},
      {"", false, 0},       {"7 ", false, 0},      {"1,5", false, 0},    {"nan", false, 0},
      {"inf", false, 0},    {"1e400", false, 0},   {"1e-400", false, 0}, {"x", false, 0},
  };
  for (const auto& c : cases) {
    double v = -99;
    EXPECT_EQ(parse_real(c.text, &v), c.good) << c.text;
    EXPECT_EQ(v, c.good ? c.value : -99) << c.text;
  }
}

}  // namespace
}  // namespace tweenoid
