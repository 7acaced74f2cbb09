#include "input_tables.h"

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <utility>

namespace velquarin {
namespace {

// A list stands on one line, or has one number on each of its lines.
template <class Real>
void require_list(const Table<Real>& table, const Row& row, const char* kind, Place place) {
  if (row.size > 1 && table.rows.size() > 1)
    throw Failure{kind,
                  table.origin(row) + ": a single number is required for a temperature, found a " +
                      "row of " + std::to_string(row.size),
                  place};
}

Bin bin_of(const Table<double>& tmp, const Row& h) {
  if (h.size < 2)
    throw Failure{kind::index,
                  tmp.origin(h) + ": index out of range: expected an energy and a count, found " +
                      "one number",
                  HERE};
  return {tmp.at(h, 0), tmp.at(h, 1)};
}

// Salted anew in each run, so that no set of energies can be made to collide. No result depends
// on it.
struct EnergyHash {
  std::uint64_t salt = std::chrono::steady_clock::now().time_since_epoch().count();

  std::size_t operator()(double energy) const noexcept {
    std::uint64_t hash = std::bit_cast<std::uint64_t>(energy + 0.0) ^ salt; // -0 hashes as 0
    for (int round = 0; round < 2; ++round)
      hash = (hash ^ hash >> 32) * 0x9e3779b97f4a7c15; // 2^64 / golden ratio
    return hash;
  }
};

// Where each energy stands in H_all.
using Positions = std::unordered_map<double, std::size_t, EnergyHash>;

void pool(const Table<double>& tmp, PooledHistogram& H_all, Positions& positions) {
  Histogram& bins = H_all.bins;
  std::size_t next = 0;
  for (const Row& h : tmp.rows) {
    const Bin bin = bin_of(tmp, h);
    if (!std::isfinite(bin.energy)) {
      // One such energy spoils the whole grid, so the first is all that is worth keeping.
      if (H_all.non_finite.empty()) {
        H_all.non_finite = tmp.origin(h);
        bins.push_back(bin);
      }
      continue;
    }
    // Histograms mostly list their energies in the same order, which saves the search.
    if (next >= bins.size() || bins[next].energy != bin.energy)
      next = positions.try_emplace(bin.energy, bins.size()).first->second;
    if (next == bins.size())
      bins.push_back(bin);
    else
      bins[next].count += bin.count;
    ++next;
  }
}

} // namespace

Table<double> read_temperature_list() {
  begin_step(HERE);
  return read_table<double>(read_text("../Tlist", HERE), HERE);
}

Histograms pool_histograms(const Table<double>& Tlist, std::optional<double> T_i) {
  begin_step(HERE);
  Histograms result;
  Positions positions;
  // Each file takes over the memory of the last: fresh pages can cost more than the parsing.
  Text text;
  Table<double> tmp;
  for (const Row& row : Tlist.rows) {
    require_list(Tlist, row, kind::type, HERE);
    for (std::size_t column = 0; column < row.size; ++column) {
      const double T = Tlist.at(row, column);
      if (!std::isfinite(T))
        throw Failure{kind::type,
                      Tlist.origin(row) + formatted(": a finite number is required, found %g", T),
                      HERE};
      // Kept as a double, as no integer type holds every temperature. Adding 0 turns -0 into 0.
      const double whole_T = std::trunc(T) + 0.0;
      const std::string fmt_T = formatted("%04.0f", whole_T);
      text = read_text("E-Histograms/HistE_T_" + fmt_T + ".dat", HERE, std::move(text));
      tmp = read_table<double>(text, HERE, {}, std::move(tmp));
      if (whole_T == T_i) {
        result.H_i = Histogram{};
        for (const Row& h : tmp.rows)
          result.H_i->push_back(bin_of(tmp, h));
      }
      pool(tmp, result.H_all, positions);
    }
  }
  return result;
}

FreeEnergies read_free_energies(const std::string& path) {
  begin_step(HERE);
  const Text text = read_text(path, HERE); // once only: it may be a pipe
  const Array Tlist = read_table<Extended>(text, HERE, 0).numbers;
  const Array F = read_table<Extended>(text, HERE, 1).numbers;
  return {Temperatures(Tlist.begin(), Tlist.end()), F};
}

Temperatures read_output_temperatures(const std::string& path) {
  begin_step(HERE);
  const Table<Extended> Ts = read_table<Extended>(read_text(path, HERE), HERE);
  for (const Row& row : Ts.rows)
    require_list(Ts, row, kind::value, HERE);
  return Temperatures(Ts.numbers.begin(), Ts.numbers.end());
}

} // namespace velquarin
