// Numeric text tables: numbers separated by blanks or tabs, one row per line. '#' starts a comment,
// and lines without numbers are skipped. Rows may differ in length; each reader checks the shape
// that it needs.
#pragma once

#include "file.h"
#include "quantities.h"

#include <optional>
#include <string>
#include <vector>

namespace velquarin {

struct Row {
  std::size_t line;        // in the file, from 1
  std::size_t first, size; // its stretch of Table::numbers, never empty
};

template <class Number> struct Table {
  std::string path;
  std::vector<Number> numbers; // in file order
  std::vector<Row> rows;

  Number at(const Row& row, std::size_t column) const { return numbers[row.first + column]; }
  std::string origin(const Row& row) const { return path + ":" + std::to_string(row.line); }
};

// Number is double, Extended or std::int64_t. With a `column`, every row must have that column and
// the others are not looked at. Of `spare`, a table that is no longer needed, only the memory is
// used.
template <class Number>
Table<Number> read_table(const Text& text, Place place, std::optional<std::size_t> column = {},
                         Table<Number> spare = {});

// Creates or replaces `path` with one line per temperature. The printf `format` gets the
// temperature and its value, both as doubles.
void write_table(const std::string& path, const Temperatures& Ts, const Array& values,
                 const char* format, Place place);

// What snprintf would write, however long.
[[gnu::format(printf, 1, 2)]] std::string formatted(const char* format, ...);

} // namespace velquarin
