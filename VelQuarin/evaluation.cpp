/*
 * Calls thermo_at_T once for each output temperature and extends the four result arrays together,
 * which keeps index i at the same temperature in all of them.
 */
#include "evaluation.h"

#include "failure.h"
#include "thermo_at_T.h"

namespace velquarin {

Evaluation evaluate(const Array& W, const Array& E, const Temperatures& Ts) {
  begin_step(HERE);
  Evaluation results{Ts, {}, {}, {}, {}};
  for (const Temperature& T : Ts) {
    const Thermo thermo = thermo_at_T(W, E, T);
    results.F_f.push_back(thermo.F);
    results.C_f.push_back(thermo.C);
    results.Eav_f.push_back(thermo.Eav);
    results.S_f.push_back((thermo.Eav - thermo.F) / T.T);
  }
  return results;
}

} // namespace velquarin
