#include "failure.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace velquarin {
namespace {

std::atomic<Place> step = HERE;

// In a run started with standard error closed, its descriptor may come to be the run record's.
const bool has_standard_error = ::fcntl(STDERR_FILENO, F_GETFD) != -1;

void on_interrupt(int) {
  report(kind::interruption, "", current_step());
  ::_exit(1);
}

} // namespace

std::string system_reason(int error) {
  return std::string(std::strerror(error)) + " (error " + std::to_string(error) + ")";
}

void report(const char* kind, const char* message, Place place) {
  const char* separator = *message ? ": " : "";
  for (const char* text : {"velquarin: ", kind, separator, message, "\n  at ", place, "\n"})
    if (!has_standard_error || ::write(STDERR_FILENO, text, std::strlen(text)) < 0)
      return;
}

void begin_step(Place place) { step = place; }

Place current_step() { return step; }

void handle_signals() {
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
  // A caller that ignores SIGINT, as a shell does for a background job, wants the run to go on.
  struct sigaction inherited {};
  ::sigaction(SIGINT, nullptr, &inherited);
  if (inherited.sa_handler != SIG_IGN)
    ::signal(SIGINT, on_interrupt);
}

InterruptHold::InterruptHold() {
  sigset_t interrupt;
  ::sigemptyset(&interrupt);
  ::sigaddset(&interrupt, SIGINT);
  ::sigprocmask(SIG_BLOCK, &interrupt, &previous_);
}

InterruptHold::~InterruptHold() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

} // namespace velquarin
