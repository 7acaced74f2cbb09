#pragma once

#include "failure.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace velquarin {

namespace fs = std::filesystem;

inline void put(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

inline std::string contents(const fs::path& path) {
  std::ostringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

// The names in the working directory, apart from the histogram folder.
inline std::set<std::string> outputs() {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator("."))
    names.insert(entry.path().filename());
  names.erase("E-Histograms");
  return names;
}

// "KIND: MESSAGE" of the failure that `action` ends with.
template <class Action> std::string failure_of(Action action) {
  try {
    action();
  } catch (const Failure& failure) {
    return failure.kind + (": " + failure.message);
  }
  return "no failure";
}

inline testing::AssertionResult begins(const std::string& text, const std::string& start) {
  if (text.starts_with(start))
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << '"' << text << "\" does not begin with \"" << start << '"';
}

// While it lives, the working directory is a fresh one with an empty E-Histograms and its own
// parent.
class Scratch {
public:
  Scratch() {
    if (!::mkdtemp(root_.data()))
      throw std::runtime_error("cannot make " + root_);
    fs::create_directories(root_ + "/analysis/E-Histograms");
    fs::current_path(root_ + "/analysis");
  }
  ~Scratch() {
    fs::current_path(previous_);
    fs::remove_all(root_);
  }

private:
  fs::path previous_ = fs::current_path();
  std::string root_ = fs::temp_directory_path() / "velquarin-XXXXXX";
};

} // namespace velquarin
