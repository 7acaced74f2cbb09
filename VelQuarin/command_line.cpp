/*
 * Turns the words after the program's name into one of three outcomes: arguments, help text or a
 * usage error. A request for help is looked for first and among all words, so it wins over any
 * fault elsewhere. Otherwise one pass separates options from positional words, which are counted
 * before they are converted. A fault is thrown as a UsageError from wherever it is found, and
 * becomes an ordinary return value at the end.
 */
#include "command_line.h"

#include <algorithm>
#include <array>

namespace velquarin {
namespace {

const std::string usage = "usage: velquarin [-h] [-T_i T_i] [-F F] [-Ts Ts] l N_it tol mix\n";

constexpr char help[] = R"(
positional arguments:
  l           length input for N=2(l^3) atom configuration
  N_it        number of iterations before automatically finishing
  tol         negative tolerance exponent; iterations stop once sum(dF^2) < 1/10**(tol)
  mix         float between (0,1) of how much of updated F contributes to next F

options:
  -h, --help  show this help and exit
  -T_i T_i    temperature for initial guess for F
  -F F        path to file with initial guess for F
  -Ts Ts      path to file with T values (used to generate "continous" data; uses `../Tlist` by default)
)";

constexpr std::array positional_names{"l", "N_it", "tol", "mix"};

UsageError usage_error(const std::string& fault) { return {usage + "velquarin: " + fault + "\n"}; }

std::string trimmed(const std::string& word) {
  constexpr char white_space[] = " \t\n\v\f\r";
  const std::size_t first = word.find_first_not_of(white_space);
  return first == word.npos ? ""
                            : word.substr(first, word.find_last_not_of(white_space) + 1 - first);
}

// Trying the word as a number keeps "-5" and "-inf" from being taken for options. A lone "-" is no
// option either.
bool is_option(const std::string& word) {
  double number = 0;
  return word.size() > 1 && word[0] == '-' && !parse(trimmed(word), number);
}

WholeNumber integer_argument(const std::string& name, const std::string& word) {
  // An integer beyond 64 bits passes here, with `fits` false; "1e3" and "2.0" do not.
  if (WholeNumber value; parse(trimmed(word), value))
    return value;
  throw usage_error(name + " must be an integer, not \"" + word + "\"");
}

double real_argument(const std::string& name, const std::string& word) {
  if (double value = 0; parse(trimmed(word), value))
    return value;
  throw usage_error(name + " must be a number, not \"" + word + "\"");
}

Args parse_arguments(const std::vector<std::string>& words) {
  Args args;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (!is_option(word)) {
      positional.push_back(word);
      continue;
    }
    // Without "=", find gives npos and the name is the whole word, so name != word below means
    // that a value is attached. "-F=a=b" splits at the first "=" into "-F" and "a=b".
    const std::string name = word.substr(0, word.find('='));
    // Called only once the name is known, so an unknown option is reported as such and not as
    // lacking a value. Taking the following word advances i, which keeps the loop from reading it
    // again.
    const auto value = [&] {
      if (name != word)
        return word.substr(name.size() + 1);
      if (i + 1 == words.size() || is_option(words[i + 1]))
        throw usage_error(name + " needs a value");
      return words[++i];
    };
    if (name == "-T_i")
      args.T_i = real_argument(name, value());
    else if (name == "-F")
      args.F = value();
    else if (name == "-Ts")
      args.Ts = value();
    else
      throw usage_error("unknown option \"" + word + "\"");
  }

  // The number of words given is also the index of the first one missing: after two words, "tol"
  // is named.
  if (positional.size() < positional_names.size())
    throw usage_error(std::string("missing argument ") + positional_names[positional.size()]);
  if (positional.size() > positional_names.size())
    throw usage_error("surplus argument \"" + positional[positional_names.size()] + "\"");
  args.l = integer_argument("l", positional[0]);
  args.N_it = integer_argument("N_it", positional[1]);
  args.tol = integer_argument("tol", positional[2]);
  args.mix = real_argument("mix", positional[3]);
  return args;
}

} // namespace

std::variant<Args, Help, UsageError> parse_command_line(const std::vector<std::string>& words) {
  if (std::ranges::any_of(words, [](const auto& word) { return word == "-h" || word == "--help"; }))
    return Help{usage + help};
  try {
    return parse_arguments(words);
  } catch (const UsageError& error) {
    return error;
  }
}

} // namespace velquarin
