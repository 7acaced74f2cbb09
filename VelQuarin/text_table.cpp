/*
 * Turns text into tables of numbers and results back into text. read_table walks the text once
 * with a single cursor and gathers the numbers in one flat vector, while each row records its line
 * and its stretch of that vector. write_table builds its whole text in memory before it opens the
 * file. Both rely on formatted() for text of any length.
 */
#include "text_table.h"

#include "numbers.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <type_traits>
#include <utility>

namespace velquarin {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
// NUL counts as a line end so that scanning stops at the string's terminator.
bool ends_line(char c) { return c == '\n' || c == '\r' || c == '\0'; }

// Takes the next word of the current line from a NUL-terminated text; empty if there is none.
std::string_view next_word(const char*& cursor) {
  while (is_blank(*cursor))
    ++cursor;
  const char* start = cursor;
  // The first test is a shortcut, since blanks, line ends and '#' itself all lie at or below '#'.
  while (*cursor > '#' || !(is_blank(*cursor) || ends_line(*cursor) || *cursor == '#'))
    ++cursor;
  return {start, cursor};
}

// A word from a file, made short and printable for a report.
std::string excerpt(std::string_view word) {
  constexpr std::size_t longest = 40;
  std::string shown = "\"";
  // Taken as unsigned, a byte such as 0xff is shown as \xff and not as a sign-extended integer.
  for (const unsigned char c : word.substr(0, longest))
    shown += c >= ' ' && c <= '~' ? std::string(1, c) : formatted("\\x%02x", c);
  return shown + (word.size() > longest ? "...\"" : "\"");
}

// printf shows the sign of a not-a-number, which means nothing.
double printable(Extended value) {
  return static_cast<double>(std::isnan(value) ? std::abs(value) : value);
}

} // namespace

template <class Number>
Table<Number> read_table(const Text& text, Place place, std::optional<std::size_t> column,
                         Table<Number> spare) {
  // Takes over the vectors of `spare`; clearing them keeps their capacity.
  Table<Number> table{text.path, std::move(spare.numbers), std::move(spare.rows)};
  table.numbers.clear();
  table.rows.clear();
  Row row{1, 0, 0};
  // Holds `row` by reference, so a report names the line being read when it is made.
  const auto expected = [&](const std::string& what, const std::string& found) {
    return Failure{kind::table, table.origin(row) + ": expected " + what + ", found " + found,
                   place};
  };
  const auto number = [&](std::string_view word) -> Number {
    if constexpr (std::is_integral_v<Number>) {
      if (WholeNumber whole; parse(word, whole))
        return whole.exact(table.origin(row) + ": " + excerpt(word), place);
      throw expected("an integer", excerpt(word));
    } else {
      if (Number real = 0; parse(word, real))
        return real;
      throw expected("a number", excerpt(word));
    }
  };

  const char* cursor = text.content.c_str();
  for (const char* end = cursor + text.content.size(); cursor < end; ++row.line) {
    row.first = table.numbers.size();
    std::size_t words = 0;
    // Words outside `column` are counted but not parsed: with column 1, "a 5 b" yields just 5.
    for (auto word = next_word(cursor); !word.empty(); word = next_word(cursor), ++words)
      if (!column || words == *column)
        table.numbers.push_back(number(word));
    row.size = table.numbers.size() - row.first;

    while (!ends_line(*cursor)) // a comment
      ++cursor;
    // The terminator stands at `end`, so a NUL before it belongs to the file.
    if (cursor < end && *cursor == '\0')
      throw expected("text", "a NUL byte");
    // "\r\n" is one line end, or line numbers would run double. Looking one character ahead is
    // within bounds because the terminator follows the text.
    if (cursor < end)
      cursor += cursor[0] == '\r' && cursor[1] == '\n' ? 2 : 1;

    // With column 1, a line "5" has one word and no number taken, so it fails with "expected 2
    // columns, found 1".
    if (row.size > 0)
      table.rows.push_back(row);
    else if (column && words > 0)
      throw expected(std::to_string(*column + 1) + " columns", std::to_string(words));
  }
  return table;
}

template Table<double> read_table(const Text&, Place, std::optional<std::size_t>, Table<double>);
template Table<Extended> read_table(const Text&, Place, std::optional<std::size_t>,
                                    Table<Extended>);
template Table<std::int64_t> read_table(const Text&, Place, std::optional<std::size_t>,
                                        Table<std::int64_t>);

void write_table(const std::string& path, const Temperatures& Ts, const Array& values,
                 const char* format, Place place) {
  begin_step(place);
  std::string text;
  for (std::size_t i = 0; i < Ts.size(); ++i)
    text += formatted(format, printable(Ts[i].T), printable(values[i])) + '\n';

  // A pipe or a device can keep the run waiting for ever, so there it stays interruptible.
  std::optional<InterruptHold> hold;
  // A path that cannot be examined is treated like a regular file, as the open below may create
  // one.
  if (struct stat status{}; ::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode))
    hold.emplace();
  File file(path, O_WRONLY | O_CREAT | O_TRUNC, place);
  file.append(text, place);
  file.close(place);
}

// The first pass measures and the second writes. The argument list is used up by each pass and has
// to be started anew.
std::string formatted(const char* format, ...) {
  std::va_list values;
  va_start(values, format);
  const int length = std::vsnprintf(nullptr, 0, format, values);
  va_end(values);
  std::string text(length, ' ');
  va_start(values, format);
  std::vsnprintf(text.data(), text.size() + 1, format, values);
  va_end(values);
  return text;
}

} // namespace velquarin
