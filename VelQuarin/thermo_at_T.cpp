#include "thermo_at_T.h"

#include "exponential.h"

#include <cmath>

namespace velquarin {
namespace {

// Three sums that share their Boltzmann factors.
struct Moments {
  Extended zeroth, first, second;

  void operator+=(const Moments& term) {
    zeroth += term.zeroth;
    first += term.first;
    second += term.second;
  }
};

} // namespace

Thermo thermo_at_T(const Array& W, const Array& E, const Temperature& T) {
  // Divide each time: multiplying by 1/kT would round differently.
  const Moments sums = sum_over_exponentials(
      E.size(), [&](std::size_t e) { return -E[e] / T.kT; },
      [&](std::size_t e, Extended b) {
        return Moments{W[e] * b, (W[e] * E[e]) * b, (W[e] * (E[e] * E[e])) * b};
      });
  const Extended Z = sums.zeroth;
  const Extended Eav = sums.first / Z;
  const Extended E2av = sums.second / Z;
  const Extended C = (E2av - Eav * Eav) / T.kT2;
  const Extended F = Z > 0 ? -T.kT * std::log(Z) : 0;
  return {Z, Eav, E2av, C, F};
}

} // namespace velquarin
