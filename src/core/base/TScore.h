// The T-score arithmetic, shared by scoring and by the data-set check that every norm can be used.
#pragma once

#include <cstdint>
#include <optional>

namespace Scoring {

// ((raw − mean) × 10) ÷ sd + 50, each step in double precision, the result rounded to single.
inline float TScore(int16_t raw, float mean, float sd) {
  double d = static_cast<double>(static_cast<float>(raw)) - static_cast<double>(mean);
  d = d * 10.0;
  d = d / static_cast<double>(sd);
  d = d + 50.0;
  return static_cast<float>(d);
}

// Nearest whole number with ties to even, or nothing when it does not fit 16 bits (or is not finite).
inline std::optional<int16_t> RoundToInt16(double value) {
  // Also false for NaN. Values in this range round into [-32768, 32767] or to the bound just outside.
  if (!(value > -32769.0 && value < 32768.0)) return std::nullopt;
  // Adding and taking away 1.5 × 2^52 leaves the nearest whole number, ties to even, in the default
  // rounding mode (and is much cheaper than nearbyint).
  constexpr double kMagic = 6755399441055744.0;
  const double r = (value + kMagic) - kMagic;
  if (r < -32768.0 || r > 32767.0) return std::nullopt;
  return static_cast<int16_t>(r);
}

}  // namespace Scoring
