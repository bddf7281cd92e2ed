// Which instructions of the processor the scoring loops may use. Each loop has a plain version for any
// processor; on x86-64 the faster versions are taken where the processor has their instructions.
#pragma once

namespace Processor {

enum class Level {
  Plain,   // any processor (on x86-64: SSE2 only)
  Popcnt,  // x86-64 with the popcount instruction
  Avx2,    // x86-64 with AVX2 and popcount
  Avx512,  // x86-64 with AVX-512 F, BW, VL, VBMI2 and the vector popcount (VPOPCNTDQ)
};

// The level in use: the best this processor has, unless lowered by limit().
Level level();
// Uses at most `level` from now on (tests compare the versions); a scoring key or sheet scorer picks
// its loops when it is built, so build them after the call.
void limit(Level level);

}  // namespace Processor
