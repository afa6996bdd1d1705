/*
 * Checks date, time and number formatting against fixed strings and against rules that hold across
 * several locales. Each test puts its locale in through a LocaleScope, and the format functions,
 * which take no locale argument, pick it up from that shared setting, so the scope must be alive
 * while they are called.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/localefmt.h"

namespace {

// Puts a locale in for one test and the system's back after it.
struct LocaleScope {
    explicit LocaleScope(const char* name) { plat::setLocale(QLocale(QString::fromLatin1(name))); }
    // Goes back to the system's locale, not to the one in force before, so an inner scope would
    // end an outer one's locale early.
    ~LocaleScope() { plat::resetLocale(); }
};

struct LocaleCase {
    const char* locale;
    const char* thousands;
    const char* decimal;
    const char* date_2026_12_16;
    const char* date_1999_01_02;
    const char* time_22_18_49;
    const char* time_09_05_07;
};

const LocaleCase kLocales[] = {
    {"en_US", ",", ".", "12/16/2026", "1/2/1999", "10:18:49 PM", "9:05:07 AM"},
    {"de_DE", ".", ",", "16.12.2026", "02.01.1999", "22:18:49", "09:05:07"},
};

}  // namespace

TEST(LocaleFormats, SeparatorsDatesAndTimesFollowTheLocale) {
    for (const auto& c : kLocales) {
        LocaleScope scope(c.locale);
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(plat::thousandSeparator(), c.thousands);
        EXPECT_EQ(plat::decimalSeparator(), c.decimal);
        EXPECT_EQ(plat::formatShortDate(2026, 12, 16), c.date_2026_12_16);
        EXPECT_EQ(plat::formatShortDate(1999, 1, 2), c.date_1999_01_02);
        EXPECT_EQ(plat::formatLongTime(22, 18, 49), c.time_22_18_49);
        EXPECT_EQ(plat::formatLongTime(9, 5, 7), c.time_09_05_07);
    }
}

TEST(LocaleFormats, ThousandsGroupsOfThreeNeverADecimalPart) {
    struct Case {
        std::int64_t value;
        const char* en;
        const char* de;
    };
    // -999 has three digits and a sign, so counting the sign as a digit would give "-,999". The
    // minimum has no positive counterpart in 64 bits, so negating it before grouping would
    // overflow.
    const Case cases[] = {
        {0, "0", "0"},
        {999, "999", "999"},
        {1000, "1,000", "1.000"},
        {-1234, "-1,234", "-1.234"},
        {-999, "-999", "-999"},
        {1234567, "1,234,567", "1.234.567"},
        {5368709120LL, "5,368,709,120", "5.368.709.120"},  // 5 GiB, past 32 bits
        {std::numeric_limits<std::int64_t>::max(), "9,223,372,036,854,775,807", "9.223.372.036.854.775.807"},
        {std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808", "-9.223.372.036.854.775.808"},
    };
    for (const char* loc : {"en_US", "de_DE"}) {
        LocaleScope scope(loc);
        const bool en = std::string(loc) == "en_US";
        for (const auto& c : cases) EXPECT_EQ(plat::formatThousands(c.value), en ? c.en : c.de) << loc << " " << c.value;
    }
}

TEST(LocaleFormats, EveryLocaleGetsFourDigitYearsAndNoTimeZone) {
    // Locales whose own formats have two-digit years or a zone field, bracketed or not.
    for (const char* name : {"en_US", "de_DE", "es_ES", "fr_FR", "ja_JP", "en_GB", "C"}) {
        LocaleScope scope(name);
        SCOPED_TRACE(name);
        const QString date = QString::fromStdString(plat::shortDateFormat());
        EXPECT_TRUE(date.contains(QLatin1String("yyyy"))) << date.toStdString();
        // Five y's would also pass the check above, so a year field widened too far is caught
        // here.
        EXPECT_FALSE(date.contains(QLatin1String("yyyyy")));
        const QString time = QString::fromStdString(plat::longTimeFormat());
        // In a Qt time format t stands for the time zone; taking it out of "(t)" could leave the
        // empty brackets or outer blanks looked for next.
        EXPECT_FALSE(time.contains(u't')) << time.toStdString();
        EXPECT_FALSE(time.contains(QLatin1String("()"))) << time.toStdString();
        EXPECT_EQ(time, time.trimmed());
        const std::string shown = plat::formatLongTime(22, 18, 49);
        EXPECT_EQ(shown.find("UTC"), std::string::npos) << shown;
        EXPECT_NE(plat::formatShortDate(1999, 1, 2).find("1999"), std::string::npos);
    }
}

TEST(LocaleFormats, InvalidDateOrTimeGivesEmptyText) {
    LocaleScope scope("en_US");
    // February has no 30th in any year, and hours end at 23.
    EXPECT_EQ(plat::formatShortDate(2026, 2, 30), "");
    EXPECT_EQ(plat::formatLongTime(24, 0, 0), "");
}

TEST(LocaleFormats, SystemLocaleIsUsedUntilATestSetsOne) {
    // Clears a locale set earlier in the process, so the first check does not depend on test
    // order.
    plat::resetLocale();
    EXPECT_EQ(plat::locale(), QLocale::system());
    {
        LocaleScope scope("de_DE");
        EXPECT_EQ(plat::locale().name(), "de_DE");
    }
    EXPECT_EQ(plat::locale(), QLocale::system());
}
