/*
 * Converts between byte strings and UTF-16 text without rejecting malformed input. toQ and
 * utf16Length both step through the bytes with validSequence, which decides where a character ends
 * and which bytes belong to none. Such a byte becomes a lone low surrogate, a unit that valid
 * UTF-8 can't produce, and fromQ recognises it and writes the byte back.
 */
#include "platform/codec.h"

namespace {
// Length of the valid UTF-8 sequence starting at s[i], or 0 when it is not one.
size_t validSequence(std::string_view s, size_t i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) return 1;
    size_t n;
    char32_t cp;
    // C0 and C1 are left out because they could start nothing but overlong forms of ASCII.
    if (c >= 0xC2 && c <= 0xDF) { n = 2; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { n = 3; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { n = 4; cp = c & 0x07; }
    else return 0;
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        // Each following byte adds six bits: C3 A9 starts with 3 and gives (3 << 6) | 0x29 = 0xE9.
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not valid.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    return n;
}
}  // namespace

QString toQ(std::string_view bytes) {
    QString out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    size_t i = 0, runStart = 0;
    auto flush = [&](size_t end) {
        if (end > runStart) out += QString::fromUtf8(bytes.data() + runStart, static_cast<qsizetype>(end - runStart));
    };
    while (i < bytes.size()) {
        size_t n = validSequence(bytes, i);
        if (n == 0) {
            flush(i);
            // ASCII bytes are valid by themselves, so the byte here is 0x80 or more and the unit
            // lies in U+DC80 to U+DCFF. For 41 FF 42 the run "A" is flushed, U+DCFF added, and "B"
            // flushed at the end.
            out += QChar(static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(bytes[i])));
            ++i;
            runStart = i;
        } else {
            i += n;
        }
    }
    flush(i);
    return out;
}

qsizetype utf16Length(std::string_view bytes) {
    qsizetype n = 0;
    for (size_t i = 0; i < bytes.size();) {
        const size_t k = validSequence(bytes, i);
        // A character past U+FFFF takes two units; a byte that is none, one.
        n += k == 4 ? 2 : 1;
        i += k == 0 ? 1 : k;
    }
    return n;
}

std::string fromQ(const QString& text) {
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    const char16_t* d = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype len = text.size();
    for (qsizetype i = 0; i < len; ++i) {
        char32_t c = d[i];
        // Pairs are tested first, or the low half of a real pair could be taken for a carried byte
        // below.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < len && d[i + 1] >= 0xDC00 && d[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (d[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xDC80 && c <= 0xDCFF) {
            // A byte that was not valid UTF-8 goes back as itself.
            out += static_cast<char>(c - 0xDC00);
            continue;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // Any other lone surrogate has no UTF-8 form, so the replacement character stands in
            // for it.
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}
