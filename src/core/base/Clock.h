// Today's date and the time behind a seam, so that tests can fix them; and the program's date text.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace Clock {

QDate today();
// Fixes today's date (tests); an invalid date returns to the system clock.
void setToday(const QDate& date);
// The time now, in UTC; a test may fix it (and move it on) with setNow. An invalid time returns to the
// system clock.
QDateTime now();
void setNow(const QDateTime& time);
// "yyyy.MM.dd", for example 2003.09.05.
QString dateText(const QDate& date);

}  // namespace Clock
