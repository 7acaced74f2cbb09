// The quantities that pass between the phases of a run. Energies are in eV, temperatures in K.
#pragma once

#include <string>
#include <vector>

namespace velquarin {

using Extended = long double;
using Array = std::vector<Extended>;

inline constexpr double kB = 8.617333262e-05; // eV/K

// A temperature with its factors, each rounded in the precision the temperature was read in.
struct Temperature {
  explicit Temperature(double value) : T(value), kT(kB * value), kT2(kB * (value * value)) {}
  explicit Temperature(Extended value) : T(value), kT(kB * value), kT2(kB * (value * value)) {}

  Extended T, kT, kT2;
};
using Temperatures = std::vector<Temperature>;

struct Bin {
  double energy, count;
};
using Histogram = std::vector<Bin>;

struct PooledHistogram {
  Histogram bins;         // each distinct energy once, in the order first met
  std::string non_finite; // "path:line" of the first energy that is inf or nan, if there is one
};

// F[k] is the free energy at Tlist[k].
struct FreeEnergies {
  Temperatures Tlist;
  Array F;
};

} // namespace velquarin
