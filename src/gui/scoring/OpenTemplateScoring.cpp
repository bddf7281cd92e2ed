// Opening template scoring.
#include "gui/scoring/Commands.h"
#include "gui/scoring/frmmmpi21.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/kit/RightGuard.h"

// Opens the personal-data window first, and only for a user with the ScoreTemplates right.
void openTemplateScoring() {
  if (mayDo(Accounts::Right::ScoreTemplates)) WindowRegistry::open<frmmmpi21>();
}
