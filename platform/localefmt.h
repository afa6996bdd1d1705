#pragma once
// Numbers, dates and times in the user's locale (QLocale::system() unless a
// test puts in another). Short dates always show four-digit years; long times
// carry no time zone.
#include <QLocale>
#include <cstdint>
#include <string>

namespace plat {
QLocale locale();
void setLocale(const QLocale& loc);  // tests
void resetLocale();

std::string thousandSeparator();  // "," in en_US
std::string decimalSeparator();   // "."
std::string formatThousands(std::int64_t value);               // 1234567 -> "1,234,567"
std::string formatShortDate(int year, int month, int day);     // 12/16/2026
std::string formatLongTime(int hour, int minute, int second);  // 10:18:49 PM
std::string shortDateFormat();  // the Qt format string used (e.g. "M/d/yyyy")
std::string longTimeFormat();   // e.g. "h:mm:ss AP"
}  // namespace plat
