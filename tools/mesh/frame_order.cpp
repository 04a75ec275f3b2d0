#include "mesh/frame_order.h"

#include <algorithm>
#include <string_view>

namespace tweenoid {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The frame number of `name` between its first `prefix` and last `suffix`
// characters, without leading zeros; "" when that part is not all digits
// or is empty.
std::string_view number_of(std::string_view name, size_t prefix, size_t suffix) {
  if (name.size() <= prefix + suffix) return {};
  std::string_view digits = name.substr(prefix, name.size() - prefix - suffix);
  if (!std::all_of(digits.begin(), digits.end(), is_digit)) return {};
  const size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? digits.substr(digits.size() - 1) : digits.substr(first);
}

// Numbers without leading zeros, compared by value: the longer is larger.
bool less_number(std::string_view a, std::string_view b) {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

}  // namespace

bool out_of_frame_order(const std::vector<std::string>& names, std::vector<size_t>* order) {
  if (names.size() < 2) return false;
  // The longest prefix and ending all names share, then given back the
  // digits that belong to the numbers.
  size_t prefix = names[0].size(), suffix = names[0].size();
  for (const std::string& n : names) {
    size_t p = 0;
    while (p < prefix && p < n.size() && n[p] == names[0][p]) ++p;
    prefix = p;
    size_t s = 0;
    while (s < suffix && s < n.size() && n[n.size() - 1 - s] == names[0][names[0].size() - 1 - s])
      ++s;
    suffix = s;
  }
  const std::string& any = names[0];
  while (prefix > 0 && is_digit(any[prefix - 1])) --prefix;
  while (suffix > 0 && is_digit(any[any.size() - suffix])) --suffix;

  std::vector<std::string_view> numbers;
  for (const std::string& n : names) {
    const std::string_view number = number_of(n, prefix, suffix);
    if (number.empty()) return false;
    numbers.push_back(number);
  }
  std::vector<size_t> sorted(names.size());
  for (size_t i = 0; i < sorted.size(); ++i) sorted[i] = i;
  std::sort(sorted.begin(), sorted.end(),
            [&](size_t a, size_t b) { return less_number(numbers[a], numbers[b]); });
  bool moved = false;
  for (size_t i = 0; i < sorted.size(); ++i) {
    if (i > 0 && !less_number(numbers[sorted[i - 1]], numbers[sorted[i]])) return false;  // twice
    moved = moved || sorted[i] != i;
  }
  if (!moved) return false;
  *order = std::move(sorted);
  return true;
}

std::string take_in_frame_order(std::vector<std::string>* names) {
  std::vector<size_t> order;
  if (!out_of_frame_order(*names, &order)) return "";
  std::vector<std::string> sorted;
  for (const size_t i : order) sorted.push_back((*names)[i]);
  *names = std::move(sorted);
  return "taking the " + std::to_string(names->size()) + " frames " + names->front() + " to " +
         names->back() + " in frame order, not in the order given";
}

}  // namespace tweenoid
