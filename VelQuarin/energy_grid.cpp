/*
 * Centres the pooled energies on their mean and lists their counts in the same bin order, so index
 * e means one bin in both arrays. A shift that is not finite is reported only by pooled_counts.
 */
#include "energy_grid.h"

#include "failure.h"

#include <cmath>

namespace velquarin {

EnergyGrid form_grid(const PooledHistogram& H_all) {
  begin_step(HERE);
  const std::size_t N_E = H_all.bins.size();
  double sum = 0;
  for (const Bin& bin : H_all.bins)
    sum += bin.energy;
  EnergyGrid grid{{}, sum / static_cast<double>(N_E)};
  for (const Bin& bin : H_all.bins)
    grid.E.push_back(bin.energy - grid.Eshift);
  return grid;
}

Array pooled_counts(const PooledHistogram& H_all, const EnergyGrid& grid) {
  begin_step(HERE);
  // Any infinite or nan energy carries through the sum into Eshift, so one test covers all bins.
  // Without bins Eshift is 0 / 0, which no element uses.
  if (!grid.E.empty() && !std::isfinite(grid.Eshift)) {
    const std::string cause = H_all.non_finite.empty()
                                  ? "E-Histograms: the sum of the energies overflows"
                                  : H_all.non_finite + ": the energy is not finite";
    throw Failure{kind::missing_key, cause + ", so the grid holds nan, which has no count", HERE};
  }
  Array num;
  for (const Bin& bin : H_all.bins)
    num.push_back(bin.count);
  return num;
}

} // namespace velquarin
