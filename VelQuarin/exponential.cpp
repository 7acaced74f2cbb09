// With n the integer nearest to x / (ln2/512), and n = 512 k + j,
//
//   exp(x) = 2^k * 2^(j/512) * exp(r),   r = x - n ln2/512,   |r| <= ln2/1024.
//
// The last two factors are formed in doubles, without branches, as a head that is exact and a tail
// that is below 2^-21 of it. Their sum is off by less than 2^-68 of the result: up to 3 * 2^-70
// from the roundings in r, 2^-72 from the polynomial, and less from the rest. That is 0.07 ulp at
// most; adding head and tail in extended precision costs 0.5 ulp more, and the scaling is exact.
#include "exponential.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace velquarin {
namespace {

static_assert(std::numeric_limits<Extended>::digits == 64 && sizeof(Extended) == 16,
              "long double must be the 80-bit format of x86-64");

// The compiler works out every constant in quadruple precision; none of it runs in the program.
using Quad = __float128;

constexpr int table_bits = 9;
constexpr int table_size = 1 << table_bits;

// ln2/512, from ln2 = sum of 1 / (i 2^i).
constexpr Quad step = [] {
  Quad ln2 = 0;
  for (int i = 120; i > 0; --i)
    ln2 = (ln2 + Quad{1} / i) / 2;
  return ln2 / table_size;
}();

struct Split {
  double high, low;
};

// A positive value as the nearest multiple of `unit` and the rest.
constexpr Split split(Quad value, double unit) {
  const double high = static_cast<double>(static_cast<std::int64_t>(value / unit + 0.5)) * unit;
  return {high, static_cast<double>(value - high)};
}

// 29 high bits, so that the product with any n below 2^24 is exact.
constexpr Split split_step = split(step, 0x1p-38);

// 2^(j/512) with 26 high bits, from the Taylor series of exp(j ln2/512).
constexpr auto powers = [] {
  std::array<Split, table_size> table{};
  for (int j = 0; j < table_size; ++j) {
    Quad power = 1;
    for (int i = 30; i > 0; --i)
      power = 1 + power * (j * step) / i;
    table[j] = split(power, 0x1p-25);
  }
  return table;
}();

// Results are normal from x = -11355.14 to 11356.52. The method itself holds a little beyond.
constexpr double surely_normal = 11355, method_limit = 11357;

std::uint64_t bits(double value) { return std::bit_cast<std::uint64_t>(value); }

// Both clones do the same operations on each element, so they give the same bits.
[[gnu::target_clones("avx2", "default")]] bool exponentiate_pairs(double* __restrict head,
                                                                  double* __restrict tail,
                                                                  Extended* __restrict scale,
                                                                  std::size_t size) {
  // Adding 1.5 * 2^(52 - b) rounds a small number to a multiple of 2^-b, found in the low bits.
  constexpr double to_integer = 0x1.8p52, to_26_bits = 0x1.8p26;
  std::uint64_t beyond = 0;
  for (std::size_t i = 0; i < size; ++i) {
    // The top bit is set for a larger magnitude and for nan. A comparison would not vectorise.
    beyond |= bits(surely_normal) - bits(std::abs(head[i]));

    const double rounded = head[i] * static_cast<double>(1 / step) + to_integer;
    const double n = rounded - to_integer;
    // Of k only the low bits count, which are right for a negative k too.
    const std::uint64_t j = bits(rounded) % table_size, k = bits(rounded) >> table_bits;

    const double r1 = head[i] - n * split_step.high; // exact
    const double r2 = tail[i] - n * split_step.low;
    const double r = r1 + r2;

    // exp(r) = lead + rest, where lead has 27 bits: its product with the table's 26 is exact.
    const double short_r = (r + to_26_bits) - to_26_bits;
    const double lead = 1 + short_r;
    const double rest =
        ((r1 - short_r) + r2) + r * r * (1. / 2 + r * (1. / 6 + r * (1. / 24 + r * (1. / 120))));

    // 2^k itself overflows just below the largest result, so the doubles take 2^(k/32) of it.
    const double share = std::bit_cast<double>((k / 32 + 1023) << 52);
    head[i] = share * (powers[j].high * lead);
    tail[i] = share * (powers[j].high * rest + powers[j].low * (lead + rest));

    // The other share in the 80-bit format: a mantissa of 1, then the biased exponent.
    const std::uint64_t mantissa = std::uint64_t{1} << 63, exponent = k - k / 32 + 16383;
    std::memcpy(&scale[i], &mantissa, 8);
    std::memcpy(reinterpret_cast<char*>(&scale[i]) + 8, &exponent, 8);
  }
  return beyond >> 63 == 0;
}

} // namespace

bool ExpBlock::exponentiate(std::size_t size) {
  return exponentiate_pairs(head_, tail_, scale_, size);
}

void ExpBlock::mend_if_not_normal(std::size_t i, Extended x) {
  if (std::abs(x) <= method_limit && std::isnormal((*this)[i]))
    return;
  head_[i] = 1;
  tail_[i] = 0;
  scale_[i] = std::exp(x);
}

} // namespace velquarin
