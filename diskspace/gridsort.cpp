#include "diskspace/gridsort.h"

#include <QDate>
#include <QString>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/codec.h"
#include "platform/grid.h"
#include "platform/localefmt.h"

namespace {

// --- keys --------------------------------------------------------------------

bool isBlank(char c) { return c == ' '; }

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads numbers with the separators of the locale in force when it was made.
class NumberReader {
public:
    NumberReader() : thousands_(plat::thousandSeparator()), decimal_(plat::decimalSeparator()) {}

    double read(std::string_view text) {
        // Without the thousands separators: "1.234,5" in a German locale.
        scratch_.clear();
        if (thousands_.empty()) {
            scratch_.assign(text);
        } else if (thousands_.size() == 1) {
            const char sep = thousands_[0];
            for (char c : text)
                if (c != sep) scratch_.push_back(c);
        } else {
            std::size_t pos = 0;
            while (true) {
                const std::size_t hit = text.find(thousands_, pos);
                scratch_.append(text.substr(pos, hit == std::string_view::npos ? std::string_view::npos : hit - pos));
                if (hit == std::string_view::npos) break;
                pos = hit + thousands_.size();
            }
        }
        const std::string_view s = trimBlanks(scratch_);

        // An optional sign, digits with at most one decimal separator (at
        // least one digit in all), an optional exponent, and nothing else.
        // Rewritten with "." for the conversion.
        ascii_.clear();
        std::size_t i = 0;
        bool negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            negative = s[i] == '-';
            if (negative) ascii_ += '-';
            ++i;
        }
        // The digits also as a whole number and a count of decimals, for the
        // exact short way below.
        int digits = 0, decimals = 0;
        std::uint64_t mantissa = 0;
        while (i < s.size() && isDigit(s[i])) {
            mantissa = mantissa * 10 + static_cast<unsigned>(s[i] - '0');
            ascii_ += s[i++];
            ++digits;
        }
        if (!decimal_.empty() && s.substr(i, decimal_.size()) == decimal_) {
            ascii_ += '.';
            i += decimal_.size();
            while (i < s.size() && isDigit(s[i])) {
                mantissa = mantissa * 10 + static_cast<unsigned>(s[i] - '0');
                ascii_ += s[i++];
                ++digits;
                ++decimals;
            }
        }
        if (digits == 0) return 0;
        if (i == s.size() && digits <= 15) {
            // Up to 15 digits are exact in a double, and so is 10^decimals:
            // one division rounds correctly, as the full conversion would.
            static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                                1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
            const double value = static_cast<double>(mantissa) / kPow10[decimals];
            return negative ? -value : value;
        }
        if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
            ascii_ += 'e';
            ++i;
            if (i < s.size() && (s[i] == '+' || s[i] == '-')) ascii_ += s[i++];
            int expDigits = 0;
            while (i < s.size() && isDigit(s[i])) { ascii_ += s[i++]; ++expDigits; }
            if (expDigits == 0) return 0;
        }
        if (i != s.size()) return 0;
        double value = 0;
        const auto [end, ec] = std::from_chars(ascii_.data(), ascii_.data() + ascii_.size(), value);
        if (ec != std::errc() || end != ascii_.data() + ascii_.size() || !std::isfinite(value)) return 0;
        return value;
    }

private:
    std::string thousands_;
    std::string decimal_;
    std::string scratch_;
    std::string ascii_;
};

// Days from 1 January 1970 to a date of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// 30 December 1899, the day the date values count from, is this many days
// before 1 January 1970.
constexpr std::int64_t kDateValueOffset = 25569;
constexpr double kFirstOf1900 = 2.0;
constexpr double kNoDate = std::numeric_limits<double>::quiet_NaN();

bool validDate(int y, int m, int d) {
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

// Reads dates in the locale's short date format in force when it was made:
// day, month and year numbers, month and weekday names, literal separators.
// A format with any other field falls back on the locale's own parser, with
// each distinct text parsed once.
class DateReader {
public:
    DateReader() : format_(plat::shortDateFormat()) { compile(); }

    double read(std::string_view text) {
        const double value = readOrNaN(text);
        return std::isnan(value) ? kFirstOf1900 : value;
    }

    // The date value, or NaN for a text that is no date (the empty one too).
    double readOrNaN(std::string_view text) {
        text = trimBlanks(text);
        if (text.empty()) return kNoDate;
        if (!direct_) return readByLocale(text);
        int day = 0, month = 0, year = 0;
        std::size_t pos = 0;
        for (const Token& t : tokens_) {
            if (t.kind == Token::Literal) {
                if (text.substr(pos, t.literal.size()) != t.literal) return kNoDate;
                pos += t.literal.size();
                continue;
            }
            if (t.kind == Token::MonthName || t.kind == Token::DayName) {
                // The longest name the text goes on with.
                const auto& names = t.kind == Token::MonthName ? monthNames_ : dayNames_;
                std::size_t best = 0;
                int bestIndex = -1;
                for (std::size_t k = 0; k < names.size(); ++k) {
                    const std::string& name = names[k].first;
                    if (name.size() > best && text.substr(pos, name.size()) == name) {
                        best = name.size();
                        bestIndex = names[k].second;
                    }
                }
                if (bestIndex < 0) return kNoDate;
                if (t.kind == Token::MonthName) month = bestIndex;
                pos += best;
                continue;
            }
            const std::size_t maxDigits = t.kind == Token::Year ? 4 : 2;
            int value = 0;
            std::size_t n = 0;
            while (pos < text.size() && n < maxDigits) {
                int digit = -1;
                if (isDigit(text[pos])) {
                    digit = text[pos] - '0';
                    ++pos;
                } else {
                    for (int k = 0; k < static_cast<int>(nativeDigits_.size()); ++k) {
                        const std::string& nd = nativeDigits_[static_cast<std::size_t>(k)];
                        if (text.substr(pos, nd.size()) == nd) {
                            digit = k;
                            pos += nd.size();
                            break;
                        }
                    }
                }
                if (digit < 0) break;
                value = value * 10 + digit;
                ++n;
            }
            if (n == 0) return kNoDate;
            (t.kind == Token::Day ? day : t.kind == Token::Month ? month : year) = value;
        }
        if (pos != text.size() || !validDate(year, month, day)) return kNoDate;
        return static_cast<double>(daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                                   kDateValueOffset);
    }

private:
    struct Token {
        enum Kind { Day, Month, Year, MonthName, DayName, Literal } kind;
        std::string literal;
    };

    void compile() {
        // Locales that write their own digits (Arabic-Indic, Devanagari...):
        // ten code points in a row from the locale's zero.
        const QString zero = plat::locale().zeroDigit();
        const QList<uint> zc = zero.toUcs4();
        if (zc.size() == 1 && zc[0] != U'0') {
            for (char32_t k = 0; k < 10; ++k) {
                const char32_t cp = static_cast<char32_t>(zc[0]) + k;
                nativeDigits_.push_back(fromQ(QString::fromUcs4(&cp, 1)));
            }
        }
        direct_ = true;
        bool day = false, month = false, year = false;
        const std::string& f = format_;
        for (std::size_t i = 0; i < f.size();) {
            const char c = f[i];
            if (c == '\'') {
                // Quoted literal; '' is one quote.
                std::string lit;
                ++i;
                while (i < f.size()) {
                    if (f[i] == '\'') {
                        if (i + 1 < f.size() && f[i + 1] == '\'') {
                            lit += '\'';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    lit += f[i++];
                }
                if (lit.empty()) lit.push_back('\'');
                addLiteral(lit);
            } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
                std::size_t j = i;
                while (j < f.size() && f[j] == c) ++j;
                const std::size_t run = j - i;
                if (c == 'd' && run <= 2) {
                    tokens_.push_back({Token::Day, {}});
                    day = true;
                } else if (c == 'd' && run <= 4) {
                    tokens_.push_back({Token::DayName, {}});
                    addNames(dayNames_, run == 3 ? QLocale::ShortFormat : QLocale::LongFormat, 7, false);
                } else if (c == 'M' && run <= 2) {
                    tokens_.push_back({Token::Month, {}});
                    month = true;
                } else if (c == 'M' && run <= 4) {
                    tokens_.push_back({Token::MonthName, {}});
                    addNames(monthNames_, run == 3 ? QLocale::ShortFormat : QLocale::LongFormat, 12, true);
                    month = true;
                } else if (c == 'y' && run == 4) {
                    tokens_.push_back({Token::Year, {}});
                    year = true;
                } else {
                    direct_ = false;  // a field of another kind
                }
                i = j;
            } else {
                addLiteral(std::string(1, c));
                ++i;
            }
        }
        if (!day || !month || !year) direct_ = false;
    }

    // The locale's names of months or weekdays (numbered from 1), both as
    // they stand in a date and standing alone.
    void addNames(std::vector<std::pair<std::string, int>>& names, QLocale::FormatType type, int count, bool months) {
        const QLocale loc = plat::locale();
        for (int k = 1; k <= count; ++k) {
            const QString a = months ? loc.monthName(k, type) : loc.dayName(k, type);
            const QString b = months ? loc.standaloneMonthName(k, type) : loc.standaloneDayName(k, type);
            names.emplace_back(fromQ(a), k);
            if (b != a) names.emplace_back(fromQ(b), k);
        }
    }

    void addLiteral(const std::string& lit) {
        if (!tokens_.empty() && tokens_.back().kind == Token::Literal) tokens_.back().literal += lit;
        else tokens_.push_back({Token::Literal, lit});
    }

    double readByLocale(std::string_view text) {
        const std::string key(text);
        if (auto it = cache_.find(key); it != cache_.end()) return it->second;
        const QDate d = plat::locale().toDate(toQ(text), toQ(format_));
        static const qint64 kZeroDay = QDate(1899, 12, 30).toJulianDay();
        const double value = d.isValid() ? static_cast<double>(d.toJulianDay() - kZeroDay) : kNoDate;
        cache_.emplace(key, value);
        return value;
    }

    std::string format_;
    std::vector<Token> tokens_;
    std::vector<std::pair<std::string, int>> monthNames_;
    std::vector<std::pair<std::string, int>> dayNames_;
    std::vector<std::string> nativeDigits_;  // "0" to "9" in the locale's script, if it has its own
    bool direct_ = true;
    std::unordered_map<std::string, double> cache_;
};

// A text key: the cell upper-cased (a to z only), compared byte by byte as
// unsigned, a prefix first. Its first 16 bytes are held in the key itself as
// two big-endian numbers, so most comparisons never touch the text.
struct TextKey {
    std::uint64_t head[2];
    const char* data;
    std::size_t size;

    TextKey(const char* d, std::size_t n) : head{0, 0}, data(d), size(n) {
        const std::size_t m = n < 16 ? n : 16;
        for (std::size_t k = 0; k < m; ++k)
            head[k / 8] |= static_cast<std::uint64_t>(static_cast<unsigned char>(d[k])) << (56 - 8 * (k % 8));
    }

    friend bool operator<(const TextKey& a, const TextKey& b) {
        if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
        if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
        // The same first bytes (zero standing for "no byte"): when both end
        // within them, the shorter is a prefix of the longer.
        if (a.size <= 16 && b.size <= 16) return a.size < b.size;
        return std::string_view(a.data, a.size) < std::string_view(b.data, b.size);
    }
};

// A cell's text straight from its row's line (the cells joined by TAB), as
// the grid keeps it: no copy for each of a million cells, unless the cell
// runs across the piece the row shares with others (then it is put together
// in scratch, valid until the next call).
std::string_view cellView(const plat::GridModel& grid, std::int64_t col, std::int64_t row, std::string& scratch) {
    return grid.row(row).text.field(col, scratch);
}

// Hands the cells of one column, rows first..last, to f(row, text). After a
// sort the rows' texts lie in memory in their old order, so reading them in
// the new one meets a cache miss per row; touching a block of rows in a tight
// loop first lets those misses overlap instead of waiting one by one.
template <class F>
void forEachCell(const plat::GridModel& grid, std::int64_t first, std::int64_t last, std::int64_t col, F f) {
    constexpr std::int64_t kBlock = 256;
    std::string scratch;
    for (std::int64_t b = first; b <= last; b += kBlock) {
        const std::int64_t e = std::min(last, b + kBlock - 1);
        unsigned sink = 0;
        for (std::int64_t r = b; r <= e; ++r) {
            const std::string_view line = grid.row(r).text.own().view();
            if (!line.empty()) sink += static_cast<unsigned char>(line[0]) + static_cast<unsigned char>(line[std::min<std::size_t>(line.size() - 1, 64)]);
        }
        asm volatile("" : : "r"(sink));
        for (std::int64_t r = b; r <= e; ++r) f(r, cellView(grid, col, r, scratch));
    }
}

// --- the sort proper -------------------------------------------------------------

template <class Key>
struct Entry {
    Key key;
    std::int64_t row;  // where the row came from
};

// "Before" is the order asked for: a smaller key ascending, a larger one
// descending. Only adjacent rows with a strictly earlier key are exchanged,
// so equal rows keep their order.
template <class Key, class Before>
void bubbleSort(std::vector<Entry<Key>>& a, std::int64_t first, std::int64_t last, Before before) {
    bool exchanged = true;
    while (exchanged) {
        exchanged = false;
        for (std::int64_t r = first; r < last; ++r) {
            if (before(a[static_cast<std::size_t>(r + 1)].key, a[static_cast<std::size_t>(r)].key)) {
                std::swap(a[static_cast<std::size_t>(r)], a[static_cast<std::size_t>(r + 1)]);
                exchanged = true;
            }
        }
    }
}

// The partition scheme: the middle row's key as pivot, both scans stop at
// keys equal to it and such rows are exchanged. The two parts are disjoint,
// so sorting the smaller by recursion and the larger in the loop gives the
// same order as sorting them one after the other, with a stack depth that
// stays logarithmic.
template <class Key, class Before>
void quickSort(std::vector<Entry<Key>>& a, std::int64_t first, std::int64_t last, Before before, bool bubbleSmall) {
    while (true) {
        if (bubbleSmall && last - first < 5) {
            bubbleSort(a, first, last, before);
            return;
        }
        if (first >= last) return;
        const Key pivot = a[static_cast<std::size_t>((first + last) / 2)].key;
        std::int64_t i = first;
        std::int64_t j = last;
        while (i <= j) {
            while (before(a[static_cast<std::size_t>(i)].key, pivot)) ++i;
            while (before(pivot, a[static_cast<std::size_t>(j)].key)) --j;
            if (i <= j) {
                std::swap(a[static_cast<std::size_t>(i)], a[static_cast<std::size_t>(j)]);
                ++i;
                --j;
            }
        }
        if (j - first < last - i) {
            quickSort(a, first, j, before, bubbleSmall);
            first = i;
        } else {
            quickSort(a, i, last, before, bubbleSmall);
            last = j;
        }
    }
}

template <class Key>
void sortAndApply(plat::GridModel& grid, std::int64_t first, std::vector<Entry<Key>>& keys, bool descending,
                  bool bubbleSmall) {
    // The key array holds row first + k at offset k. Offsets split exactly as
    // the row numbers do: (2 first + a + b) div 2 = first + (a + b) div 2.
    const std::int64_t n = static_cast<std::int64_t>(keys.size());
    if (descending)
        quickSort(keys, 0, n - 1, [](const Key& x, const Key& y) { return y < x; }, bubbleSmall);
    else
        quickSort(keys, 0, n - 1, [](const Key& x, const Key& y) { return x < y; }, bubbleSmall);

    std::vector<std::int64_t> sourceRows;
    sourceRows.reserve(keys.size());
    bool moved = false;
    for (std::int64_t k = 0; k < n; ++k) {
        sourceRows.push_back(keys[static_cast<std::size_t>(k)].row);
        if (sourceRows.back() != first + k) moved = true;
    }
    if (moved) grid.permuteRows(first, sourceRows);
}

// Nothing to do for fewer than two rows; a range outside the grid is a
// caller's error.
bool checkRange(const plat::GridModel& grid, std::int64_t first, std::int64_t last, std::int64_t col) {
    if (first >= last) return false;
    if (first < 0 || last >= grid.rowCount() || col < 0) throw std::out_of_range("Grid index out of range");
    return true;
}

}  // namespace

double ParseNumber(std::string_view Text) { return NumberReader().read(Text); }

double ParseDate(std::string_view Text) { return DateReader().read(Text); }

bool TryParseDate(std::string_view Text, double& Value) {
    const double value = DateReader().readOrNaN(Text);
    if (std::isnan(value)) return false;
    Value = value;
    return true;
}

void SortGridByText(plat::GridModel& Grid, std::int64_t First, std::int64_t Last, std::int64_t Col, bool Descending) {
    if (!checkRange(Grid, First, Last, Col)) return;
    // Every key upper-cased (a to z only) into one buffer: one allocation
    // for all keys.
    const std::size_t n = static_cast<std::size_t>(Last - First + 1);
    std::string buffer;
    std::vector<std::size_t> ends;
    ends.reserve(n);
    forEachCell(Grid, First, Last, Col, [&](std::int64_t, std::string_view cell) {
        const std::size_t start = buffer.size();
        buffer += cell;
        for (std::size_t k = start; k < buffer.size(); ++k)
            if (buffer[k] >= 'a' && buffer[k] <= 'z') buffer[k] = static_cast<char>(buffer[k] - 'a' + 'A');
        ends.push_back(buffer.size());
    });
    std::vector<Entry<TextKey>> keys;
    keys.reserve(n);
    std::size_t start = 0;
    for (std::size_t k = 0; k < n; ++k) {
        keys.push_back({TextKey(buffer.data() + start, ends[k] - start), First + static_cast<std::int64_t>(k)});
        start = ends[k];
    }
    sortAndApply(Grid, First, keys, Descending, true);
}

void SortGridByNumber(plat::GridModel& Grid, std::int64_t First, std::int64_t Last, std::int64_t Col, bool Descending) {
    if (!checkRange(Grid, First, Last, Col)) return;
    NumberReader reader;
    std::vector<Entry<double>> keys;
    keys.reserve(static_cast<std::size_t>(Last - First + 1));
    forEachCell(Grid, First, Last, Col,
                [&](std::int64_t r, std::string_view cell) { keys.push_back({reader.read(cell), r}); });
    sortAndApply(Grid, First, keys, Descending, false);
}

void SortGridByDate(plat::GridModel& Grid, std::int64_t First, std::int64_t Last, std::int64_t Col, bool Descending) {
    if (!checkRange(Grid, First, Last, Col)) return;
    DateReader reader;
    std::vector<Entry<double>> keys;
    keys.reserve(static_cast<std::size_t>(Last - First + 1));
    forEachCell(Grid, First, Last, Col,
                [&](std::int64_t r, std::string_view cell) { keys.push_back({reader.read(cell), r}); });
    sortAndApply(Grid, First, keys, Descending, false);
}

void SortGridBySize(plat::GridModel& Grid, std::int64_t First, std::int64_t Last, bool Descending) {
    if (!checkRange(Grid, First, Last, 0)) return;
    std::vector<Entry<std::int64_t>> keys;
    keys.reserve(static_cast<std::size_t>(Last - First + 1));
    for (std::int64_t r = First; r <= Last; ++r) keys.push_back({Grid.object(r).size, r});
    sortAndApply(Grid, First, keys, Descending, false);
}

namespace {
// A size, or a word that orders after every size (by its first 16 bytes,
// a to z upper-cased, as the text sort reads them).
struct SizeOrWordKey {
    bool word;
    std::uint64_t head[2];
    std::int64_t size;

    friend bool operator<(const SizeOrWordKey& a, const SizeOrWordKey& b) {
        if (a.word != b.word) return b.word;
        if (!a.word) return a.size < b.size;
        if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
        return a.head[1] < b.head[1];
    }
};
}  // namespace

void SortGridBySizeOrWord(plat::GridModel& Grid, std::int64_t First, std::int64_t Last, std::int64_t Col,
                          bool Descending) {
    if (!checkRange(Grid, First, Last, Col)) return;
    std::vector<Entry<SizeOrWordKey>> keys;
    keys.reserve(static_cast<std::size_t>(Last - First + 1));
    forEachCell(Grid, First, Last, Col, [&](std::int64_t r, std::string_view cell) {
        SizeOrWordKey k{false, {0, 0}, Grid.object(r).size};
        const char c = cell.empty() ? ' ' : cell[0];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            k.word = true;
            for (std::size_t i = 0; i < cell.size() && i < 16; ++i) {
                char u = cell[i];
                if (u >= 'a' && u <= 'z') u = static_cast<char>(u - 32);
                k.head[i / 8] |= static_cast<std::uint64_t>(static_cast<unsigned char>(u)) << (56 - 8 * (i % 8));
            }
        }
        keys.push_back({k, r});
    });
    sortAndApply(Grid, First, keys, Descending, false);
}

void SortGridBySizeOrWord(TStringGrid& Grid, std::int64_t First, std::int64_t Last, std::int64_t Col,
                          bool Descending) {
    SortGridBySizeOrWord(Grid.gridModel(), First, Last, Col, Descending);
}

void SortGridByText(TStringGrid& Grid, std::int64_t First, std::int64_t Last, std::int64_t Col, bool Descending) {
    SortGridByText(Grid.gridModel(), First, Last, Col, Descending);
}

void SortGridByNumber(TStringGrid& Grid, std::int64_t First, std::int64_t Last, std::int64_t Col, bool Descending) {
    SortGridByNumber(Grid.gridModel(), First, Last, Col, Descending);
}

void SortGridByDate(TStringGrid& Grid, std::int64_t First, std::int64_t Last, std::int64_t Col, bool Descending) {
    SortGridByDate(Grid.gridModel(), First, Last, Col, Descending);
}

void SortGridBySize(TStringGrid& Grid, std::int64_t First, std::int64_t Last, bool Descending) {
    SortGridBySize(Grid.gridModel(), First, Last, Descending);
}
