/*
 * Turns the replacement list and the comment boxes into the data a run works from. Each line that
 * isCommentLine lets through is split by Tokenize; its first token becomes the old word, and the
 * tokens after it go in order through applyOption, so a later option overrides an earlier one on
 * the same field. ReadLineCount stands apart: compiling stores a line count as text and does not
 * check it.
 */
#include "multireplace/ReplaceRules.h"

#include <limits>

#include "multireplace/ZQUtil.h"

std::string UpperCaseAZ(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// A lone sign or empty text fails, and count is written only on success.
bool ReadLineCount(std::string_view text, std::int32_t& count) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return false;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
        // Stopping just past 2147483648 keeps the 64-bit value from overflowing on long digit
        // runs. That bound itself must pass here, because "-2147483648" fits; without the minus
        // the test after negation rejects it.
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return false;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max()) return false;
    count = static_cast<std::int32_t>(value);
    return true;
}

namespace {

bool isCommentLine(const std::string& line) {
    if (TrimText(line).empty()) return true;
    // Tested on the untrimmed line, so an indented "REM " or "//" line is compiled as a rule.
    if (line.size() >= 4 && UpperCaseAZ(std::string_view(line).substr(0, 4)) == "REM ") return true;
    return line.size() >= 2 && line[0] == '/' && line[1] == '/';
}

// One option token (from the second token on) applied to its rule.
void applyOption(const std::string& token, TReplaceRule& rule) {
    const std::string t = TrimText(token);
    const std::string up = UpperCaseAZ(t);
    // Keeps "/RL:" itself, which is four characters long, from counting as a form-file option
    // below.
    const bool hasColon = t.find(':') != std::string::npos;

    if (up == "/U") rule.IgnoreCase = true;
    if (up == "/T") rule.TrimSpace = true;
    if (up == "/W") rule.WholeWord = true;
    if (up == "/V") rule.VerifyMode = TVerifyMode::vmAsk;
    if (up == "/D") {
        rule.DeleteWord = true;
        rule.NewWord.clear();
    }
    // /DFM, and any other four-character "/" token without a colon.
    if (t.size() == 4 && !hasColon && t[0] == '/') rule.DfmMode = TDfmMode::dmAlso;
    // /DFMx, and any other such five-character token ending in x.
    if (t.size() == 5 && t[0] == '/' && !hasColon && up[4] == 'X') rule.DfmMode = TDfmMode::dmOnly;
    if (t.size() >= 4 && up.compare(0, 4, "/RL:") == 0) {
        std::vector<std::string> pieces;
        const std::int64_t n = Tokenize(t, {":"}, &pieces);
        if (n == 2) {
            rule.HasLineSpec = true;
            rule.LineCount.assign(1, '1');
            rule.LineLabel = "//:" + pieces[1] + ":";
        } else if (n == 3) {
            rule.HasLineSpec = true;
            // "-0" would read back as plain 0, so it is stored as "-32768". "/RL:-0:L" thus gives
            // that count and the label "//:L:".
            rule.LineCount = pieces[1] == "-0" ? std::to_string(LineCountInsertBefore) : pieces[1];
            rule.LineLabel = "//:" + pieces[2] + ":";
        } else {
            // Any other number of pieces also cancels a line option set by an earlier token.
            rule.HasLineSpec = false;
            rule.LineCount.clear();
            rule.LineLabel.clear();
        }
    }
}

}  // namespace

bool ParseReplacementList(const std::vector<std::string>& lines, std::vector<TReplaceRule>& rules) {
    rules.clear();
    static const std::vector<std::string> wideSeparators{"|||", "~~~"};
    static const std::vector<std::string> blankSeparators{" ", "\t"};
    std::vector<std::string> tokens;
    for (const std::string& line : lines) {
        if (isCommentLine(line)) continue;
        // One wide separator anywhere switches the whole line, so "old word|||new word" keeps its
        // blanks inside both words.
        const bool wide = line.find("|||") != std::string::npos || line.find("~~~") != std::string::npos;
        // Skipping lines without tokens guarantees that tokens[0] exists below.
        if (Tokenize(line, wide ? wideSeparators : blankSeparators, &tokens) == 0) continue;

        TReplaceRule rule;
        rule.OldWord = tokens[0];
        if (tokens.size() == 1) {
            // An old word alone deletes it, after asking.
            rule.DeleteWord = true;
            rule.VerifyMode = TVerifyMode::vmAsk;
        } else {
            rule.NewWord = tokens[1];
        }
        // Starts at the new word, so "old /D" first stores "/D" as NewWord and then clears it as a
        // deletion; the options must therefore run after the assignment.
        for (std::size_t i = 1; i < tokens.size(); ++i) applyOption(tokens[i], rule);
        rules.push_back(std::move(rule));
    }
    return true;
}

void LoadCommentIndicators(std::string_view inTextBox, std::string_view lineBox,
                           std::vector<std::string>& FTextComments, std::vector<std::string>& FLineComments) {
    auto load = [](std::string_view text, std::vector<std::string>& list) {
        list.clear();
        // A preset reads "Pascal:{ };(* *)": the language name is not an indicator.
        const std::size_t colon = text.find(':');
        if (colon != std::string_view::npos) text.remove_prefix(colon + 1);
        Tokenize(text, {";"}, &list);
    };
    load(inTextBox, FTextComments);
    load(lineBox, FLineComments);
}
