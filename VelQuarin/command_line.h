// The command line. Options may stand anywhere, as "-T_i 300" or "-T_i=300", and the last repeat
// wins. A word that reads as a number is a value, whatever its sign.
#pragma once

#include "numbers.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velquarin {

struct Args {
  WholeNumber l; // checked, but without effect on any result
  std::optional<double> T_i;
  WholeNumber N_it;
  WholeNumber tol; // the exponent as typed
  double mix = 0;
  std::optional<std::string> F, Ts;
};

// The text for standard output.
struct Help {
  std::string text;
};

// The text for standard error: the usage line and what is wrong.
struct UsageError {
  std::string text;
};

// `words` are the arguments after the program's name.
std::variant<Args, Help, UsageError> parse_command_line(const std::vector<std::string>& words);

} // namespace velquarin
