/*
 * Compares the exponentials with quadruple precision where results are normal, and with the
 * library's long double function elsewhere. Arguments go through sum_over_exponentials, so its
 * block handling is tested too. The remaining tests check that neighbours in a block do not
 * influence a result and that terms are added in order.
 */
#include "exponential.h"

#include <gtest/gtest.h>
#include <quadmath.h>

#include <cfloat>
#include <cmath>
#include <random>

namespace velquarin {
namespace {

// Uses the term callback to collect each exponential; the sum of zeros is discarded.
Array exponentials(const Array& x) {
  Array results;
  sum_over_exponentials(
      x.size(), [&](std::size_t i) { return x[i]; },
      [&](std::size_t, Extended result) {
        results.push_back(result);
        return 0;
      });
  return results;
}

// Adds `count` arguments with full mantissas, within `radius` of `centre`.
void scatter(Array& x, Extended centre, Extended radius, int count) {
  // Seeding with the current size makes runs repeatable, yet gives successive calls on a growing x
  // different numbers.
  std::mt19937_64 random(x.size());
  for (int i = 0; i < count; ++i)
    x.push_back(centre + radius * (random() * 0x1p-63L - 1));
}

bool identical(Extended a, Extended b) {
  // Any two nans match, whereas 0 and -0 do not.
  return std::isnan(a) ? std::isnan(b) : a == b && std::signbit(a) == std::signbit(b);
}

TEST(Exponential, NormalResultsAreWithinTheStatedBound) {
  // The limits are about -11355.1 and 11356.5, so the widest radius below, 11355, still gives
  // normal results.
  const Extended lowest = std::log(LDBL_MIN), highest = std::log(LDBL_MAX);
  Array x{lowest + 1e-15L, highest - 1e-15L, LDBL_TRUE_MIN, -LDBL_MIN, 1e-320L};
  for (const Extended radius : {1e-19L, 1e-10L, 1e-3L, 1.L, 50.L, 800.L, 11355.L})
    scatter(x, 0, radius, 100000);
  for (const Extended radius : {1e-3L, 1.L}) {
    scatter(x, lowest + radius, radius, 20000);
    scatter(x, highest - radius, radius, 20000);
  }
  for (int n = -16000 * 512; n < 16000 * 512; n += 997) // where the reduced argument is largest
    scatter(x, (n + 0.5L) * std::log(2.L) / 512, 1e-12L, 1);

  const Array results = exponentials(x);
  for (std::size_t i = 0; i < x.size(); ++i) {
    const __float128 exact = expq(x[i]);
    // Scales the error so that 1 is the last place of a 64-bit mantissa. Perfect rounding would
    // give at most 0.5.
    const double ulps = scalbnq(fabsq(results[i] - exact), 63 - ilogbq(exact));
    ASSERT_LT(ulps, 0.6) << std::hexfloat << x[i];
  }
  EXPECT_EQ(exponential(0), 1);
  EXPECT_EQ(exponential(-0.L), 1);
}

TEST(Exponential, AllOtherResultsAreThoseOfExpl) {
  Array x{INFINITY, -INFINITY, NAN, -NAN, LDBL_MAX, -LDBL_MAX, 1e300L, -1e19L, 22713, -45426};
  scatter(x, std::log(LDBL_MAX) + 1, 0.999999L, 2000);
  // These reach 50 below log(LDBL_MIN). Results are subnormal for roughly the first 44 and zero
  // beyond.
  scatter(x, std::log(LDBL_MIN) - 25, 24.999999L, 20000);
  const Array together = exponentials(x);
  for (std::size_t i = 0; i < x.size(); ++i) {
    ASSERT_PRED2(identical, together[i], std::exp(x[i])) << x[i];
    ASSERT_PRED2(identical, exponential(x[i]), std::exp(x[i])) << x[i];
  }
}

// A block of one takes the scalar end of the loop, a full block its vector body.
TEST(Exponential, AResultDependsOnItsArgumentAlone) {
  Array x;
  scatter(x, 0, 11400, 50001);
  // Puts a nan among ordinary arguments, where it must not spread to them.
  for (std::size_t i = 0; i < x.size(); i += 101)
    x[i] = NAN;
  const Array together = exponentials(x);
  ASSERT_EQ(together.size(), x.size());
  for (std::size_t i = 0; i < x.size(); ++i)
    ASSERT_PRED2(identical, together[i], exponential(x[i])) << x[i];
}

TEST(Exponential, TermsAreAddedOneByOneAcrossBlocks) {
  // 2^64 absorbs each single 1, but would not absorb a partial sum of them.
  const Extended sum = sum_over_exponentials(
      200, [](std::size_t) { return 0.L; },
      [](std::size_t i, Extended one) { return i == 0 ? 0x1p64L : one; });
  // Extended values just above 2^64 are 2 apart, so adding 1 is a tie that rounds back to the even
  // 2^64, 199 times in a row.
  EXPECT_EQ(sum, 0x1p64L);
}

} // namespace
} // namespace velquarin
