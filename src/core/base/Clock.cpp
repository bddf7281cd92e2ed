// The system clock, or the date a test fixed.
#include "core/base/Clock.h"

namespace Clock {
namespace {
QDate g_fixed;
}

QDate today() { return g_fixed.isValid() ? g_fixed : QDate::currentDate(); }
void setToday(const QDate& date) { g_fixed = date; }
QString dateText(const QDate& date) { return date.toString(QStringLiteral("yyyy.MM.dd")); }

}  // namespace Clock
