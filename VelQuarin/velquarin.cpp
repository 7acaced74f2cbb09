// velquarin: thermodynamics from energy histograms, by multiple-histogram reweighting.
#include "command_line.h"
#include "energy_grid.h"
#include "evaluation.h"
#include "failure.h"
#include "initial_free_energies.h"
#include "input_tables.h"
#include "output_files.h"
#include "reweighting.h"

#include <cerrno>
#include <cstdio>
#include <new>

namespace velquarin {
namespace {

// The record and the tables come last, so a failure in the calculation leaves neither. record_run
// must precede the tables because its run number is part of their names.
void analyse(const Args& args) {
  const Table<double> Tlist = read_temperature_list();
  const RunParameters parameters{args.N_it, convergence_threshold(args.tol), args.mix};
  // H_i serves only the estimate of the initial free energies, so with -F no reference temperature
  // is passed.
  const auto [H_all, H_i] = pool_histograms(Tlist, args.F ? std::nullopt : args.T_i);
  const EnergyGrid grid = form_grid(H_all);
  const FreeEnergies initial =
      args.F ? read_free_energies(*args.F)
             : estimate_free_energies(Tlist.numbers, H_i, args.T_i, grid.Eshift);
  const Array num = pooled_counts(H_all, grid);
  const auto [W, cur] = reweight(grid.E, num, initial, parameters);
  // Without -Ts the results are for the temperatures of the iteration, which with -F are those
  // that came from that file.
  const Temperatures Ts = args.Ts ? read_output_temperatures(*args.Ts) : initial.Tlist;
  const Evaluation results = evaluate(W, grid.E, Ts);
  const std::int64_t run = record_run(cur, args.tol);
  write_result_tables(results, run);
}

void print(const Help& help) {
  // fputs may only fill the buffer, so the flush is what brings a write error to light.
  if (std::fputs(help.text.c_str(), stdout) == EOF || std::fflush(stdout) == EOF)
    throw Failure{kind::input_output, "cannot write the help: " + system_reason(errno), HERE};
}

} // namespace
} // namespace velquarin

int main(int argc, char** argv) {
  using namespace velquarin;
  begin_step(HERE);
  handle_signals();
  try {
    // An empty argument vector has no program name to skip; the range is then empty.
    const auto command = parse_command_line({argv + (argc > 0), argv + argc});
    if (const auto* error = std::get_if<UsageError>(&command)) {
      std::fputs(error->text.c_str(), stderr);
      return 2;
    }
    if (const auto* help = std::get_if<Help>(&command))
      print(*help);
    else
      analyse(std::get<Args>(command));
    return 0;
  } catch (const Failure& failure) {
    report(failure.kind, failure.message.c_str(), failure.place);
  } catch (const std::bad_alloc&) {
    // bad_alloc carries no place of its own, so the current step stands in for it.
    report(kind::memory, "", current_step());
  }
  return 1;
}
