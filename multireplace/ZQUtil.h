#pragma once
// String routines shared by the whole search-and-replace program. They work on
// byte strings; positions are 1-based as the program counts them, 0 = none.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Splits text at every occurrence of any separator into *pieces and answers
// their number. Runs of separators count as one; no piece is ever empty. A
// null list or an empty text answers 0 and leaves the list alone; otherwise
// the list is emptied first. Without separators the whole text is one piece.
std::int64_t Tokenize(std::string_view text, const std::vector<std::string>& separators,
                      std::vector<std::string>* pieces);

// The text without the bytes below 33 and without 127 at both ends.
std::string TrimText(std::string_view text);

// 1-based position of the first / last byte that is neither a blank nor a tab;
// 0 when TrimText leaves nothing of the text.
std::int64_t FirstNonBlank(std::string_view text);
std::int64_t LastNonBlank(std::string_view text);

// Between the first and last non-blank byte every run of blanks and tabs
// becomes one blank; the leading and trailing white space stays as it was.
std::string CollapseWhiteSpace(std::string_view text);

std::string Spaces(std::int64_t n);                   // nothing for n <= 0
std::string RepeatChar(std::int64_t n, char c);       // nothing for n <= 0
std::string PadRight(std::string_view text, std::int64_t n);  // text + blanks, cut to n
std::string PadLeft(std::string_view text, std::int64_t n);   // blanks + text, cut to n

// 1-based position of the first occurrence of pattern that begins after the
// first `skip` bytes of text; 0 when there is none, when either string is
// empty or when skip is not below the length of text.
std::int64_t PosFrom(std::string_view pattern, std::string_view text, std::int64_t skip);
