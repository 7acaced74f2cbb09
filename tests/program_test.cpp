// The real executable, run as a user would run it.
#include "text_table.h"

#include "support.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <functional>
#include <map>

namespace velquarin {
namespace {

struct Outcome {
  int status; // -1 if killed by a signal
  std::string out, err;
};

// Starts the program on construction with its output and errors piped back. Call finish() once: it
// closes the read ends and reaps the child.
class Process {
public:
  // `arguments` go through the shell. `prepare` runs in the child just before.
  explicit Process(const std::string& arguments, const std::function<void()>& prepare = {}) {
    EXPECT_TRUE(::pipe(out_) == 0 && ::pipe(err_) == 0);
    // The exec makes the program replace the shell, so pid_ is the program itself and interrupt()
    // and the exit status refer to it. Passing its path as $0 keeps a path with spaces whole.
    const std::string command = "exec \"$0\" " + arguments;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out_[1], STDOUT_FILENO);
      ::dup2(err_[1], STDERR_FILENO);
      // An ignored signal stays ignored across exec, so a test runner that ignores SIGINT would
      // otherwise make interrupt() useless.
      std::signal(SIGINT, SIG_DFL);
      ::alarm(60); // a run that hangs must not outlive the tests
      if (prepare)
        prepare();
      ::execl("/bin/sh", "sh", "-c", command.c_str(), PROGRAM, nullptr);
      ::_exit(127);
    }
    ::close(out_[1]);
    ::close(err_[1]);
  }

  void interrupt() const { ::kill(pid_, SIGINT); }

  Outcome finish() const {
    // Draining comes before waitpid, since a child blocked on a full pipe would never exit. Output
    // is read to its end before errors, so the error text has to fit in the pipe's buffer.
    Outcome outcome{0, drain(out_[0]), drain(err_[0])};
    int status = 0;
    ::waitpid(pid_, &status, 0);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
  }

private:
  static std::string drain(int pipe) {
    std::string text;
    // Ends at end of file, which comes when the last process holding the write end closes it or
    // exits.
    for (char c; ::read(pipe, &c, 1) == 1;)
      text += c;
    ::close(pipe);
    return text;
  }

  int out_[2], err_[2];
  pid_t pid_;
};

Outcome run(const std::string& arguments) { return Process(arguments).finish(); }

Outcome run_limited(const std::string& arguments, int resource, rlim_t value) {
  const rlimit limit{value, value};
  // The limit is set in the child and survives exec, so the shell and the program run under it
  // while the tests do not.
  return Process(arguments, [&] { ::setrlimit(resource, &limit); }).finish();
}

void expect_silent_success(const Outcome& outcome) {
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out + outcome.err, "");
}

// Returns the place that the report names.
std::string expect_report(const Outcome& outcome, const std::string& start) {
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_TRUE(begins(outcome.err, "velquarin: " + start));
  // The report's first line is the message and the second is the source location.
  const std::string place = outcome.err.substr(outcome.err.find('\n') + 1);
  int line = 0;
  EXPECT_TRUE(begins(place, "  at VelQuarin/"));
  // Skips to the first dot and demands ".cpp:" and a line number after it; sscanf returns 1 only
  // if the number was read.
  EXPECT_EQ(std::sscanf(place.c_str(), "%*[^.].cpp:%d", &line), 1) << place;
  return place;
}

std::string result(char quantity, int run = 1) {
  return formatted("%c_vs_T.velquarin.%d.dat", quantity, run);
}

// Reading stops at the first pair that does not parse, and a repeated temperature keeps its last
// value.
std::map<double, double> read_result(char quantity, int run = 1) {
  std::map<double, double> values;
  std::ifstream file(result(quantity, run));
  for (double T, value; file >> T >> value;)
    values[T] = value;
  return values;
}

const std::string cold = "E-Histograms/HistE_T_0300.dat";
// The second argument caps the iterations, and the third ends up as the last column of the record.
const std::string usual = "4 100 12 1 -T_i 300";

// A single temperature, whose simulation never left its bin.
void put_smallest_input() {
  put("../Tlist", "300\n");
  put(cold, "-1.5 1000\n");
}

class Program : public testing::Test {
  void SetUp() override { put_smallest_input(); }
  Scratch scratch_;
};

class Example : public testing::Test {
  void SetUp() override {
    // The scratch directory's parent plays the example's root, so "analysis/E-Histograms" merges
    // into the empty folder already there.
    for (const std::string input : {"Tlist", "Ts", "analysis/E-Histograms"})
      fs::copy(SOURCE_DIR "/example/" + input, "../" + input, fs::copy_options::recursive);
    put("../zeros", "150 0\n200 0\n250 0\n300 0\n400 0\n500 0\n600 0\n");
  }
  Scratch scratch_;
};

TEST_F(Example, RecoversTheClosedFormToThePrintedDigits) {
  // Without noise the estimate from one histogram is right already, so also start from far off.
  expect_silent_success(run("4 1000 26 1 -T_i 300 -Ts ../Ts"));
  expect_silent_success(run("4 1000 26 0.8 -F ../zeros -Ts ../Ts"));
  std::string C, U, S, F;
  for (double T = 150; T <= 600; T += 25) {
    // The model is N independent units with two levels gap apart, centred on zero, and p is the
    // share in the upper level. At T = 300, gap / (k * T) is about 2.42, so p is about 0.082 and
    // the energy about -3.35.
    constexpr double N = 128, gap = 0.0625, k = 8.617333262e-05;
    const double p = 1 / (1 + std::exp(gap / (k * T)));
    const double energy = N * gap * (p - 0.5);
    // Weights that sum to 1 are the degeneracies over 2^N, which settles the entropy's constant.
    const double entropy = -N * k * (p * std::log(p) + (1 - p) * std::log(1 - p) + std::log(2));
    C += formatted("%10.1f  %e\n", T, N * gap * gap * p * (1 - p) / (k * T * T));
    U += formatted("%10.1f  %e\n", T, energy);
    S += formatted("%10.1f  %e\n", T, entropy);
    F += formatted("%10.1f  %e\n", T, energy - T * entropy);
  }
  // Both starting points must print identical digits: run 1 began from one histogram, run 2 from
  // zeros with a mix of 0.8.
  for (const int number : {1, 2}) {
    EXPECT_EQ(contents(result('C', number)), C);
    EXPECT_EQ(contents(result('U', number)), U);
    EXPECT_EQ(contents(result('S', number)), S);
    EXPECT_EQ(contents(result('F', number)), F);
  }
}

TEST_F(Example, ARestartCarriesOnWhereTheLastRunStopped) {
  expect_silent_success(run("4 3 20 1 -F ../zeros"));
  // Run 2 starts from the F table that run 1 wrote after 3 iterations and adds 2, to be compared
  // with 5 unbroken ones. The record adds up across runs: 3, 3 + 2 = 5, 5 + 5 = 10.
  expect_silent_success(run("4 2 21 1 -T_i 999 -F " + result('F')));
  expect_silent_success(run("4 5 22 1 -F ../zeros"));
  EXPECT_EQ(contents("info.velquarin"), "1 3 20\n2 5 21\n3 10 22\n");
  const auto stopped = read_result('C', 1), restarted = read_result('C', 2);
  const auto unbroken = read_result('C', 3);
  // Without this check an unreadable table would leave the loop below with nothing to compare.
  ASSERT_EQ(unbroken.size(), 7u);
  for (const auto& [T, C] : unbroken)
    EXPECT_NEAR(restarted.at(T), C, 1e-4 * C);
  // The two extra iterations must shift C by over 1%, or the agreement above would prove nothing
  // about restarting.
  EXPECT_GT(std::abs(restarted.at(300) / stopped.at(300) - 1), 1e-2);
}

TEST_F(Program, WritesFourTablesAndTheRecordForOneBin) {
  expect_silent_success(run(usual));
  EXPECT_EQ(contents("info.velquarin"), "1 2 12\n");
  // The minus sign is part of the expected text, because a negative zero is printed as such. U is
  // 0 below although the bin lies at -1.5, so the input's energy offset does not show in the
  // tables.
  EXPECT_EQ(contents(result('F')), "     300.0  -0.000000e+00\n");
  for (const char quantity : {'C', 'U', 'S'})
    EXPECT_EQ(contents(result(quantity)), "     300.0  0.000000e+00\n");
  EXPECT_EQ(outputs().size(), 5u);
}

TEST_F(Program, DampsByMixAndSumsTheChangeOverAllTemperatures) {
  // With one bin every Fnew is 0, so dF2 starts at 3^2 + 4^2 and shrinks by 0.75^2 each time. It
  // is 25, 14.1, 7.9, 4.4, 2.5, 1.4 and 0.8.
  put("../F", "300 3\n400 4\n");
  expect_silent_success(run("4 100 0 0.25 -F ../F"));
  // The stopping threshold for a third argument of 0 lies between 1.4 and 0.8, hence seven
  // iterations.
  EXPECT_EQ(contents("info.velquarin"), "1 7 0\n");
}

TEST_F(Program, ChoosesItsOutputTemperaturesAndCarriesNonFiniteValues) {
  put("../F", "250 0\n");
  put("../row", "200 100 200");
  put("../empty", "# none\n");
  // Temperatures come from -F unless -Ts names a list, which is followed in its own order with
  // repeats kept. An empty list still succeeds and gives an empty table.
  const std::pair<std::string, std::string> cases[] = {
      {"-F ../F", "     250.0       nan\n"},
      {"-F ../F -Ts ../Tlist", "     300.0       nan\n"},
      {"-T_i 300 -Ts ../row", "     200.0       nan\n     100.0       nan\n     200.0       nan\n"},
      {"-T_i 300 -Ts ../empty", ""},
      {"-F ../empty", ""},
  };
  int number = 0;
  for (const auto& [options, table] : cases) {
    expect_silent_success(run("4 0 12 1 " + options));
    // contents() returns an empty string for a missing file as well, so the empty cases need this
    // check.
    EXPECT_TRUE(fs::exists(result('S', ++number)));
    EXPECT_EQ(contents(result('S', number)), table);
  }
}

TEST_F(Program, HelpAndUsageErrorsWriteNoFile) {
  // Help wins over otherwise valid arguments and goes to standard output with status 0; a usage
  // error goes to standard error with status 2.
  const Outcome help = run(usual + " --help"), error = run("4 100 12");
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(begins(help.out, "usage: velquarin"));
  EXPECT_EQ(error.status, 2);
  EXPECT_TRUE(begins(error.err, "usage: velquarin"));
  EXPECT_EQ(help.err + error.out, "");
  EXPECT_TRUE(outputs().empty());
  // Writes to /dev/full fail for lack of space, so even help must notice that its output was lost.
  expect_report(run("-h >/dev/full"), "input/output failure");
}

TEST_F(Program, ReportsTheFirstFaultInItsInputAndWritesNothing) {
  const std::string huge(400, '9');
  // Some cases hold two faults to fix which is reported first. A bad histogram comes before an
  // oversized N_it, and that comes before the unopenable -Ts ''. Cases that need no special file
  // write an unused ../x.
  const struct {
    std::string file, text, arguments, report;
  } cases[] = {
      {"../Tlist", "abc", "4 1 324 1", "table failure: ../Tlist:1: "},
      {"../Tlist", "400", "4 1 324 1", "overflow failure: tol"},
      {"../Tlist", "300\nnan\n", usual, "type failure: ../Tlist:2: "},
      {"../Tlist", "300 1\n400 2\n", usual, "type failure: ../Tlist:1: "},
      {"../Tlist", "1e300", usual, "file-open failure"},
      {cold, "1 2\n3\n", usual, "index failure: " + cold + ":2: "},
      {cold, "1 2 x\n", usual, "table failure: " + cold + ":1: "},
      {cold, "1 2\nnan 2\ninf 2\n", usual, "missing-key failure: " + cold + ":2: "},
      {cold, "1e308 2\n1.5e308 2\n", usual, "missing-key failure: E-Histograms: "},
      {cold, "inf 2\n", "4 1 1 1 -T_i 300.5", "undefined-name failure"},
      {cold, "inf 2\n", "4 " + huge + " 1 1 -T_i 300", "missing-key failure"},
      {"../x", "", "4 " + huge + " 1 1 -T_i 300 -Ts ''", "overflow failure: N_it"},
      {"../x", "", "4 1 " + huge + " 1 -T_i 300", "overflow failure: tol"},
      {"../x", "", "4 1 -" + huge + " 1 -T_i 300", "overflow failure: tol"},
      {"../x", "", usual + " -F ''", "file-open failure: cannot open \"\""},
      {"../x", "", usual + " -Ts ..", "file-open failure: cannot open \"..\": Is a directory"},
      {"../x", "", usual + " -Ts /proc/self/mem", "input/output failure: cannot read \"/proc/"},
      {"../x", "", usual + " -Ts /dev/zero", "table failure: /dev/zero:1: "},
      {"../x", "300 1\n400\n", usual + " -F ../x", "table failure: ../x:2: "},
      {"../x", "300 1\n400 2\n", usual + " -Ts ../x", "value failure: ../x:1: "},
  };
  for (const auto& c : cases) {
    // Restores the list and histogram that an earlier case may have spoilt.
    put_smallest_input();
    put(c.file, c.text);
    expect_report(run(c.arguments), c.report);
    EXPECT_TRUE(outputs().empty()) << c.report;
  }
}

TEST_F(Program, EachTableFailsAtItsOwnPlaceAndKeepsWhatCameBefore) {
  std::set<std::string> places;
  const std::string order = "FCUS";
  for (int i = 0; i < 4; ++i) {
    // The failed runs still enter the record, so run i + 1 is the one whose table i is blocked,
    // here by a directory of the same name. Tables earlier in the order must exist and later ones
    // must not.
    const std::string blocked = result(order[i], i + 1);
    fs::create_directory(blocked);
    places.insert(expect_report(run(usual), "file-open failure: cannot open \"" + blocked));
    for (int j = 0; j < 4; ++j)
      EXPECT_EQ(fs::is_regular_file(result(order[j], i + 1)), j < i);
  }
  // Four different places mean that a report tells which of the tables failed.
  EXPECT_EQ(places.size(), 4u);
}

TEST_F(Program, AFileSizeLimitIsAFailedWriteThatTearsNothing) {
  const std::string failure = "input/output failure: cannot write \"";
  // The first line, "1 2 12" with its newline, takes 7 bytes and exceeds 3, so the new record is
  // removed again.
  expect_report(run_limited(usual, RLIMIT_FSIZE, 3), failure + "info.velquarin\"");
  EXPECT_TRUE(outputs().empty());
  put("info.velquarin", "1 37 8\n");
  // The 7 bytes present and the 8 of "2 39 12" make 15, over the limit of 10, so the old content
  // must come back. With 20 the record fits, but the 26-byte row of the F table does not.
  expect_report(run_limited(usual, RLIMIT_FSIZE, 10), failure + "info.velquarin\"");
  EXPECT_EQ(contents("info.velquarin"), "1 37 8\n");
  expect_report(run_limited(usual, RLIMIT_FSIZE, 20), failure + result('F', 2));
  EXPECT_EQ(contents("info.velquarin"), "1 37 8\n2 39 12\n");
  EXPECT_EQ(contents(result('F', 2)), "");
}

TEST_F(Program, AClosedPipeIsAFailedWrite) {
  const Process process("-h", [] {
    // With the default action SIGPIPE would kill the program and give status -1, so status 1 shows
    // that it deals with the signal itself.
    std::signal(SIGPIPE, SIG_DFL);
    if (int ends[2]; ::pipe(ends) == 0) {
      ::dup2(ends[1], STDOUT_FILENO);
      ::close(ends[0]);
    }
  });
  expect_report(process.finish(), "input/output failure");
}

#ifndef __SANITIZE_ADDRESS__ // which cannot start in a limited address space
TEST_F(Program, ReportsALackOfMemory) {
  // The file is 64 MiB of newlines and the address space is limited to 48 MiB, so it cannot be
  // held whole.
  put(cold, std::string(64 << 20, '\n'));
  expect_report(run_limited(usual, RLIMIT_AS, 48 << 20), "memory failure\n");
}
#endif

TEST_F(Program, TakesNoFreshMemoryForEachHistogram) {
  std::string histogram;
  for (int e = 0; e < 20000; ++e)
    histogram += formatted("%f 1\n", -1000 + 1e-3 * e);
  put(cold, histogram);
  put("../F", "300 0\n");
  const auto page_faults = [](int files) {
    std::string Tlist;
    for (int k = 0; k < files; ++k)
      Tlist += "300\n";
    put("../Tlist", Tlist);
    // RUSAGE_CHILDREN counts only children already waited for. The run is finished between the two
    // readings, so their difference belongs to it alone.
    rusage before, after;
    ::getrusage(RUSAGE_CHILDREN, &before);
    expect_silent_success(run("4 0 12 1 -F ../F"));
    ::getrusage(RUSAGE_CHILDREN, &after);
    return after.ru_minflt - before.ru_minflt;
  };
  // Twenty times as many files may cost less than twice the page faults, which fails if memory is
  // mapped anew for each histogram.
  EXPECT_LT(page_faults(200), 2 * page_faults(10));
}

TEST_F(Program, AnInterruptEndsAnEndlessIterationOrAWaitForTheLock) {
  put("info.velquarin", "1 37 8\n");
  const int lock = ::open("info.velquarin", O_RDWR | O_CLOEXEC);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  ASSERT_EQ(::mkfifo("../F", 0600), 0);
  // The huge count keeps the program iterating, while a single iteration takes it to the record,
  // whose lock this test holds. With standard error closed it cannot report but must still exit
  // with 1.
  for (const std::string N_it : {"9000000000000000000", "1", "1 2>&-"}) {
    const Process process("4 " + N_it + " 12 1 -F ../F");
    put("../F", "300 nan\n"); // returns once the program is under way; nan never converges
    ::usleep(200000);
    process.interrupt();
    const Outcome outcome = process.finish();
    if (N_it.ends_with("2>&-"))
      EXPECT_EQ(outcome.status, 1);
    else
      expect_report(outcome, "interruption\n");
    EXPECT_EQ(contents("info.velquarin"), "1 37 8\n");
  }
  ::close(lock);
}

} // namespace
} // namespace velquarin
