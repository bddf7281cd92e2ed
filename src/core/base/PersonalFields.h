// The nine personal-data fields of a subject: the one list that the records table, saving, the test
// in progress, stored records, the tool and the exports read.
#pragma once

#include <QString>
#include <array>

namespace PersonalFields {

enum class Kind { Text, Number, Date };

struct Field {
  const char* column;  // the column of `user` (and the heading of an export)
  Kind kind;
  int size;                // the longest text a text column takes; 0 for the others
  const char* sessionKey;  // the column of the test in progress
  int userPosition;        // the column's position in `user` (ID is 0)
  bool trimmed;            // saved without surrounding blanks (the address is kept as typed)
  bool identifying;        // names the person: left out of a pseudonymised export
};

inline constexpr int kCount = 9;
// In the order the subject's data is entered: name, sex, age, education, occupation, nation, test date,
// source, address.
inline constexpr std::array<Field, kCount> kFields{{
    {"姓名", Kind::Text, 50, "name", 1, true, true},
    {"性别", Kind::Text, 10, "sex", 2, true, false},
    {"年龄", Kind::Number, 0, "age", 3, true, false},
    {"文化", Kind::Text, 50, "education", 4, true, false},
    {"职业", Kind::Text, 50, "occupation", 5, true, false},
    {"民族", Kind::Text, 50, "nation", 6, true, false},
    {"测试日期", Kind::Date, 0, "test_date", 9, true, false},
    {"来源", Kind::Text, 50, "source", 7, true, false},
    {"地址", Kind::Text, 255, "address", 8, false, true},
}};

inline QString column(int i) { return QString::fromUtf8(kFields[i].column); }
// True for the column of a field that names the person (the name and the address).
bool identifying(const QString& column);
// The entry positions of the fields in the order of the columns of `user`.
inline constexpr std::array<int, kCount> kUserOrder{0, 1, 2, 3, 4, 5, 7, 8, 6};

// "" when the text may be stored in this column; otherwise why not, naming the column. A text for
// one of the nine columns holds no control character (NUL, tab, line break, ...): SQLite's length()
// stops at a NUL, so one would carry any amount of text past the column's size, and line breaks
// split the lines of the files made from the records. Other columns are not judged here.
QString textFault(const QString& column, const QString& text);

}  // namespace PersonalFields

// The nine texts in entry order.
struct PersonalTexts {
  QString name, sex, age, education, occupation, nation, test_date, source, address;

  std::array<QString*, PersonalFields::kCount> personalTexts() {
    return {&name, &sex, &age, &education, &occupation, &nation, &test_date, &source, &address};
  }
  std::array<const QString*, PersonalFields::kCount> personalTexts() const {
    return {&name, &sex, &age, &education, &occupation, &nation, &test_date, &source, &address};
  }
};
