/*
 * Converts words with from_chars, which ignores the locale, and falls back on the strtod family
 * for what it cannot deliver.
 */
#include "numbers.h"

#include <charconv>
#include <cstdlib>

namespace velquarin {
namespace {

// from_chars on the whole word, with the leading plus that it would refuse.
template <class Number> std::errc convert(std::string_view word, Number& value) {
  // "+5" loses its plus, but "+-5" keeps it and is refused; stripped, it would pass as -5.
  if (word.starts_with('+') && !word.starts_with("+-"))
    word.remove_prefix(1);
  const char* end = word.data() + word.size();
  const auto [stop, error] = std::from_chars(word.data(), end, value);
  // A word with a remainder, such as "12x", is invalid even if its start converts.
  return stop == end ? error : std::errc::invalid_argument;
}

} // namespace

std::int64_t WholeNumber::exact(const std::string& name, Place place) const {
  if (!fits)
    throw Failure{kind::overflow, name + " is too large for a 64-bit integer", place};
  return nearest;
}

bool parse(std::string_view word, WholeNumber& value) {
  const std::errc error = convert(word, value.nearest);
  value.fits = error != std::errc::result_out_of_range;
  if (!value.fits)
    value.nearest = word.starts_with('-') ? INT64_MIN : INT64_MAX;
  return error != std::errc::invalid_argument;
}

bool parse(std::string_view word, double& value) {
  const std::errc error = convert(word, value);
  // from_chars leaves the value untouched when out of range, while strtod gives infinity for
  // "1e999".
  if (error == std::errc::result_out_of_range)
    value = std::strtod(std::string(word).c_str(), nullptr);
  return error != std::errc::invalid_argument && !word.ends_with(')'); // from_chars takes nan(text)
}

bool parse(std::string_view word, Extended& value) {
  // A word such as "1e400" passes this check though it overflows a double, and strtold then reads
  // it as a finite value.
  if (double narrow = 0; !parse(word, narrow)) // strtold alone would take hexadecimal
    return false;
  value = std::strtold(std::string(word).c_str(), nullptr);
  return true;
}

} // namespace velquarin
