// The system clock, or the date a test fixed.
#include "core/base/Clock.h"

namespace Clock {
namespace {
QDate g_fixed;
QDateTime g_now;
}  // namespace

QDate today() { return g_fixed.isValid() ? g_fixed : QDate::currentDate(); }
void setToday(const QDate& date) { g_fixed = date; }
QDateTime now() { return g_now.isValid() ? g_now : QDateTime::currentDateTimeUtc(); }
void setNow(const QDateTime& time) { g_now = time.toUTC(); }
QString dateText(const QDate& date) { return date.toString(QStringLiteral("yyyy.MM.dd")); }

}  // namespace Clock
