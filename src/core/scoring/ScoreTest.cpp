// ScoreTest: one read of the answer sheet, one query per factor of the key, then the arithmetic.
#include "core/scoring/ScoreTest.h"

#include "core/scoring/Scoring.h"
#include "core/store/DataFolder.h"
#include "core/store/Database.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace Scoring {

// Turns an answer sheet into the scores of a test record. Sheets come from the Achievement table
// through ReadAnswerSheet or from text through SheetFromCells, and both end as the AnswerSheet
// that ScoreSheet takes. ScoreSheet then loads the key and norms, counts the raw scores and
// computes T-scores, which need both of the former results.
AnswerSheet SheetFromCells(const QByteArray& cells) {
  AnswerSheet sheet;
  int unanswered = 0;
  for (char c : cells) {
    sheet.codes.push_back(c == '1' ? Answer::Yes : c == '2' ? Answer::No : Answer::None);
    if (c != '1' && c != '2') ++unanswered;
  }
  sheet.unanswered = int16_t(std::min(unanswered, 32767));
  return sheet;
}

bool ReadAnswerSheet(const QString& recordsDbPath, AnswerSheet& sheet, QString* error) {
  QSqlDatabase db = Db::open(recordsDbPath, Db::Kind::Ours, error);
  if (!db.isValid()) return false;
  QSqlQuery q(db);
  q.setForwardOnly(true);
  // ID is the key of the items, the files' row order.
  if (!q.exec(QStringLiteral("SELECT \"ID\", \"keys\" FROM \"Achievement\" ORDER BY \"ID\""))) {
    if (error)
      *error = QStringLiteral("无法读取%1 / Achievement 中的答案：%2")
                   .arg(Db::storeName(db), Db::failureText(db, Db::describe(q.lastError())));
    return false;
  }
  const QString yes = QStringLiteral("是"), no = QStringLiteral("否");
  std::vector<uint8_t> codes;
  std::vector<bool> seen;
  int unanswered = 0;
  while (q.next()) {
    const QString keys = q.value(1).toString();
    // Counted for each row before the ID checks, so a blank row counts even when its ID is skipped
    // below.
    if (keys.isEmpty()) ++unanswered;
    bool ok = false;
    const qlonglong id = q.value(0).toLongLong(&ok);
    // Bounds the ID before it sizes the vectors and becomes an index.
    if (!ok || id < 1 || id > ScoringKey::kMaxItem) continue;
    // IDs may have gaps: if the first row has ID 5, items 1 to 4 are created as None.
    if (codes.size() < size_t(id)) {
      codes.resize(size_t(id), Answer::None);
      seen.resize(size_t(id), false);
    }
    // A separate flag is needed because a first row without an answer also has code None, and it
    // must still win over a later duplicate.
    if (seen[size_t(id - 1)]) continue;
    seen[size_t(id - 1)] = true;
    codes[size_t(id - 1)] = keys == yes ? Answer::Yes : keys == no ? Answer::No : Answer::None;
  }
  // next() returns false at the end and on a read error alike; only lastError tells them apart.
  if (q.lastError().isValid()) {
    if (error)
      *error = QStringLiteral("读取 %1 / Achievement 中的答案时出错，文件已损坏：%2")
                   .arg(QFileInfo(recordsDbPath).fileName(), q.lastError().text());
    return false;
  }
  sheet.codes = std::move(codes);
  sheet.unanswered = int16_t(std::min(unanswered, 32767));
  return true;
}

QByteArray sheetText(const AnswerSheet& sheet) {
  // The length is fixed: a shorter sheet is filled up with '0', and items after 399 are left out.
  QByteArray text(399, '0');
  for (size_t k = 0; k < sheet.codes.size() && k < 399; ++k)
    text[qsizetype(k)] = sheet.codes[k] == Answer::Yes ? '1' : sheet.codes[k] == Answer::No ? '2' : '0';
  return text;
}

bool ScoreTest(CurrentTestRecord& test, QString* error) {
  AnswerSheet sheet;
  return ReadAnswerSheet(DataFolder::recordsDb(), sheet, error) && ScoreSheet(test, sheet, error);
}

bool ScoreSheet(CurrentTestRecord& test, const AnswerSheet& sheet, QString* error) {
  ScoringKey key;
  if (!key.load(DataFolder::keyDb(), error)) return false;
  // All steps write to a copy that replaces test only at the end, so a failure in the norms or
  // T-scores leaves the caller's record as it was.
  CurrentTestRecord scored = test;
  if (!LoadAllNorms(scored, error)) return false;
  scored.raw = key.count(sheet.codes.data(), int(sheet.codes.size()));
  if (!ComputeTScores(scored, error)) return false;
  scored.unanswered = sheet.unanswered;
  scored.answers = sheetText(sheet);
  test = scored;
  return true;
}

}  // namespace Scoring
