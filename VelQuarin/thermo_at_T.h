// The thermodynamic quantities at one temperature, from the weights W on the energy grid E.
// With b[e] = exp(-E[e] / (kB T)) and every sum taken in grid order,
//
//   Z    = sum of W[e] b[e]
//   Eav  = (sum of (W[e] E[e]) b[e]) / Z
//   E2av = (sum of (W[e] E[e]^2) b[e]) / Z
//   C    = (E2av - Eav^2) / (kB T^2)
//   F    = -kB T ln Z,   or 0 if Z is not positive.
//
// Nothing else is guarded: overflow and 0/0 come out as inf and nan.
#pragma once

#include "quantities.h"

namespace velquarin {

struct Thermo {
  Extended Z, Eav, E2av, C, F;
};

Thermo thermo_at_T(const Array& W, const Array& E, const Temperature& T);

} // namespace velquarin
