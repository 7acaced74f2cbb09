#include "output_files.h"

#include "text_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <filesystem>

namespace velquarin {
namespace {

constexpr char itfile[] = "info.velquarin";

std::string record_line(std::int64_t run, std::int64_t total, std::int64_t tol) {
  return formatted("%" PRId64 " %" PRId64 " %" PRId64 "\n", run, total, tol);
}

bool record_exists() {
  struct stat status {};
  if (::stat(itfile, &status) == 0)
    return S_ISREG(status.st_mode);
  if (const int error = errno; error != ENOENT)
    throw Failure{kind::input_output,
                  formatted("cannot examine \"%s\": ", itfile) + system_reason(error), HERE};
  return false;
}

// Makes `path` a file that holds `line`, or fails and leaves none. False if another run was first.
bool write_first_line(const std::string& path, int flags, const std::string& line) {
  File fileOut(path, O_WRONLY | O_CREAT | flags, HERE, itfile);
  fileOut.lock();
  if (fileOut.size(HERE) > 0)
    return false;
  try {
    fileOut.append(line, HERE);
    fileOut.close(HERE);
  } catch (...) {
    // Behind a symbolic link it is the target that was created. A device never was.
    std::error_code ignored;
    if (std::filesystem::is_regular_file(path, ignored))
      std::filesystem::remove(std::filesystem::canonical(path, ignored), ignored);
    throw;
  }
  return true;
}

// False if another run was first. That run must never find the record empty, so the line goes into
// a draft, which then gets the record's name in a step that is atomic across a cluster's nodes.
bool create_record(const std::string& line) {
  const InterruptHold hold;
  const auto now = std::chrono::system_clock::now().time_since_epoch().count();
  const std::string draft = formatted("%s.%d.", itfile, ::getpid()) + std::to_string(now);
  write_first_line(draft, O_EXCL, line);
  const bool linked = ::link(draft.c_str(), itfile) == 0;
  ::unlink(draft.c_str());
  if (linked || record_exists())
    return linked;
  // There are no hard links here, or something that is no regular file has the name.
  return write_first_line(itfile, O_NONBLOCK, line);
}

// Where the last run's number stands in INFO.numbers. Its total comes next.
std::size_t last_entry(const Table<std::int64_t>& INFO) {
  const std::size_t rows = INFO.rows.size();
  if (INFO.numbers.size() == 3 && (rows == 1 || rows == 3)) // one entry, across or down
    return 0;
  if (rows >= 2 && INFO.rows.back().size >= 2)
    return INFO.rows.back().first;
  throw Failure{kind::index,
                (rows == 0 ? INFO.path : INFO.origin(INFO.rows.back())) +
                    ": index out of range: expected a last line \"run total tol\"; correct the " +
                    "record, or remove it to start again at run 1",
                HERE};
}

std::int64_t extend_record(std::int64_t cur, std::int64_t tol) {
  File infoFile(itfile, O_RDWR | O_APPEND, HERE);
  // Without hard links a new record is empty for a moment, so allow its creator a second.
  for (int tick = 0; tick < 100 && infoFile.size(HERE) == 0; ++tick)
    ::usleep(10000);
  infoFile.lock();
  const Text text = infoFile.read(HERE);
  const auto INFO = read_table<std::int64_t>(text, HERE);
  const std::size_t last = last_entry(INFO);
  std::int64_t run = 0, total = 0;
  if (__builtin_add_overflow(INFO.numbers[last], 1, &run) ||
      __builtin_add_overflow(INFO.numbers[last + 1], cur, &total))
    throw Failure{kind::overflow,
                  INFO.origin(INFO.rows.back()) +
                      ": the next run number or total is too large for a 64-bit integer",
                  HERE};

  const std::string missing_newline = text.content.ends_with('\n') ? "" : "\n";
  const InterruptHold hold;
  infoFile.append(missing_newline + record_line(run, total, tol), HERE);
  infoFile.close(HERE);
  return run;
}

} // namespace

std::int64_t record_run(std::int64_t cur, WholeNumber tol) {
  begin_step(HERE);
  const std::int64_t exponent = tol.exact("tol", HERE);
  if (!record_exists() && create_record(record_line(1, cur, exponent)))
    return 1;
  return extend_record(cur, exponent);
}

void write_result_tables(const Evaluation& results, std::int64_t run) {
  constexpr char format[] = "%10.1f  %8e";
  const std::string ending = std::to_string(run) + ".dat";
  write_table("F_vs_T.velquarin." + ending, results.Ts, results.F_f, format, HERE);
  write_table("C_vs_T.velquarin." + ending, results.Ts, results.C_f, format, HERE);
  write_table("U_vs_T.velquarin." + ending, results.Ts, results.Eav_f, format, HERE);
  write_table("S_vs_T.velquarin." + ending, results.Ts, results.S_f, format, HERE);
}

} // namespace velquarin
