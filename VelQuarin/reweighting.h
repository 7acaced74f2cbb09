// The multiple-histogram equations, solved by damped iteration. One iteration is
//
//   den[e]  = sum over k of exp((F[k] - E[e]) / (kB Tlist[k]))
//   W[e]    = num[e] / den[e], normalised to sum 1
//   Fnew[k] = the free energy of W at Tlist[k]
//   dF2     = sum over k of (Fnew[k] - F[k])^2
//   F[k]    = mix Fnew[k] + (1 - mix) F[k]
//
// Every temperature has weight 1 in den, which is right only for histograms with equal totals.
// (max E - min E) / (kB T) should stay below about 11,000, or W can underflow unnoticed.
#pragma once

#include "numbers.h"
#include "quantities.h"

#include <cstdint>

namespace velquarin {

struct RunParameters {
  WholeNumber N_it; // the most iterations to run
  Extended tol;     // the last iteration is the first with dF2 < tol
  double mix;
};

// 10^-tol: a double for a positive tol, and otherwise a value that is above dF2 exactly when the
// true power is. Fails from 324 on, where the double would be zero.
Extended convergence_threshold(WholeNumber tol);

struct Reweighted {
  Array W;          // from the last iteration; zeros if there was none
  std::int64_t cur; // the number of iterations run
};

Reweighted reweight(const Array& E, const Array& num, const FreeEnergies& initial,
                    const RunParameters& parameters);

} // namespace velquarin
