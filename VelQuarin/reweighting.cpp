/*
 * Finds weights and free energies that agree with each other by going back and forth between them.
 * weights() turns the current F into weights on the energy grid, and thermo_at_T turns those into
 * a new free energy at each temperature. reweight() mixes new with old F until the change is small
 * or N_it is reached.
 */
#include "reweighting.h"

#include "exponential.h"
#include "thermo_at_T.h"

#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstdlib>

namespace velquarin {
namespace {

Array weights(const Array& E, const Array& num, const Temperatures& Tlist, const Array& F) {
  const std::size_t N_E = E.size(), N_T = Tlist.size();
  Array W(N_E);
  Extended sum = 0;
  for (std::size_t e = 0; e < N_E; ++e) {
    const Extended den = sum_over_exponentials(
        N_T, [&](std::size_t k) { return (F[k] - E[e]) / Tlist[k].kT; },
        [](std::size_t, Extended term) { return term; });
    W[e] = num[e] / den;
    sum += W[e];
  }
  for (Extended& weight : W)
    weight /= sum;
  return W;
}

} // namespace

Extended convergence_threshold(WholeNumber tol) {
  if (tol.nearest <= 0) {
    // Rounded up, to infinity if need be: no extended value lies between that and the true power.
    const std::string power = "1e" + std::to_string(-static_cast<std::uint64_t>(tol.nearest));
    // The rounding mode outlasts this call, so the conversion alone runs between the two switches.
    std::fesetround(FE_UPWARD);
    const Extended threshold = std::strtold(power.c_str(), nullptr);
    std::fesetround(FE_TONEAREST);
    return threshold;
  }
  errno = 0;
  const double threshold = std::pow(10.0, -static_cast<double>(tol.nearest));
  if (const int error = errno)
    throw Failure{error == ERANGE ? kind::overflow : kind::value,
                  "tol must be at most 323; cannot form 10^-tol: " + system_reason(error), HERE};
  return threshold;
}

Reweighted reweight(const Array& E, const Array& num, const FreeEnergies& initial,
                    const RunParameters& parameters) {
  begin_step(HERE);
  const std::int64_t N_it = parameters.N_it.exact("N_it", HERE);
  const double mix = parameters.mix;
  const Temperatures& Tlist = initial.Tlist;
  Array F = initial.F;
  Array W(E.size());
  std::int64_t cur = 0;
  while (cur < N_it) {
    W = weights(E, num, Tlist, F);
    Extended dF2 = 0;
    for (std::size_t k = 0; k < Tlist.size(); ++k) {
      const Extended Fnew = thermo_at_T(W, E, Tlist[k]).F;
      // The old F[k] is needed here, before the next line replaces it. W stays fixed during this
      // loop, so replacing F[k] does not affect the temperatures after it.
      dF2 += (Fnew - F[k]) * (Fnew - F[k]);
      F[k] = mix * Fnew + (1.0 - mix) * F[k];
    }
    ++cur;
    // False for a nan, so such a run goes on to N_it.
    if (dF2 < parameters.tol)
      break;
  }
  return {W, cur};
}

} // namespace velquarin
