#include "platform/localefmt.h"

#include <QDate>
#include <QTime>
#include <memory>
#include <mutex>
#include <optional>

namespace plat {
namespace {

// Y runs of any other length than four become four, so a date read back is
// the date written. Quoted literals are left alone.
QString fourDigitYears(const QString& fmt) {
    QString out;
    for (qsizetype i = 0; i < fmt.size();) {
        const QChar c = fmt.at(i);
        if (c == u'\'') {
            const qsizetype end = fmt.indexOf(u'\'', i + 1);
            const qsizetype stop = end < 0 ? fmt.size() : end + 1;
            out += fmt.mid(i, stop - i);
            i = stop;
        } else if (c == u'y') {
            qsizetype j = i;
            while (j < fmt.size() && fmt.at(j) == u'y') ++j;
            out += QStringLiteral("yyyy");
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// Drops the time-zone field ("t" runs), with brackets it leaves empty and the
// blanks around it.
QString withoutTimeZone(const QString& fmt) {
    QString out;
    for (qsizetype i = 0; i < fmt.size();) {
        const QChar c = fmt.at(i);
        if (c == u'\'') {
            const qsizetype end = fmt.indexOf(u'\'', i + 1);
            const qsizetype stop = end < 0 ? fmt.size() : end + 1;
            out += fmt.mid(i, stop - i);
            i = stop;
        } else if (c == u't') {
            while (i < fmt.size() && fmt.at(i) == u't') ++i;
            // Open bracket right before and close bracket right after: both go.
            qsizetype k = out.size();
            while (k > 0 && out.at(k - 1).isSpace()) --k;
            qsizetype j = i;
            while (j < fmt.size() && fmt.at(j).isSpace()) ++j;
            if (k > 0 && j < fmt.size() &&
                ((out.at(k - 1) == u'(' && fmt.at(j) == u')') || (out.at(k - 1) == u'[' && fmt.at(j) == u']'))) {
                out.truncate(k - 1);
                i = j + 1;
            }
            // The blanks that separated the zone from the rest go with it.
            while (!out.isEmpty() && out.back().isSpace()) out.chop(1);
            if (out.isEmpty())
                while (i < fmt.size() && fmt.at(i).isSpace()) ++i;
        } else {
            out += c;
            ++i;
        }
    }
    return out.trimmed();
}

struct Formats {
    QLocale loc;
    QString shortDate;
    QString longTime;
    std::string thousands;
    std::string decimal;
};

std::mutex g_mutex;
std::optional<QLocale> g_override;
std::shared_ptr<const Formats> g_formats;

std::shared_ptr<const Formats> formats() {
    std::lock_guard lock(g_mutex);
    if (!g_formats) {
        auto f = std::make_shared<Formats>();
        f->loc = g_override ? *g_override : QLocale::system();
        f->shortDate = fourDigitYears(f->loc.dateFormat(QLocale::ShortFormat));
        f->longTime = withoutTimeZone(f->loc.timeFormat(QLocale::LongFormat));
        f->thousands = f->loc.groupSeparator().toStdString();
        f->decimal = f->loc.decimalPoint().toStdString();
        g_formats = std::move(f);
    }
    return g_formats;
}

}  // namespace

QLocale locale() { return formats()->loc; }

void setLocale(const QLocale& loc) {
    std::lock_guard lock(g_mutex);
    g_override = loc;
    g_formats.reset();
}

void resetLocale() {
    std::lock_guard lock(g_mutex);
    g_override.reset();
    g_formats.reset();
}

std::string thousandSeparator() { return formats()->thousands; }
std::string decimalSeparator() { return formats()->decimal; }

// Groups of three with the locale's separator and plain digits, whatever the
// locale's own grouping rules: "1,000" as well as "1,234,567".
std::string formatThousands(std::int64_t value) {
    const auto f = formats();
    // Work on the magnitude as unsigned, so the lowest 64-bit value has one too.
    std::uint64_t mag = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + mag % 10);
        mag /= 10;
    } while (mag);
    std::string out;
    out.reserve(n + (n / 3) * f->thousands.size() + 1);
    if (value < 0) out += '-';
    for (int i = n - 1; i >= 0; --i) {
        out += digits[i];
        if (i > 0 && i % 3 == 0) out += f->thousands;
    }
    return out;
}

std::string formatShortDate(int year, int month, int day) {
    const auto f = formats();
    const QDate d(year, month, day);
    if (!d.isValid()) return {};
    return f->loc.toString(d, f->shortDate).toStdString();
}

std::string formatLongTime(int hour, int minute, int second) {
    const auto f = formats();
    const QTime t(hour, minute, second);
    if (!t.isValid()) return {};
    return f->loc.toString(t, f->longTime).toStdString();
}

std::string shortDateFormat() { return formats()->shortDate.toStdString(); }
std::string longTimeFormat() { return formats()->longTime.toStdString(); }

}  // namespace plat
