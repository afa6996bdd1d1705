#include "multireplace/WordScanner.h"

#include <cstdint>
#include <deque>

namespace {
unsigned char fold(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }
}  // namespace

void TWordScanner::Build(const std::vector<std::string>& words) {
    // Byte classes: one per (folded) byte that occurs in some word, class 0
    // for every other byte, so the table stays small.
    std::uint8_t classOfFolded[256] = {};
    std::uint32_t next = 1;
    for (const std::string& w : words)
        for (unsigned char c : w) {
            const unsigned char f = fold(c);
            if (!classOfFolded[f]) classOfFolded[f] = static_cast<std::uint8_t>(next++);
        }
    // a..z fold onto A..Z, so there are at most 231 classes. A power of two
    // lets a row offset turn back into its state by a shift.
    shift_ = 0;
    while ((1u << shift_) < next) ++shift_;
    classes_ = 1u << shift_;
    for (int b = 0; b < 256; ++b) classOf_[b] = classOfFolded[fold(static_cast<unsigned char>(b))];
    const std::uint32_t K = classes_;

    words_ = words.size();
    std::uint64_t letters = 1;
    for (const std::string& w : words) letters += w.size();
    markAll_ = letters * K * 2 > UINT32_MAX;
    if (markAll_) {
        // Beyond the table's reach (millions of letters of old words): every
        // word counts as occurring, so every rule is searched.
        delta_.clear();
        return;
    }

    // The trie of all words.
    std::vector<std::int32_t> trie(K, -1);
    std::vector<std::vector<std::uint32_t>> own(1);
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i].empty()) continue;
        std::size_t s = 0;
        for (unsigned char c : words[i]) {
            const std::size_t slot = s * K + classOf_[c];
            if (trie[slot] < 0) {
                trie[slot] = static_cast<std::int32_t>(own.size());
                own.emplace_back();
                trie.resize(trie.size() + K, -1);
            }
            s = static_cast<std::size_t>(trie[slot]);
        }
        own[s].push_back(static_cast<std::uint32_t>(i));
    }
    const std::size_t states = own.size();

    // Failure links in breadth-first order turn the trie into a full automaton.
    std::vector<std::int32_t> nextState(states * K, 0), fail(states, 0);
    outLink_.assign(states, -1);
    std::deque<std::size_t> queue{0};
    while (!queue.empty()) {
        const std::size_t s = queue.front();
        queue.pop_front();
        for (std::uint32_t c = 0; c < K; ++c) {
            const std::int32_t t = trie[s * K + c];
            if (t >= 0) {
                const std::size_t f = s == 0 ? 0 : static_cast<std::size_t>(nextState[static_cast<std::size_t>(fail[s]) * K + c]);
                fail[t] = static_cast<std::int32_t>(f);
                outLink_[t] = !own[f].empty() ? static_cast<std::int32_t>(f) : outLink_[f];
                nextState[s * K + c] = t;
                queue.push_back(static_cast<std::size_t>(t));
            } else {
                nextState[s * K + c] = s == 0 ? 0 : nextState[static_cast<std::size_t>(fail[s]) * K + c];
            }
        }
    }

    ownStart_.assign(states, 0);
    ownCount_.assign(states, 0);
    ownWords_.clear();
    for (std::size_t s = 0; s < states; ++s) {
        ownStart_[s] = static_cast<std::int32_t>(ownWords_.size());
        ownCount_[s] = static_cast<std::int32_t>(own[s].size());
        ownWords_.insert(ownWords_.end(), own[s].begin(), own[s].end());
    }
    delta_.resize(states * K);
    for (std::size_t i = 0; i < delta_.size(); ++i) {
        const auto t = static_cast<std::size_t>(nextState[i]);
        const bool ends = !own[t].empty() || outLink_[t] >= 0;
        delta_[i] = static_cast<std::uint32_t>(t * K) << 1 | (ends ? 1u : 0u);
    }
}

void TWordScanner::Scan(std::string_view text, std::vector<std::uint32_t>& marks, std::uint32_t mark) const {
    if (markAll_) {
        for (std::size_t i = 0; i < words_; ++i) marks[i] = mark;
        return;
    }
    if (delta_.empty()) return;
    const std::uint32_t* delta = delta_.data();
    const std::uint8_t* classOf = classOf_;
    std::uint32_t row = 0;
    for (unsigned char c : text) {
        const std::uint32_t v = delta[row + classOf[c]];
        row = v >> 1;
        if (v & 1u) {
            for (std::int32_t s = static_cast<std::int32_t>(row >> shift_); s >= 0; s = outLink_[s]) {
                const std::uint32_t* w = ownWords_.data() + ownStart_[s];
                for (std::int32_t k = 0; k < ownCount_[s]; ++k) marks[w[k]] = mark;
            }
        }
    }
}
