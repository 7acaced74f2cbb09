// The exponential of a block of extended values, several times as fast as expl one at a time.
//
// Every normal result is within 0.6 ulp, and exp(0) is 1. All other results (zero, subnormal,
// infinite, not-a-number) are expl's own. A result depends on nothing but its argument.
#pragma once

#include "quantities.h"

#include <algorithm>
#include <cstddef>

namespace velquarin {

// Storing an 80-bit value costs more than the exponential itself, so arguments come in through a
// function, and results are put together as they are read.
class ExpBlock {
public:
  // Short enough for the processor to overlap one pass over the block with the next.
  static constexpr std::size_t capacity = 32;

  // Makes (*this)[i] = exp(argument(i)) for i < size <= capacity. May ask twice for an argument.
  template <class Argument> void compute(std::size_t size, Argument argument) {
    for (std::size_t i = 0; i < size; ++i) {
      const Extended x = argument(i);
      head_[i] = static_cast<double>(x);
      tail_[i] = static_cast<double>(x - head_[i]);
    }
    if (!exponentiate(size))
      for (std::size_t i = 0; i < size; ++i)
        mend_if_not_normal(i, argument(i));
  }

  Extended operator[](std::size_t i) const { return (Extended{head_[i]} + tail_[i]) * scale_[i]; }

private:
  // Turns arguments head + tail into results. False if some result may not be normal.
  bool exponentiate(std::size_t size);
  void mend_if_not_normal(std::size_t i, Extended x);

  alignas(64) double head_[capacity];
  double tail_[capacity];
  Extended scale_[capacity];
};

// A block of one, for where speed does not matter.
inline Extended exponential(Extended x) {
  ExpBlock block;
  block.compute(1, [x](std::size_t) { return x; });
  return block[0];
}

// Out of line, because beside a function call the compiler keeps the sum in memory, not in the
// x87 registers, and the loop takes several times as long.
template <class Sum, class Term>
[[gnu::noinline]] Sum add_terms(Sum sum, const ExpBlock& block, std::size_t first, std::size_t size,
                                Term term) {
  for (std::size_t i = 0; i < size; ++i)
    sum += term(first + i, block[i]);
  return sum;
}

// The sum of term(i, exp(exponent(i))) over i = 0, 1, ..., n - 1, added in that order from zero.
template <class Exponent, class Term>
auto sum_over_exponentials(std::size_t n, Exponent exponent, Term term) {
  decltype(term(0, 0)) sum{};
  ExpBlock block;
  for (std::size_t first = 0; first < n; first += ExpBlock::capacity) {
    const std::size_t size = std::min(ExpBlock::capacity, n - first);
    block.compute(size, [&](std::size_t i) { return exponent(first + i); });
    sum = add_terms(sum, block, first, size, term);
  }
  return sum;
}

} // namespace velquarin
