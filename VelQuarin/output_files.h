// What a run leaves in the working directory: its line in the run record, and four tables.
#pragma once

#include "evaluation.h"
#include "numbers.h"

#include <cstdint>

namespace velquarin {

// Adds "run total tol" to info.velquarin, where run is one more and total is `cur` more than on the
// last line, and returns run. Simultaneous runs take turns. The line is added whole or not at all.
std::int64_t record_run(std::int64_t cur, WholeNumber tol);

// Writes F_, C_, U_ and S_vs_T.velquarin.RUN.dat, in that order.
void write_result_tables(const Evaluation& results, std::int64_t run);

} // namespace velquarin
