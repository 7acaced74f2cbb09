/*
 * Exercises record_run and write_result_tables in the test's own process while the file system
 * misbehaves on demand. Tests set fields of the global faults, the wrapped system calls consult
 * them, and the assertions compare the files and the failure text left behind. The fixture
 * supplies a scratch working directory and clears faults after a test, so a fault cannot leak into
 * the next one.
 */
#include "output_files.h"

#include "file.h"
#include "support.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>

namespace {

// What the file system does wrong. The linker routes the program's calls through the wrappers
// below.
struct Faults {
  bool close_fails = false, no_locks = false, no_links = false, interrupt_in_write = false;
  void (*before_lock)() = nullptr;
} faults;

int fail(int error) {
  errno = error;
  return -1;
}

} // namespace

extern "C" {
int __real_close(int);
int __real_flock(int, int);
int __real_link(const char*, const char*);
ssize_t __real_write(int, const void*, size_t);

// The descriptor is really closed before the failure is reported, so simulated errors do not leak
// descriptors.
int __wrap_close(int file) {
  const int result = __real_close(file);
  return faults.close_fails ? fail(EDQUOT) : result;
}
int __wrap_flock(int file, int operation) {
  // The hook runs even when locks are unavailable, at the point where another process could slip
  // in.
  if (faults.before_lock)
    faults.before_lock();
  return faults.no_locks ? fail(ENOLCK) : __real_flock(file, operation);
}
int __wrap_link(const char* from, const char* to) {
  return faults.no_links ? fail(EPERM) : __real_link(from, to);
}
ssize_t __wrap_write(int file, const void* data, size_t size) {
  if (!faults.interrupt_in_write || file == STDERR_FILENO)
    return __real_write(file, data, size);
  // One byte reaches the file before the signal, so the caller is interrupted with its line torn
  // and must still write the rest. Standard error is exempt, which lets the report come out
  // undisturbed.
  const ssize_t written = __real_write(file, data, 1);
  std::raise(SIGINT);
  return written;
}
}

namespace velquarin {
namespace {

const std::string record = "info.velquarin";

class OutputFiles : public testing::Test {
  void TearDown() override { faults = {}; }
  Scratch scratch_;
};

TEST_F(OutputFiles, RecordGoesOnFromItsLastLineAndReadsBack) {
  // The new line holds the last run number plus 1 and the last total plus 7: after "2 49 999"
  // comes "3 56 -2". Three lines of one number are taken as a single record, so 4, 100, 8 leads to
  // 5 and 107. A missing final newline is supplied first.
  const struct {
    std::string before, added;
    std::int64_t run;
  } cases[] = {
      {"1 37 8\n", "2 44 -2\n", 2},
      {"# runs\n1 37 8\n\n2 49 999\n", "3 56 -2\n", 3},
      {"4 100\n5 130\n", "6 137 -2\n", 6},
      {"4\n100\n8\n", "5 107 -2\n", 5},
      {"-5 0 8 # no newline", "\n-4 7 -2\n", -4},
  };
  for (const auto& c : cases) {
    put(record, c.before);
    EXPECT_EQ(record_run(7, {-2}), c.run);
    EXPECT_EQ(contents(record), c.before + c.added);
    EXPECT_EQ(record_run(0, {8}), c.run + 1);
  }
}

TEST_F(OutputFiles, AnUnusableRecordIsLeftUntouched) {
  // The overflow cases fail in different places: the run number cannot grow by 1, the total
  // 9223372036854775801 plus 7 exceeds the 64-bit maximum by one, and the last total does not fit
  // to begin with.
  const std::pair<std::string, std::string> cases[] = {
      {"", "index failure: info.velquarin: "},
      {"1 37\n", "index failure: info.velquarin:1: "},
      {"1 37 8 9\n", "index failure: info.velquarin:1: "},
      {"1 37\n2\n", "index failure: info.velquarin:2: "},
      {"1 37.0 8\n", "table failure: info.velquarin:1: "},
      {"9223372036854775807 1 8\n", "overflow failure: info.velquarin:1: "},
      {"1 9223372036854775801 8\n", "overflow failure: info.velquarin:1: "},
      {"1 9223372036854775808 8\n", "overflow failure: info.velquarin:1: "},
  };
  for (const auto& [text, failure] : cases) {
    put(record, text);
    EXPECT_TRUE(begins(failure_of([] { record_run(7, {8}); }), failure));
    EXPECT_EQ(contents(record), text);
  }
}

TEST_F(OutputFiles, SimultaneousRunsTakeTurnsFromTheVeryFirst) {
  constexpr int runs = 8;
  std::string expected;
  for (int run = 1; run <= runs; ++run)
    expected += std::to_string(run) + " " + std::to_string(5 * run) + " 8\n";
  for (int round = 0; round < 50; ++round) {
    fs::remove(record);
    // Children block reading the gate until its last write end closes, which releases them
    // together. A child must close its own copy too, or it would never see the end of file.
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    for (int i = 0; i < runs; ++i)
      if (::fork() == 0) {
        ::close(gate[1]);
        char none;
        const bool released = ::read(gate[0], &none, 1) == 0;
        ::_exit(!released || failure_of([] { record_run(5, {8}); }) != "no failure");
      }
    ::close(gate[0]);
    ::close(gate[1]);
    for (int status = 0; ::wait(&status) > 0;)
      EXPECT_EQ(status, 0);
    ASSERT_EQ(contents(record), expected);
    ASSERT_EQ(outputs(), std::set{record});
  }
}

TEST_F(OutputFiles, WithoutHardLinksALateRunStillComesSecond) {
  // Both runs create the record, and the other gets the lock first.
  faults.no_links = true;
  // The hook fills the record once it exists but is not yet locked, so this run must reread it
  // under the lock and become number 2.
  faults.before_lock = [] {
    if (fs::exists(record))
      put(record, "1 5 8\n");
  };
  EXPECT_EQ(record_run(7, {8}), 2);

  // The other has created it, and has yet to write.
  faults = {};
  put(record, "");
  // An empty record is waited for here, although one that stays empty is refused above, so the
  // wait is bounded but outlasts these 50 ms.
  const std::jthread other([] {
    ::usleep(50000);
    put(record, "1 5 8\n");
  });
  EXPECT_EQ(record_run(7, {8}), 2);
}

TEST_F(OutputFiles, RecordNeedsNeitherLocksNorHardLinks) {
  faults = {.no_locks = true, .no_links = true};
  EXPECT_EQ(record_run(37, {8}), 1);
  EXPECT_EQ(record_run(12, {10}), 2);
  EXPECT_EQ(contents(record), "1 37 8\n2 49 10\n");
  EXPECT_EQ(outputs(), std::set{record});
}

TEST_F(OutputFiles, RecordMayBeALinkToAFileYetToBeMadeButNoPipe) {
  fs::create_symlink("../elsewhere", record);
  EXPECT_EQ(record_run(37, {8}), 1);
  EXPECT_EQ(contents("../elsewhere"), "1 37 8\n");
  fs::remove(record);
  ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0);
  EXPECT_TRUE(begins(failure_of([] { record_run(37, {8}); }), "file-open failure"));
}

const Evaluation one_row{{Temperature(300.0)}, {1}, {2}, {3}, {4}};

TEST_F(OutputFiles, AnErrorAtCloseIsAFailedWrite) {
  faults.close_fails = true;
  const std::string failure = "input/output failure: cannot write \"";
  EXPECT_TRUE(begins(failure_of([] { record_run(7, {8}); }), failure + record + '"'));
  EXPECT_TRUE(outputs().empty());
  // The old line lacks a newline, so the comparison below also shows that a newline added before
  // the failure is taken back.
  put(record, "1 37 8");
  EXPECT_TRUE(begins(failure_of([] { record_run(7, {8}); }), failure + record + '"'));
  EXPECT_EQ(contents(record), "1 37 8");
  EXPECT_TRUE(begins(failure_of([] { write_result_tables(one_row, 1); }), failure + "F_vs_T"));
  EXPECT_TRUE(begins(failure_of([] { read_text(record, HERE); }), "input/output failure"));
}

TEST_F(OutputFiles, AnInterruptWaitsForTheEndOfALineOrTable) {
  const auto interrupt = [](auto action) {
    std::signal(SIGINT, SIG_DFL);
    handle_signals();
    faults.interrupt_in_write = true;
    action();
  };
  const testing::ExitedWithCode failed(1);
  // EXPECT_EXIT runs the action in a child, so the second pass finds the first one's line and adds
  // 7 to its total, giving 14.
  for (int run = 1; run <= 2; ++run)
    EXPECT_EXIT(interrupt([] { record_run(7, {8}); }), failed, "velquarin: interruption");
  EXPECT_EXIT(interrupt([] { write_result_tables(one_row, 2); }), failed, "interruption");
  EXPECT_EQ(contents(record), "1 7 8\n2 14 8\n");
  EXPECT_EQ(contents("F_vs_T.velquarin.2.dat"), "     300.0  1.000000e+00\n");
  // The signal arrives during the F table, which is completed; no later table is begun.
  EXPECT_EQ(outputs(), (std::set<std::string>{record, "F_vs_T.velquarin.2.dat"}));
}

} // namespace
} // namespace velquarin
