/*
 * Checks how parse_command_line sorts words into positional arguments, options and errors. The
 * first two tests take Args from the result and the last takes UsageError, so a result of another
 * kind makes std::get throw and the test fail.
 */
#include "command_line.h"

#include "support.h"

namespace velquarin {
namespace {

// "-7", "-3" and "-.5" start with a dash but are numbers, so they fill l, tol and mix. "-F=a=b"
// splits at its first equals sign, and an empty value for -Ts still counts as given.
TEST(CommandLine, OptionsStandAnywhereAndTheLastRepeatWins) {
  const auto args = std::get<Args>(parse_command_line(
      {"-T_i", "1", "-7", "-F=a=b", " +20 ", "-T_i", "-1e5", "-3", "-Ts", "", "-.5"}));
  EXPECT_EQ(args.l.nearest, -7);
  EXPECT_EQ(args.N_it.nearest, 20);
  EXPECT_EQ(args.tol.nearest, -3);
  EXPECT_EQ(args.mix, -0.5);
  EXPECT_EQ(args.T_i, -1e5);
  EXPECT_EQ(args.F, "a=b");
  EXPECT_EQ(args.Ts, "");
}

// "-inf" must be taken as mix, not as an unknown option.
TEST(CommandLine, TakesIntegersOfAnySizeAndLeavesOptionsAbsent) {
  const auto args = std::get<Args>(parse_command_line({std::string(400, '9'), "1", "1", "-inf"}));
  EXPECT_FALSE(args.l.fits);
  EXPECT_FALSE(args.T_i || args.F || args.Ts);
}

TEST(CommandLine, SaysWhatIsWrong) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"4", "10", "8"}, "missing argument mix"},
      {{"4", "10", "8", "1", "5"}, "surplus argument \"5\""},
      {{"2.5", "10", "8", "1"}, "l must be an integer"},
      {{"4", "1e3", "8", "1"}, "N_it must be an integer"},
      {{"4", "10", "", "1"}, "tol must be an integer"},
      {{"4", "10", "8", "0x1"}, "mix must be a number"},
      {{"4", "10", "8", "1", "-T_i="}, "-T_i must be a number"},
      {{"4", "10", "8", "1", "-T", "300"}, "unknown option \"-T\""},
      {{"4", "10", "8", "1", "-F"}, "-F needs a value"},
      {{"4", "10", "8", "1", "-F", "-Ts", "x"}, "-F needs a value"},
  };
  for (const auto& [words, fault] : cases) {
    // The first line of the text is skipped and the fault is compared with the start of the
    // second.
    const std::string text = std::get<UsageError>(parse_command_line(words)).text;
    EXPECT_TRUE(begins(text.substr(text.find('\n') + 1), "velquarin: " + fault));
  }
}

} // namespace
} // namespace velquarin
