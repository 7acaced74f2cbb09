// The inputs of a run: the temperature list, one histogram per temperature, and the tables of the
// options -F and -Ts.
#pragma once

#include "quantities.h"
#include "text_table.h"

#include <optional>
#include <string>

namespace velquarin {

// "../Tlist". Its shape and its values are checked as the histograms are pooled.
Table<double> read_temperature_list();

struct Histograms {
  PooledHistogram H_all;
  std::optional<Histogram> H_i; // the last histogram whose file name holds the temperature T_i
};

// Reads E-Histograms/HistE_T_NNNN.dat for every temperature, and adds up the counts of equal
// energies in reading order.
Histograms pool_histograms(const Table<double>& Tlist, std::optional<double> T_i);

// Temperatures from column 0 and free energies from column 1, in extended precision.
FreeEnergies read_free_energies(const std::string& path);

// One row or one column of temperatures, in extended precision.
Temperatures read_output_temperatures(const std::string& path);

} // namespace velquarin
