// The results at the output temperatures Ts: those of thermo_at_T, and the entropy
//
//   S = (Eav - F) / T.
#pragma once

#include "quantities.h"

namespace velquarin {

// Element i of each array belongs to Ts[i].
struct Evaluation {
  Temperatures Ts;
  Array F_f, C_f, Eav_f, S_f;
};

Evaluation evaluate(const Array& W, const Array& E, const Temperatures& Ts);

} // namespace velquarin
