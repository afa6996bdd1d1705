#pragma once
// Finds in one pass over a line which of many words occur in it, a to z
// compared without case (an automaton over all words at once). The line
// matcher uses it to pass over, without searching, every rule whose old word
// cannot occur in the line: most lines hold none of them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TWordScanner {
public:
    // Word i may be empty (it then never occurs).
    void Build(const std::vector<std::string>& words);

    // For every word that occurs in text, sets marks[i] = mark (marks has one
    // entry per word).
    void Scan(std::string_view text, std::vector<std::uint32_t>& marks, std::uint32_t mark) const;

private:
    // Transition table: entry (row + class) holds the next state's row offset
    // shifted left by one, with bit 0 set when that state ends some word.
    std::vector<std::uint32_t> delta_;
    std::uint32_t classes_ = 1;
    std::uint32_t shift_ = 0;
    std::uint8_t classOf_[256] = {};
    // Per state (by row offset / classes_): the words ending exactly there, and
    // the next state along the failure chain that ends words (-1: none).
    std::vector<std::int32_t> ownStart_, ownCount_, outLink_;
    std::vector<std::uint32_t> ownWords_;
    bool markAll_ = false;
    std::size_t words_ = 0;
};
