// Starting a paper sheet's entry, and going on with one that was cut off.
#include "core/session/CurrentTest.h"
#include "core/session/PaperStore.h"
#include "gui/kit/Dialogs.h"
#include "gui/kit/RightGuard.h"
#include "gui/kit/WindowRegistry.h"
#include "gui/session/Commands.h"
#include "gui/session/frmmmpi4.h"
#include "gui/session/frmmmpiConsent.h"
#include "gui/session/frmmmpiPaper.h"

using PaperEntry::Stage;

namespace {
frmmmpiPaper* openOn(qint64 id) {
  frmmmpiPaper* w = WindowRegistry::open<frmmmpiPaper>();
  if (!w->load(id)) {
    w->close();
    return nullptr;
  }
  return w;
}

bool offerUnfinished(QWidget* parent) {
  const std::optional<PaperStore::Sheet> cut = PaperStore::unfinished();
  if (!cut) return false;
  const QString where = cut->stage == Stage::Settle
                            ? QStringLiteral("两遍已录完，尚未核对")
                            : QStringLiteral("第%1遍已录入 %2 题")
                                  .arg(cut->stage == Stage::First ? QStringLiteral("一") : QStringLiteral("二"))
                                  .arg(PaperEntry::Pass(cut->stage == Stage::First ? cut->first : cut->second).typed());
  const QString text = QStringLiteral(
                           "继续上次未完成的答卷录入？\n\n受试者：%1（%2），%3。\n"
                           "选“否”则放弃这份录入（已录的内容仍保留在数据库中）。")
                           .arg(cut->subject.name, cut->subject.sex, where);
  if (!Dialogs::confirm(parent, text, QStringLiteral("继续上次未完成的答卷录入"))) {
    PaperStore::drop(cut->id);
    return false;
  }
  openOn(cut->id);
  return true;
}
}  // namespace

void openPaperEntry() {
  if (!mayDo(Accounts::Right::RunTest)) return;
  if (WindowRegistry::find<frmmmpiPaper>()) {
    WindowRegistry::open<frmmmpiPaper>();
    return;
  }
  if (offerUnfinished(WindowRegistry::mainWindow())) return;
  CurrentTest().clearForNewTest();
  if (!confirmPaperConsent(WindowRegistry::mainWindow(), &CurrentTest().consent)) return;
  WindowRegistry::open<frmmmpi4>()->setForPaperSheet();
}

void beginPaperEntry(QWidget* parent) {
  QString error;
  const qint64 id = PaperStore::begin(CurrentTest(), PaperStore::defaultClerk(), &error);
  if (id == 0) {
    Dialogs::message(parent, error, {}, Dialogs::Icon::Warning);
    return;
  }
  openOn(id);
}

bool OfferPaperResume(QWidget* parent) { return PaperStore::unfinished() && (offerUnfinished(parent), true); }
