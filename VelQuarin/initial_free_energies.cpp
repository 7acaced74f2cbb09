/*
 * Reweights one reference histogram to each listed temperature. The weights W_i have the Boltzmann
 * factor of T_i divided out, so they are formed once and serve every T1. At T1 = T_i the two
 * exponentials cancel, and the sum is about the total count.
 */
#include "initial_free_energies.h"

#include "exponential.h"
#include "failure.h"

#include <cmath>

namespace velquarin {

FreeEnergies estimate_free_energies(const std::vector<double>& Tlist,
                                    const std::optional<Histogram>& H_i, std::optional<double> T_i,
                                    Extended Eshift) {
  begin_step(HERE);
  if (!H_i || !T_i)
    throw Failure{kind::undefined_name,
                  "there is no reference histogram H_i: -T_i must equal the whole part of a "
                  "temperature listed in ../Tlist, or else -F is needed",
                  HERE};

  const Temperature reference(*T_i);
  Array E_i, W_i;
  for (const auto [x, c] : *H_i) {
    E_i.push_back(x - Eshift);
    W_i.push_back(c * exponential((x - Eshift) / reference.kT));
  }

  FreeEnergies initial{Temperatures(Tlist.begin(), Tlist.end()), {}};
  for (const Temperature& T1 : initial.Tlist) {
    const Extended zt = sum_over_exponentials(
        E_i.size(), [&](std::size_t e) { return -E_i[e] / T1.kT; },
        [&](std::size_t e, Extended b) { return W_i[e] * b; });
    // The comparison is false for nan as well, so nan gives 0, as does an empty histogram.
    initial.F.push_back(zt > 0 ? -T1.kT * std::log(zt) : 0);
  }
  return initial;
}

} // namespace velquarin
