// How a run ends early. Every failure, interruption included, gives status 1 and one report:
//
//   velquarin: KIND: MESSAGE
//     at FILE:LINE
#pragma once

#include <signal.h>

#include <string>

namespace velquarin {

// "FILE:LINE" of a step. Shared code takes its caller's place, so a report names the step.
using Place = const char*;
#define HERE VELQUARIN_PLACE(__LINE__)
#define VELQUARIN_PLACE(line) __FILE__ ":" VELQUARIN_QUOTE(line)
#define VELQUARIN_QUOTE(text) #text

namespace kind {
inline constexpr char file_open[] = "file-open failure";
inline constexpr char input_output[] = "input/output failure";
inline constexpr char table[] = "table failure";
inline constexpr char type[] = "type failure";
inline constexpr char value[] = "value failure";
inline constexpr char index[] = "index failure";
inline constexpr char undefined_name[] = "undefined-name failure";
inline constexpr char missing_key[] = "missing-key failure";
inline constexpr char overflow[] = "overflow failure";
inline constexpr char memory[] = "memory failure";
inline constexpr char interruption[] = "interruption";
} // namespace kind

struct Failure {
  const char* kind;
  std::string message;
  Place place;
};

// "No such file or directory (error 2)"
std::string system_reason(int error);

// Writes the report to standard error. Safe in a signal handler and without free memory.
void report(const char* kind, const char* message, Place place);

// An interruption or a lack of memory can strike anywhere, and is reported at the step last begun.
void begin_step(Place place);
Place current_step();

// From here on SIGINT ends the run at once with the report, and a file-size limit or a closed pipe
// is a failed write instead of a fatal signal.
void handle_signals();

// Postpones an interruption for as long as it lives, so that no file is left half written.
class InterruptHold {
public:
  InterruptHold();
  ~InterruptHold();
  InterruptHold(const InterruptHold&) = delete;
  InterruptHold& operator=(const InterruptHold&) = delete;

private:
  sigset_t previous_;
};

} // namespace velquarin
