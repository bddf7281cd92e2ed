// Today's date, behind a seam so that tests can fix it.
#pragma once

#include <QDate>

namespace Clock {

// The system's date, or the date a test has fixed.
QDate today();
// Fixes today's date; an invalid date goes back to the system clock.
void setToday(const QDate& date);

}  // namespace Clock
