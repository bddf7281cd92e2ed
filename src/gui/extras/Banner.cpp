// The banner's steps, kept in single precision as the labels' positions are.
#include "gui/extras/Banner.h"

void RestartBanner(Banner& banner, float w) {
  banner[0].left = w;
  banner[1].left = w;
  banner[0].moving = true;
  banner[1].moving = false;
}

void StepBannerCopy(BannerCopy& copy, float w) {
  if (copy.left + copy.width < 0) {
    copy.left = w;
    copy.moving = false;
  } else {
    copy.left -= 2;
  }
}

void BannerTick(Banner& banner, float w) {
  if (banner[0].moving) StepBannerCopy(banner[0], w);
  if (banner[1].moving) StepBannerCopy(banner[1], w);
  const float mark = w / 1.5f;
  if (mark >= banner[0].left + banner[0].width) banner[1].moving = true;
  if (mark >= banner[1].left + banner[1].width) banner[0].moving = true;
}
