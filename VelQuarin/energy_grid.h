// The energy grid: with x[e] the N_E distinct energies, in the order first met,
//
//   Eshift = (sum of x[e]) / N_E   in double precision
//   E[e]   = x[e] - Eshift         in extended precision
//
// Every later energy and free energy is measured from Eshift.
#pragma once

#include "quantities.h"

namespace velquarin {

struct EnergyGrid {
  Array E;
  Extended Eshift;
};

EnergyGrid form_grid(const PooledHistogram& H_all);

// num[e], the pooled count at E[e]. Fails if an energy, or the sum of them all, is not finite.
Array pooled_counts(const PooledHistogram& H_all, const EnergyGrid& grid);

} // namespace velquarin
