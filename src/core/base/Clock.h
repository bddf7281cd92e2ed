// Today's date behind a seam, so that tests can fix it; and the program's date text.
#pragma once

#include <QDate>
#include <QString>

namespace Clock {

QDate today();
// Fixes today's date (tests); an invalid date returns to the system clock.
void setToday(const QDate& date);
// "yyyy.MM.dd", for example 2003.09.05.
QString dateText(const QDate& date);

}  // namespace Clock
