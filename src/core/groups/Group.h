// A group of stored records: chosen by a query of the record list or by dates, source and sex, and
// scored as each record's report scores it.
#pragma once

#include "core/session/CurrentTest.h"

#include <QDate>
#include <QString>
#include <QVariantList>
#include <vector>

namespace Groups {

// Records tested from `from` to `to` (both included); an empty source or sex is no condition, a given
// one must equal the stored text (blanks around it ignored).
struct Selection {
  QDate from, to;
  QString source;
  QString sex;
};

// The SELECT over `user` for a selection, values bound. False with a message for a
// missing or reversed date range, or a sex other than "男" or "女".
bool buildSelection(const Selection& selection, QString* sql, QVariantList* binds, QString* error);
// The words of a selection, for titles and stored definitions: "2026-11-01 至 2026-11-30，来源：…，性别：女".
QString describe(const Selection& selection);

struct Member {
 public:
  int id = 0;
  QString name, sex, age, date, source;  // as the record's report shows them
  double ageYears = 0;
  // T-scores as its report shows them (with norms for K-corrected scores, those of the scales that
  // take K from their corrected raw scores); 0 for a sex other than "男" or "女"
  Scores raw{}, t_us{}, t_cn{};
  int16_t unanswered = 0;  // the items its kept answers leave open; 0 when it kept none
  bool valid = true;       // the report's validity rule
  QString codeType;        // the two-point code type of the Chinese T-scores ("" for another sex)
  void setSex(const QString& text) {
    sex = text;
    female_ = text == QStringLiteral("女");
    male_ = text == QStringLiteral("男");
  }
  bool female() const { return female_; }  // exactly "女"
  bool male() const { return male_; }      // exactly "男"

 private:
  bool female_ = false, male_ = false;
};

// Reads every record of the SELECT (a query over `user`, values bound in order) and scores it with the
// norms of its sex; the members come in stored order (by serial number). False with the reason when
// the records or the norms cannot be read (and no members).
bool load(const QString& sql, const QVariantList& binds, std::vector<Member>* members, QString* error);

}  // namespace Groups
