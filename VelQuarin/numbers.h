// Words to numbers, for the command line and the tables alike. The whole word must be one decimal
// number with an optional sign. The program never leaves the "C" locale.
#pragma once

#include "failure.h"
#include "quantities.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace velquarin {

// A whole number of any size. One beyond 64 bits is held as the nearest that fits, and is a
// failure only at a step that needs it exactly.
struct WholeNumber {
  std::int64_t nearest = 0;
  bool fits = true;

  std::int64_t exact(const std::string& name, Place place) const;
};

// False if the word is no number of that kind. Reals are correctly rounded and may be inf or nan;
// one beyond its type's range becomes infinite or zero.
bool parse(std::string_view word, WholeNumber& value);
bool parse(std::string_view word, double& value);
bool parse(std::string_view word, Extended& value);

} // namespace velquarin
