// A copy of one person's data for the person who asks for it: every stored record of the person with
// its answers, its consent, the paper passes and sitting places it came from, and the audit rows that
// name those records, as a PDF a person reads and a JSON file a program reads.
#pragma once

#include "core/base/PersonalFields.h"

#include <QList>
#include <QString>
#include <optional>

namespace SubjectCopy {

// A stored record of the name and sex asked for, with what tells namesakes apart.
struct Candidate {
  qint64 id = 0;
  PersonalTexts texts;  // as the record list shows them (the date as "yyyy.MM.dd")
};

// Every record of this name (blanks around it ignored) and sex, oldest first; nothing, with the
// reason in *error, when the store cannot be read.
std::optional<QList<Candidate>> candidates(const QString& name, const QString& sex, QString* error);
// The records of record `id`'s subject: its name and sex, as candidates() gives them; an empty list
// when there is no such record.
std::optional<QList<Candidate>> candidatesOf(qint64 id, QString* error);
// Keeps the candidates born in `year` (the test date's year less the age, one year either way: the
// birthday may fall before or after the test).
QList<Candidate> bornIn(const QList<Candidate>& all, int year);
// True when the candidates may be one person: all give the same address. Otherwise the operator
// chooses the records (namesakes).
bool onePerson(const QList<Candidate>& all);

// The file names written into the folder.
QString jsonName();
QString pdfName();

// Writes the copy of these records (one person's, chosen from candidates()) into the existing folder
// `dir`: both files, whole, or neither; an existing copy of the same names is replaced. The audit row
// of the copy is written before the files appear; without it nothing is written. False with a Chinese
// reason in *error.
bool write(const QList<qint64>& ids, const QString& dir, QString* error);

}  // namespace SubjectCopy
