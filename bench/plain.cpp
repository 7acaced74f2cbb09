// The yardstick: velquarin's equations written the obvious way, with ifstream and expl. It shares
// no code with the program and trusts its input.
//
//   plain l N_it tol mix (-T_i T_i | -F path)     writes F.plain, C.plain, U.plain and S.plain
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using Array = std::vector<long double>;
constexpr double kB = 8.617333262e-05;

struct Bin {
  double energy, count;
};

struct Input {
  std::vector<double> Tlist;
  std::vector<Bin> H_all, H_i;
};

// Pools the histograms of all listed temperatures in H_all and keeps the bins of T_i in H_i as
// well. Paths are relative to the working directory, with the list one level above it.
Input read_input(double T_i) {
  Input input;
  std::unordered_map<double, std::size_t> positions;
  std::ifstream list("../Tlist");
  for (double T; list >> T;) {
    input.Tlist.push_back(T);
    char path[64];
    // The fraction of T is dropped and the rest padded to four digits: 300.5 gives
    // HistE_T_0300.dat.
    std::snprintf(path, sizeof path, "E-Histograms/HistE_T_%04d.dat", static_cast<int>(T));
    std::ifstream file(path);
    for (Bin bin; file >> bin.energy >> bin.count;) {
      // H_all.size() is the index the bin will get if its energy is new. Otherwise the map returns
      // the earlier index and the count is added there. Energies match only if they are equal as
      // doubles.
      const auto [position, is_new] = positions.try_emplace(bin.energy, input.H_all.size());
      if (is_new)
        input.H_all.push_back(bin);
      else
        input.H_all[position->second].count += bin.count;
      // Never true for a nan, so H_i stays empty when restarting.
      if (T == T_i)
        input.H_i.push_back(bin);
    }
  }
  return input;
}

struct Results {
  long double F, C, U, S;
};

// Z, U and U2 first collect plain sums over the grid; dividing by Z then makes averages of the
// last two. The entropy follows from F = U - T S.
Results results_at(const Array& W, const Array& E, double T) {
  long double Z = 0, U = 0, U2 = 0;
  for (std::size_t e = 0; e < E.size(); ++e) {
    const long double b = expl(-E[e] / (kB * T));
    Z += W[e] * b;
    U += W[e] * E[e] * b;
    U2 += W[e] * (E[e] * E[e]) * b;
  }
  U /= Z;
  U2 /= Z;
  const long double F = Z > 0 ? -kB * T * logl(Z) : 0;
  return {F, (U2 - U * U) / (kB * (T * T)), U, (U - F) / T};
}

void write(const char* path, const std::vector<double>& Tlist, const std::vector<Results>& results,
           long double Results::*quantity) {
  std::ofstream file(path);
  for (std::size_t k = 0; k < Tlist.size(); ++k) {
    char row[64];
    std::snprintf(row, sizeof row, "%10.1f  %8e\n", Tlist[k], double(results[k].*quantity));
    file << row;
  }
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 7)
    return 2;
  const int N_it = std::stoi(argv[2]);
  const double tol = std::pow(10.0, -std::stoi(argv[3]));
  const double mix = std::stod(argv[4]);
  const bool restart = argv[5] == std::string("-F");
  const double T_i = restart ? NAN : std::stod(argv[6]);
  auto [Tlist, H_all, H_i] = read_input(T_i);

  double total = 0;
  // The mean is over distinct energies and ignores the counts: energies -2 and 4 give a shift of 1
  // however often each occurred.
  for (const Bin& bin : H_all)
    total += bin.energy;
  const long double Eshift = total / H_all.size();
  Array E, E_i, W_i, F;
  for (const Bin& bin : H_all)
    E.push_back(bin.energy - Eshift);
  // The factor undoes the Boltzmann weight at T_i. At T = T_i the two exponentials cancel, and Z
  // is about the total count.
  for (const Bin& bin : H_i) {
    E_i.push_back(bin.energy - Eshift);
    W_i.push_back(bin.count * expl(E_i.back() / (kB * T_i)));
  }
  if (restart) {
    // The free energies must pair with their own temperatures, so the file's list replaces the one
    // that led to the histograms. The pooled bins stay as they are.
    Tlist.clear();
    std::ifstream table(argv[6]);
    for (double T, F_T; table >> T >> F_T;) {
      Tlist.push_back(T);
      F.push_back(F_T);
    }
  } else {
    for (const double T : Tlist)
      F.push_back(results_at(W_i, E_i, T).F);
  }

  Array W(E.size());
  for (int cur = 0; cur < N_it; ++cur) {
    long double sum = 0, dF2 = 0;
    for (std::size_t e = 0; e < E.size(); ++e) {
      long double den = 0;
      for (std::size_t k = 0; k < Tlist.size(); ++k)
        den += expl((F[k] - E[e]) / (kB * Tlist[k]));
      // E and H_all share their index, as E was filled in the order of H_all.
      W[e] = H_all[e].count / den;
      sum += W[e];
    }
    for (long double& weight : W)
      weight /= sum;
    // All new free energies come from the same W, so F can be updated in place.
    for (std::size_t k = 0; k < Tlist.size(); ++k) {
      const long double Fnew = results_at(W, E, Tlist[k]).F;
      dF2 += (Fnew - F[k]) * (Fnew - F[k]);
      F[k] = mix * Fnew + (1.0 - mix) * F[k];
    }
    // The test is on the change before mixing. W is then the one that gave the last Fnew, not one
    // formed from the updated F.
    if (dF2 < tol)
      break;
  }

  std::vector<Results> results;
  for (const double T : Tlist)
    results.push_back(results_at(W, E, T));
  // One write per quantity: the member pointer picks which field of each result goes into the
  // file.
  write("F.plain", Tlist, results, &Results::F);
  write("C.plain", Tlist, results, &Results::C);
  write("U.plain", Tlist, results, &Results::U);
  write("S.plain", Tlist, results, &Results::S);
}
