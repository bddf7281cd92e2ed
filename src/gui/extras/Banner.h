// The scrolling line of the bottom strip: two copies of one label moving right to left.
#pragma once

#include <array>

struct BannerCopy {
  float left = 0;
  float width = 0;
  bool moving = false;  // the label's tag: "1" moving, "0" parked
};
using Banner = std::array<BannerCopy, 2>;

// Both copies just beyond the right edge of a window w pixels wide; copy 0 moving, copy 1 parked.
void RestartBanner(Banner& banner, float w);
// One step of a moving copy: 2 pixels to the left, or parked at w once it has left the window.
void StepBannerCopy(BannerCopy& copy, float w);
// One 20 ms tick: step the moving copies, then start each copy once the other's right end has
// passed two thirds of the window.
void BannerTick(Banner& banner, float w);
