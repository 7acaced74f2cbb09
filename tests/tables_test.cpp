/*
 * Checks how text becomes numbers, histograms and temperatures, and how tables are written back.
 * Parsing is tested on strings through the table helper, while pooling and writing use real files
 * in a Scratch directory. The expected values pin down rounding, ordering, signed zeros and the
 * exact failure text, including the line it names.
 */
#include "input_tables.h"
#include "text_table.h"

#include "support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>

namespace velquarin {
namespace {

using namespace std::string_literals;

// The source is named "t", so failures and origins in these tests read "t:" and a line number.
template <class Number> Table<Number> table(const std::string& content) {
  return read_table<Number>({"t", content}, HERE);
}

TEST(ReadTable, TakesCommentsTabsAndEveryLineEnding) {
  const auto t = table<double>("# head\r\n\n 1\t+2.5e1#3\r\n-.5 \r7 8. 9 # tail");
  EXPECT_EQ(t.numbers, (std::vector<double>{1, 25, -0.5, 7, 8, 9}));
  ASSERT_EQ(t.rows.size(), 3u);
  EXPECT_EQ(t.rows[1].size, 1u);
  EXPECT_EQ(t.at(t.rows[2], 1), 8);
  EXPECT_EQ(t.origin(t.rows[2]), "t:5");
}

TEST(ReadTable, KeepsTheRangeAndPrecisionOfEachType) {
  // Numbers beyond a double's range become infinite or zero instead of failing, while 1e400 below
  // stays finite in the extended type.
  EXPECT_EQ(table<double>("-1e400 1e-400 5e-324 +inf " + std::string(400, '9')).numbers,
            (std::vector<double>{-INFINITY, 0, 5e-324, INFINITY, INFINITY}));
  EXPECT_EQ(table<Extended>("0.1 1e400 -1e5000 1e-5000").numbers,
            (Array{0.1L, 1e400L, -INFINITY, 0}));
  EXPECT_TRUE(std::isnan(table<Extended>("nan").numbers[0]));
  EXPECT_EQ(table<std::int64_t>("+9223372036854775807").numbers[0], INT64_MAX);
}

TEST(ReadTable, RefusesWhatIsNotWhollyADecimalNumber) {
  for (const std::string word : {"4x", "1,5", "0x10", "1e", "+", "+-1", "++1", ".", "nan(1)"}) {
    const std::string failure = "table failure: t:2: expected a number, found \"" + word + '"';
    EXPECT_EQ(failure_of([&] { table<double>("1\n2 " + word); }), failure);
    EXPECT_EQ(failure_of([&] { table<Extended>("1\n2 " + word); }), failure);
  }
  EXPECT_EQ(failure_of([] { table<std::int64_t>("2.0"); }),
            "table failure: t:1: expected an integer, found \"2.0\"");
  EXPECT_EQ(failure_of([] { table<double>("\x1b[2J\xff"); }),
            "table failure: t:1: expected a number, found \"\\x1b[2J\\xff\"");
  // The s suffix keeps the text beyond the NUL; a plain literal would be cut off there.
  EXPECT_EQ(failure_of([] { table<double>("1\n2\0 3"s); }),
            "table failure: t:2: expected text, found a NUL byte");
}

TEST(WriteTable, RoundsToDoublesAndReplacesTheFile) {
  const Scratch scratch;
  // The old content is longer than the new, so a write that did not truncate would leave x's at
  // the end.
  put("out", std::string(1000, 'x'));
  // 300.25 is an exact tie and rounds to the even 300.2. The fourth value keeps its sign as -0.0,
  // and the third outgrows its ten columns without being cut.
  const Array T{300.25, 300.35L, 99999999.95L, -0.04L, -NAN};
  write_table("out", Temperatures(T.begin(), T.end()),
              {-0.123456789L, 1e400L, -1e-400L, -INFINITY, -NAN}, "%10.1f  %8e", HERE);
  EXPECT_EQ(contents("out"), "     300.2  -1.234568e-01\n"
                             "     300.4       inf\n"
                             "100000000.0  -0.000000e+00\n"
                             "      -0.0      -inf\n"
                             "       nan       nan\n");
}

std::string listed(const Histogram& histogram) {
  std::string text;
  for (const Bin& bin : histogram)
    text += formatted("%g:%g ", bin.energy, bin.count);
  return text;
}

TEST(Pooling, AddsEqualEnergiesInTheOrderFirstMet) {
  const Scratch scratch;
  put("E-Histograms/HistE_T_0300.dat", "3 1 99\n-0.0 2\n3 4\n");
  put("E-Histograms/HistE_T_0400.dat", "1 10\n0.0 20\n");
  put("E-Histograms/HistE_T_0500.dat", "# nothing\n");
  put("E-Histograms/HistE_T_0010.dat", "1 100");
  const auto Tlist = table<double>("300.2 400 500 10 300.8");
  // 300.2 and 300.8 both lead to the 0300 file, which is thus pooled twice: energy 3 gets 1 + 4 +
  // 1 + 4 = 10. The zeros of either sign share a bin, 2 + 20 + 2 = 24, which keeps the sign met
  // first.
  EXPECT_EQ(listed(pool_histograms(Tlist, {}).H_all.bins), "3:10 -0:24 1:110 ");
  // The chosen histogram stays unpooled, in file order. It is matched by truncated temperature, so
  // 300 finds it and 300.2 does not; an empty file gives an empty histogram, not a missing one.
  EXPECT_EQ(listed(pool_histograms(Tlist, 300).H_i.value()), "3:1 -0:2 3:4 ");
  EXPECT_EQ(listed(pool_histograms(Tlist, 500).H_i.value()), "");
  EXPECT_FALSE(pool_histograms(Tlist, 300.2).H_i);
}

TEST(Pooling, ReadsALongFileWholeAndNothingOfItIntoTheNext) {
  const Scratch scratch;
  constexpr int rows = 20000; // over 200 KiB, which takes several reads
  std::string text;
  for (int e = 0; e < rows; ++e)
    text += formatted("%d %d\n", e, 3 * e);
  put("E-Histograms/HistE_T_0300.dat", text);
  put("E-Histograms/HistE_T_0400.dat", "1 5");
  const auto [H_all, H_i] = pool_histograms(table<double>("300 400"), 400);
  ASSERT_EQ(H_all.bins.size(), rows);
  for (int e = 0; e < rows; ++e) {
    ASSERT_EQ(H_all.bins[e].energy, e);
    // Only energy 1 occurs in both files. Rows left over from the long file would raise other
    // counts or show up in H_i.
    ASSERT_EQ(H_all.bins[e].count, e == 1 ? 3 + 5 : 3 * e);
  }
  EXPECT_EQ(listed(H_i.value()), "1:5 ");
}

TEST(Pooling, NamesFilesByTheTruncatedTemperature) {
  const Scratch scratch;
  // Truncation is towards zero and the padding to four characters includes the sign, so -5.5 gives
  // "-005". The last case exceeds 64-bit integers.
  const std::pair<std::string, std::string> cases[] = {{"299.99", "0299"},
                                                       {"-0.7", "0000"},
                                                       {"-5.5", "-005"},
                                                       {"12345.6", "12345"},
                                                       {"1e22", "10000000000000000000000"}};
  for (const auto& names : cases)
    EXPECT_EQ(failure_of([&] { pool_histograms(table<double>(names.first), {}); }),
              "file-open failure: cannot open \"E-Histograms/HistE_T_" + names.second +
                  ".dat\": No such file or directory (error 2)");
}

TEST(FreeEnergyTable, ComesWholeFromAPipeAndIgnoresFurtherColumns) {
  // In packet mode a read takes one write at most, as if the writer paused in between.
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_DIRECT), 0);
  // The break falls inside 400, so a reader that parsed one read at a time would see 4 and 00.
  for (const std::string piece : {"300.1 -0.1 cold\n4", "00 0.2\n"})
    ASSERT_EQ(::write(ends[1], piece.data(), piece.size()), std::ssize(piece));
  ::close(ends[1]);
  // The write end must be closed by now, or the reader would wait forever for the end of the pipe.
  const auto [Tlist, F] = read_free_energies("/dev/fd/" + std::to_string(ends[0]));
  ::close(ends[0]);
  ASSERT_EQ(Tlist.size(), 2u);
  EXPECT_EQ(Tlist[0].kT, kB * 300.1L);
  EXPECT_EQ(F, (Array{-0.1L, 0.2L}));
}

TEST(OutputTemperatures, AreExtended) {
  const Scratch scratch;
  put("Ts", "300.1");
  // Exact equality fails if 300.1 passes through a double on the way, since the nearest double
  // differs from 300.1L.
  EXPECT_EQ(read_output_temperatures("Ts").at(0).kT, kB * 300.1L);
}

} // namespace
} // namespace velquarin
