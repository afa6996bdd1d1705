#pragma once
// The one codec between widgets (QString) and engines (bytes): UTF-8, with each
// byte that is not valid UTF-8 carried as U+DC80 + byte, so every byte survives
// a round trip.
#include <QString>
#include <string>
#include <string_view>

QString toQ(std::string_view bytes);
// toQ(bytes).size(), without making the string.
qsizetype utf16Length(std::string_view bytes);
std::string fromQ(const QString& text);
// Appends one character (a Unicode scalar value) in UTF-8.
void appendUtf8(std::string& out, char32_t c);
