// Offering to go on with a test that was cut off.
#include "gui/kit/Dialogs.h"
#include "gui/session/Commands.h"
#include "core/session/CurrentTest.h"
#include "core/session/TestSession.h"

bool OfferKeptTest(QWidget* parent) {
  const std::optional<CurrentTestRecord> cut = TestSession::unfinished();
  if (!cut) return false;
  const int next = TestSession::firstUnanswered();
  const QString text = QStringLiteral(
                           "继续上次未完成的测试？\n\n受试者：%1（%2），上次答到第 %3 题。\n"
                           "选“否”则放弃这次测试，下次开始测试时答卷将被清空。")
                           .arg(cut->name, cut->sex)
                           .arg(next);
  // 否 throws the answers away for good, so Enter keeps them.
  if (!Dialogs::confirm(parent, text, QStringLiteral("继续上次未完成的测试"), Dialogs::Default::Yes)) {
    TestSession::end();
    return false;
  }
  CurrentTestRecord& test = CurrentTest();
  test.clearForNewTest();
  const auto from = cut->personalTexts();
  const auto to = test.personalTexts();
  for (size_t i = 0; i < to.size(); ++i) *to[i] = *from[i];
  resumeItemWindow();
  return true;
}

void OfferResume(QWidget* parent) {
  // A paper sheet's entry cut off is offered when no test is.
  if (!TestSession::unfinished())
    OfferPaperResume(parent);
  else
    OfferKeptTest(parent);
}
