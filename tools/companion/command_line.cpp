#include "companion/command_line.h"

#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tweenoid {

namespace {

// getopt_long hands back a file name as the value of this code when the
// option letters begin with '-' (so that files and options keep their
// order), and a long option as its index plus kLongBase.
constexpr int kFileCode = 1;
constexpr int kLongBase = 1000;

bool is_long(const char* name) { return name[0] == '-' && name[1] == '-'; }

// What comes before the '=' of a long option's argument, or all of it.
std::string name_of(const std::string& argument) {
  if (argument.compare(0, 2, "--") != 0) return argument;
  return argument.substr(0, argument.find('='));
}

int find_spec(const std::vector<OptionSpec>& specs, const std::string& name) {
  for (size_t i = 0; i < specs.size(); ++i) {
    if (!name.empty() && name == specs[i].name) return static_cast<int>(i);
  }
  return -1;
}

// The problem an argument of getopt_long's '?' or ':' is.
CommandLineItem problem(const std::vector<OptionSpec>& specs, const std::string& argument,
                        bool missing_value) {
  CommandLineItem item;
  item.text = argument;
  item.name = name_of(argument);
  item.option = find_spec(specs, item.name);
  item.kind = CommandLineItem::Kind::kUnknownOption;
  if (item.option >= 0 && missing_value) {
    item.kind = CommandLineItem::Kind::kMissingValue;
  } else if (item.option >= 0 && item.name != argument &&
             !specs[static_cast<size_t>(item.option)].takes_value) {
    item.kind = CommandLineItem::Kind::kUnwantedValue;
  }
  return item;
}

// The options as getopt_long takes them: the letters of the short ones and
// the table of the long ones.
struct GetoptTables {
  std::string letters;
  std::vector<struct option> longs;
};

GetoptTables getopt_tables(const std::vector<OptionSpec>& specs) {
  // Leading '-': files come back in order as kFileCode; ':' tells a missing
  // value from an unknown option.
  GetoptTables t{"-:", {}};
  for (size_t i = 0; i < specs.size(); ++i) {
    const char* name = specs[i].name;
    if (name[0] == '\0') continue;
    if (is_long(name)) {
      t.longs.push_back({name + 2, specs[i].takes_value ? required_argument : no_argument, nullptr,
                         kLongBase + static_cast<int>(i)});
    } else {
      t.letters += name[1];
      if (specs[i].takes_value) t.letters += ':';
    }
  }
  t.longs.push_back({nullptr, 0, nullptr, 0});
  return t;
}

}  // namespace

std::vector<CommandLineItem> read_command_line(const std::vector<std::string>& args,
                                               const std::vector<OptionSpec>& specs) {
  const GetoptTables tables = getopt_tables(specs);
  std::vector<std::string> words(args);
  words.insert(words.begin(), "program");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  std::vector<CommandLineItem> items;
  optind = 0;  // a fresh start, as every call is a new command line
  opterr = 0;
  for (;;) {
    // Every option stands alone in its argument (see the header), so the
    // one looked at next is always argv[optind].
    const int at = optind > 0 ? optind : 1;
    const int code =
        getopt_long(argc, argv.data(), tables.letters.c_str(), tables.longs.data(), nullptr);
    if (code == -1) break;
    const std::string argument = at < argc ? words[static_cast<size_t>(at)] : std::string();
    if (code == kFileCode) {
      CommandLineItem file;
      file.text = optarg;
      items.push_back(file);
      continue;
    }
    if (code == '?' || code == ':') {
      items.push_back(problem(specs, argument, code == ':'));
      return items;
    }
    CommandLineItem item;
    item.kind = CommandLineItem::Kind::kOption;
    item.text = argument;
    item.name = name_of(argument);
    item.option = code >= kLongBase ? code - kLongBase
                                    : find_spec(specs, std::string("-") + static_cast<char>(code));
    if (optarg != nullptr) item.value = optarg;
    // An abbreviation, or short options run together or with a value.
    if (item.option < 0 || item.name != specs[static_cast<size_t>(item.option)].name) {
      item.kind = CommandLineItem::Kind::kUnknownOption;
      items.push_back(item);
      return items;
    }
    items.push_back(item);
  }
  // What follows "--".
  for (int i = optind; i < argc; ++i) {
    CommandLineItem file;
    file.text = words[static_cast<size_t>(i)];
    items.push_back(file);
  }
  return items;
}

bool parse_real(const std::string& text, double* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || errno != 0 || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

}  // namespace tweenoid
