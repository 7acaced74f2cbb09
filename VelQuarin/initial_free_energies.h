// A first estimate of the free energies from the reference histogram alone. Over its rows e,
//
//   E_i[e] = energy[e] - Eshift
//   W_i[e] = count[e] exp(E_i[e] / (kB T_i))
//   F(T1)  = -kB T1 ln(sum of W_i[e] exp(-E_i[e] / (kB T1))),   or 0 if the sum is not positive.
#pragma once

#include "quantities.h"

#include <optional>

namespace velquarin {

// Fails if there is no reference histogram H_i.
FreeEnergies estimate_free_energies(const std::vector<double>& Tlist,
                                    const std::optional<Histogram>& H_i, std::optional<double> T_i,
                                    Extended Eshift);

} // namespace velquarin
