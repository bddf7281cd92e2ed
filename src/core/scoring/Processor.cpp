// What the processor offers, asked once.
#include "core/scoring/Processor.h"

#include <atomic>

namespace Processor {
namespace {
// Finds the fastest instruction level the processor supports and combines it with an adjustable
// limit. The tests run from the highest level down, and the first whose features are all present
// wins.
Level best() {
#if defined(__x86_64__) && defined(__GNUC__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
      __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("avx512vpopcntdq") &&
      __builtin_cpu_supports("popcnt"))
    return Level::Avx512;
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) return Level::Avx2;
  if (__builtin_cpu_supports("popcnt")) return Level::Popcnt;
#endif
  return Level::Plain;
}
std::atomic<Level> g_limit{Level::Avx512};
}  // namespace

Level level() {
  // Detected once, on the first call; the limit is read afresh each time.
  static const Level kBest = best();
  const Level cap = g_limit.load();
  // Relies on Level being declared from slowest to fastest.
  return kBest < cap ? kBest : cap;
}

void limit(Level level) { g_limit.store(level); }

}  // namespace Processor
