/*
 * Tests the numerical steps from the energy grid to the converged weights. Some cases are small
 * enough to solve by hand, with one or two energies. Others repeat the equations in plain loops
 * and demand equal bits, so a regrouped product or a changed precision in the program fails them
 * even if the result is as accurate. The threshold tests also check that the rounding mode is
 * restored.
 */
#include "energy_grid.h"
#include "exponential.h"
#include "initial_free_energies.h"
#include "reweighting.h"
#include "thermo_at_T.h"

#include "support.h"

#include <cfenv>
#include <cfloat>
#include <cmath>

namespace velquarin {
namespace {

TEST(Grid, IsShiftedByTheUnweightedMeanAndKeepsEveryCount) {
  // Neither small energy comes back from adding Eshift to its shifted value.
  const PooledHistogram H_all{{{0.3, 1000}, {5.5e-17, 2}, {1e-9, 3}}, ""};
  const EnergyGrid grid = form_grid(H_all);
  // The counts 1000, 2 and 3 play no part in the mean.
  const Extended mean = (0.3 + 5.5e-17 + 1e-9) / 3;
  EXPECT_EQ(grid.E, (Array{0.3 - mean, 5.5e-17 - mean, 1e-9 - mean}));
  EXPECT_EQ(pooled_counts(H_all, grid), (Array{1000, 2, 3}));
}

TEST(InitialEstimate, ReweightsTheReferenceHistogram) {
  // One bin, 2 eV above the shift: F = E (1 - T / T_i) - kB T ln(count).
  const Array F = estimate_free_energies({300, 600}, Histogram{{5, 7}}, 300, 3).F;
  // At T = T_i the energy term vanishes. At 600 K it is 2 (1 - 600 / 300) = -2.
  EXPECT_NEAR(F[0], -kB * 300 * std::log(7), 1e-15);
  EXPECT_NEAR(F[1], -2 - kB * 600 * std::log(7), 1e-15);
  // A negative count makes the sum negative, where the logarithm is replaced by 0.
  EXPECT_EQ(estimate_free_energies({300}, Histogram{{5, -7}}, 300, 3).F, Array{0});
}

TEST(InitialEstimate, RoundsAsThePlainEquationsDo) {
  // Counts that sum to about 1 keep zt near 1 around T_i, where its last bits show in F.
  const std::vector<double> Tlist{210.7, 332.9, 333, 333.3, 451.9};
  const double T_i = 333;
  const Extended Eshift = 0.1;
  Histogram H_i;
  // The 75 counts 1 to 7 in turn add up to 295, hence the divisor.
  for (int e = 0; e < 75; ++e)
    H_i.push_back({std::sin(e), (1. + e % 7) / 295});
  Array F;
  for (const double T1 : Tlist) {
    Extended zt = 0;
    for (const auto [x, c] : H_i)
      zt += c * exponential((x - Eshift) / (kB * T_i)) * exponential(-(x - Eshift) / (kB * T1));
    F.push_back(-(kB * T1) * std::log(zt));
  }
  EXPECT_EQ(estimate_free_energies(Tlist, H_i, T_i, Eshift).F, F);
}

TEST(Thermo, MatchesTwoLevelsFarBeyondTheRangeOfADouble) {
  // The weights undo Boltzmann factors of e^+-1160, so that both levels are equally occupied.
  const Temperature T(100.L);
  const Thermo thermo = thermo_at_T({std::exp(-10 / T.kT), std::exp(10 / T.kT)}, {-10, 10}, T);
  // The macro compares doubles, so 2 is subtracted first, in extended precision; otherwise an
  // error near 1e-18 would be rounded away.
  EXPECT_NEAR(thermo.Z - 2, 0, 1e-18);
  EXPECT_NEAR(thermo.Eav, 0, 1e-17);
  // Both levels have E^2 = 100 and the mean is 0, so the variance is 100.
  EXPECT_DOUBLE_EQ(thermo.C, 100 / (kB * 1e4));
  EXPECT_DOUBLE_EQ(thermo.F, -kB * 100 * std::log(2));
}

TEST(Thermo, GuardsOnlyTheFreeEnergy) {
  const Temperature T(300.0);
  // Z takes the value of the weight, since the exponential at energy 0 is 1. None of the three is
  // greater than 0, nan included.
  for (const Extended weight : Array{0, -1, NAN})
    EXPECT_EQ(thermo_at_T({weight}, {0}, T).F, 0);
  // At 300 K the exponent is about -38,700, so the factor underflows and the averages are 0/0.
  // With the opposite sign it overflows and F is minus infinity.
  EXPECT_TRUE(std::isnan(thermo_at_T({1}, {1000}, T).C));
  EXPECT_EQ(thermo_at_T({1}, {-1000}, T).F, -INFINITY);
}

// Three iterations written out term by term. Any other precision, grouping or order changes bits.
template <class Real> void expect_the_plain_equations_bit_for_bit() {
  Array E, num, F;
  std::vector<Real> T;
  for (int e = 0; e < 75; ++e) {
    E.push_back(std::sin(e * 1.L) / 7);
    num.push_back(1 + e * e % 17);
  }
  for (int k = 0; k < 41; ++k) {
    // Real decides which Temperature constructor is used, and so whether kB T is rounded as a
    // double or as an extended value.
    T.push_back(static_cast<Real>(200.1L + 13.7L * k));
    F.push_back(-0.003L * k);
  }
  const double mix = 0.3;
  // A squared change is never below a tolerance of 0, so all three iterations run.
  const Array actual = reweight(E, num, {Temperatures(T.begin(), T.end()), F}, {{3}, 0, mix}).W;

  Array W(E.size());
  for (int iteration = 0; iteration < 3; ++iteration) {
    Extended total = 0;
    for (std::size_t e = 0; e < E.size(); ++e) {
      Extended den = 0;
      for (std::size_t k = 0; k < T.size(); ++k)
        den += exponential((F[k] - E[e]) / (kB * T[k]));
      total += W[e] = num[e] / den;
    }
    for (Extended& weight : W)
      weight /= total;
    for (std::size_t k = 0; k < T.size(); ++k) {
      Extended Z = 0, first = 0, second = 0;
      for (std::size_t e = 0; e < E.size(); ++e) {
        const Extended b = exponential(-E[e] / (kB * T[k]));
        Z += W[e] * b;
        first += W[e] * E[e] * b;
        second += W[e] * (E[e] * E[e]) * b;
      }
      // Compares C inside the loop as well, because the weights alone do not depend on the second
      // moment.
      ASSERT_EQ(thermo_at_T(W, E, Temperature(T[k])).C,
                (second / Z - (first / Z) * (first / Z)) / (kB * (T[k] * T[k])));
      // The parentheses and the order of factors are part of the expected result.
      F[k] = mix * (-kB * T[k] * std::log(Z)) + (1.0 - mix) * F[k];
    }
  }
  EXPECT_EQ(actual, W);
}

TEST(Reweighting, RoundsAsThePlainEquationsDo) {
  expect_the_plain_equations_bit_for_bit<double>();
  expect_the_plain_equations_bit_for_bit<Extended>();
}

TEST(Reweighting, StopsAtTheFirstUndampedChangeBelowTheThreshold) {
  // One grid point at 0 makes Fnew 0, so F halves each time and dF2 is 16, 4, 1, 1/4, ...
  const struct {
    // From F = 4, a tolerance of 1.5 is first met by the third change, 1. A tolerance of 1 needs
    // the fourth, as the comparison is strict. The nan case never compares as smaller, even than
    // infinity, and uses up its 9 iterations.
    Extended F;
    std::int64_t N_it;
    Extended tol;
    std::int64_t cur;
  } cases[] = {{4, 100, 17, 1}, {4, 100, 1.5, 3}, {4, 100, 1, 4},       {4, 2, 1, 2},
               {4, 0, 1, 0},    {4, -5, 1, 0},    {NAN, 9, INFINITY, 9}};
  for (const auto& c : cases)
    EXPECT_EQ(reweight({0}, {5}, {{Temperature(300.0)}, {c.F}}, {{c.N_it}, c.tol, 0.5}).cur, c.cur);
}

TEST(Threshold, IsADoubleForAPositiveExponent) {
  EXPECT_EQ(convergence_threshold({6}), 1e-6);
  // 10^-323 is still a subnormal double, while 10^-324 rounds to zero.
  EXPECT_EQ(convergence_threshold({323}), 1e-323);
  EXPECT_TRUE(begins(failure_of([] { convergence_threshold({324}); }), "overflow failure"));
}

TEST(Threshold, OtherwiseComparesAsTheExactPower) {
  __float128 power = 1; // exact up to 10^48
  for (int n = 0; n <= 48; ++n, power *= 10) {
    const Extended threshold = convergence_threshold({-n});
    // The threshold must be the smallest extended value not below the power. Up to 10^27 the power
    // itself is representable and the two are equal.
    EXPECT_TRUE(threshold >= power && std::nextafter(threshold, 0.L) < power) << n;
    ASSERT_EQ(std::fegetround(), FE_TONEAREST); // or every later result would round differently
  }
  EXPECT_LT(convergence_threshold({-4932}), LDBL_MAX);
  // LDBL_MAX is about 1.19e4932, so 10^4932 fits and 10^4933 does not.
  EXPECT_EQ(convergence_threshold({-4933}), INFINITY);
  // The negated exponent, 2^63, does not fit in a signed 64-bit integer.
  EXPECT_EQ(convergence_threshold({INT64_MIN}), INFINITY);
}

} // namespace
} // namespace velquarin
