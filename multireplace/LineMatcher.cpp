#include "multireplace/LineMatcher.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>

#include "multireplace/ZQUtil.h"

namespace {

bool isLetterOrUnderscore(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isWordChar(char c) { return isLetterOrUnderscore(c) || (c >= '0' && c <= '9'); }

// What /T would change: a tab, or two blanks in a row, between the first and
// the last non-blank character. Tested first so that lines with nothing to
// collapse are not copied.
bool needsCollapse(const std::string& line) {
    const std::int64_t first = FirstNonBlank(line);
    if (first == 0) return false;
    const auto b = static_cast<std::size_t>(first - 1);
    const auto e = static_cast<std::size_t>(LastNonBlank(line));
    for (std::size_t i = b; i < e; ++i) {
        if (line[i] == '\t') return true;
        if (line[i] == ' ' && i + 1 < e && (line[i + 1] == ' ' || line[i + 1] == '\t')) return true;
    }
    return false;
}

// A number right-aligned in its column; a longer number is shown whole.
void appendPadded(std::string& out, std::int64_t n, std::int64_t width) {
    char digits[24];
    const auto len = std::to_chars(digits, digits + sizeof digits, n).ptr - digits;
    if (len < width) out.append(static_cast<std::size_t>(width - len), ' ');
    out.append(digits, static_cast<std::size_t>(len));
}

// Whether text, a..z upper-cased, equals upper.
bool equalsUpperCased(const std::string& text, const std::string& upper) {
    if (text.size() != upper.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (c != upper[i]) return false;
    }
    return true;
}

}  // namespace

void TLineMatcher::SetRules(std::vector<TReplaceRule>& rules, const std::vector<std::string>& textComments,
                            const std::vector<std::string>& lineComments, const std::vector<std::string>& listLines) {
    rules_ = &rules;
    listLines_ = &listLines;
    compiled_.clear();
    compiled_.reserve(rules.size());
    maxWordLen_ = 0;
    std::vector<std::string> scanWords;
    scanWords.reserve(rules.size());
    for (const TReplaceRule& r : rules) {
        TCompiled c;
        c.word = r.TrimSpace ? CollapseWhiteSpace(r.OldWord) : r.OldWord;
        c.upperWord = UpperCaseAZ(c.word);
        c.newWord = r.TrimSpace ? CollapseWhiteSpace(r.NewWord) : r.NewWord;
        c.upperNewWord = UpperCaseAZ(c.newWord);
        maxWordLen_ = std::max(maxWordLen_, c.word.size());
        c.countValid = r.HasLineSpec && ReadLineCount(r.LineCount, c.count);
        scanWords.push_back(c.upperWord);
        compiled_.push_back(std::move(c));
    }
    scanner_.Build(scanWords);
    marks_.assign(rules.size(), 0);
    mark_ = 0;

    textPairs_.clear();
    std::vector<std::string> pieces;
    for (const std::string& pair : textComments)
        if (Tokenize(pair, {" "}, &pieces) >= 2) textPairs_.emplace_back(pieces[0], pieces[1]);
    lineComments_ = lineComments;
    maxMarkerLen_ = 0;
    for (const auto& [left, right] : textPairs_) maxMarkerLen_ = std::max({maxMarkerLen_, left.size(), right.size()});
    for (const std::string& ind : lineComments_) maxMarkerLen_ = std::max(maxMarkerLen_, ind.size());
}

void TLineMatcher::MarkTextComments(std::string_view line, std::uint8_t& depth) {
    map_.assign(line.size(), 0);
    bool marked = false;
    for (const auto& [left, right] : textPairs_) {
        for (std::size_t p = line.find(left); p != std::string_view::npos; p = line.find(left, p + 1)) {
            map_[p] = 254;
            marked = true;
        }
        for (std::size_t p = line.find(right); p != std::string_view::npos; p = line.find(right, p + 1)) {
            map_[p] = 253;
            marked = true;
        }
    }
    if (!marked) {
        std::fill(map_.begin(), map_.end(), depth);
        return;
    }
    std::uint8_t d = depth;
    for (std::uint8_t& m : map_) {
        if (m == 254) ++d;
        else if (m == 253) --d;  // modulo 256: a lone closer leaves 255, inside
        m = d;
    }
    depth = d;
}

void TLineMatcher::MarkLineComments(std::string_view line) {
    for (const std::string& ind : lineComments_) {
        const std::size_t p = line.find(ind);
        if (p != std::string_view::npos && p < map_.size()) std::memset(map_.data() + p, 255, map_.size() - p);
    }
}

void TLineMatcher::buildMap(std::uint8_t& depth) {
    MarkTextComments(work_, depth);
    MarkLineComments(work_);
}

void TLineMatcher::workingLineChanged(std::size_t from, std::size_t to) {
    // The map follows the working line, from the depth the line started with.
    if (mapActive_) {
        lineEndDepth_ = lineStartDepth_;
        buildMap(lineEndDepth_);
    }
    // A change can bring in words that were not in the line before; they
    // overlap the changed bytes, or for a deletion the place where the text
    // on its two sides now meets. Words already marked stay marked: a rule
    // marked in vain only costs a search.
    const std::size_t reach = maxWordLen_ > 0 ? maxWordLen_ - 1 : 0;
    from = from > reach ? from - reach : 0;
    to = std::min(work_.size(), to + reach);
    if (from < to) scanner_.Scan(std::string_view(work_).substr(from, to - from), marks_, mark_);
}

std::size_t TLineMatcher::findFrom(const TReplaceRule& rule, const TCompiled& c, std::size_t from) {
    std::int64_t p;
    if (rule.IgnoreCase) {
        if (!upperValid_) {
            upper_.assign(work_);
            for (char& ch : upper_)
                if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
            upperValid_ = true;
        }
        p = PosFrom(c.upperWord, upper_, static_cast<std::int64_t>(from));
    } else {
        p = PosFrom(c.word, work_, static_cast<std::int64_t>(from));
    }
    return p == 0 ? std::string::npos : static_cast<std::size_t>(p - 1);
}

void TLineMatcher::countChange() {
    ++run_.FChangeCount;
    if (TRunHost* h = run_.Host()) h->setLabel(TProcessLabel::TotNum, std::to_string(run_.FChangeCount));
}

bool TLineMatcher::verifyAnswerCancels(TConfirmAnswer a, bool& cancelled) {
    if (a != TConfirmAnswer::Cancel) return false;
    run_.FRunning = false;
    run_.FCancelled = true;
    cancelled = true;
    return true;
}

namespace {
// The widest text a question's memo shows of one line: a line of megabytes
// would cost its copy per question, and no window shows it whole.
constexpr std::size_t kShownWidth = 400;

std::string shownPart(std::string_view line) {
    if (line.size() <= kShownWidth) return std::string(line);
    std::string s(line.substr(0, kShownWidth));
    s += "...";
    return s;
}
}  // namespace

std::string TLineMatcher::changedLinePreview(std::size_t pos, const TCompiled& c) const {
    // The line as it stands before the hit: under splicing, the part built
    // anew and the rest of the working line up to the hit.
    const std::size_t half = kShownWidth / 2;
    const std::string_view built = splicing_ ? std::string_view(spliced_) : std::string_view();
    const std::size_t from = splicing_ ? copied_ : 0;
    const std::string_view before = std::string_view(work_).substr(from, pos - from);
    const std::size_t leftLen = built.size() + before.size();
    std::string s;
    if (leftLen > half) s += "...";
    if (before.size() < half) {
        const std::size_t fromBuilt = std::min(built.size(), half - before.size());
        s.append(built.substr(built.size() - fromBuilt));
        s.append(before);
    } else {
        s.append(before.substr(before.size() - half));
    }
    s.append(c.newWord.size() > kShownWidth ? shownPart(c.newWord) : c.newWord);
    const std::string_view after = std::string_view(work_).substr(pos + c.word.size());
    s.append(after.substr(0, half));
    if (after.size() > half) s += "...";
    return s;
}

TConfirmAnswer TLineMatcher::askReplacement(const TReplaceRule& rule, const TCompiled& c, std::size_t pos) {
    TRunHost* h = run_.Host();
    if (!h) return TConfirmAnswer::Cancel;  // nobody to ask
    h->clearMemo();
    std::vector<std::string> memo;
    memo.reserve(run_.FContextLines.size() + 4);
    for (const std::string& l : run_.FContextLines) memo.push_back(shownPart(l));
    memo.emplace_back();
    memo.emplace_back("If replaced last line will become:");
    memo.emplace_back();
    memo.push_back("        " + changedLinePreview(pos, c));
    h->addMemoLines(memo);
    const std::string question = rule.DeleteWord ? "Delete \"" + found_ + "\"?"
                                                 : "Replace \"" + found_ + "\" with \"" + c.newWord + "\"?";
    const TConfirmAnswer a = h->confirm(question);
    if (a != TConfirmAnswer::Cancel) h->clearMemo();
    return a;
}

TConfirmAnswer TLineMatcher::askLineReplacement(const TCompiled& c, std::int64_t lineNumber) {
    TRunHost* h = run_.Host();
    if (!h) return TConfirmAnswer::Cancel;
    h->clearMemo();
    std::vector<std::string> memo;
    for (const std::string& l : run_.FContextLines) memo.push_back(shownPart(l));
    memo.emplace_back();
    std::int64_t labelled = 0;
    if (listLines_)
        for (std::size_t i = 1; i < listLines_->size(); ++i)
            if ((*listLines_)[i].find(FRLLabel) != std::string::npos) {
                memo.push_back((*listLines_)[i]);
                ++labelled;
            }
    h->addMemoLines(memo);
    if (OnShowListStart) OnShowListStart();

    const std::string countText = labelled > 1    ? " " + std::to_string(labelled) + " Replacement List lines "
                                  : labelled == 1 ? " 1 Replacement List line "
                                                  : " Replacement List lines ";
    const std::string n = std::to_string(lineNumber);
    const std::string containing = ": containing \"" + c.word + "\"";
    const std::string labeled = "labeled \"" + FRLLabel + "\"";
    const std::int64_t count = FRLCount;
    std::string q;
    if (count == 1) {
        q = "Replace line " + n + containing + " with the" + countText + labeled + "?";
    } else if (count > 1) {
        q = "Replace line " + n + containing + " and the " + std::to_string(count - 1) + " lines following it with the" +
            countText + labeled + "?";
    } else if (count == 0) {
        q = "Insert after line " + n + containing + " the" + countText + labeled + "?";
    } else if (count == LineCountInsertBefore) {
        q = "Insert before line " + n + containing + " the" + countText + labeled + "?";
    } else if (count == -1) {
        q = "Insert before line " + n + containing + " the" + countText + labeled + " and remove 1 line after line " +
            n + ": ?";
    } else {
        q = "Insert before line " + n + containing + " the" + countText + labeled + " and remove the next " +
            std::to_string(-count) + " lines after line " + n + ": ?";
    }
    const TConfirmAnswer a = h->confirm(q);
    h->clearMemo();
    return a;
}

void TLineMatcher::writeHitResult(const std::string& sourcePath, const std::string& destPath, std::int64_t lineNumber,
                                  std::size_t pos, const TReplaceRule& rule, const TCompiled& c, const char* refusal,
                                  bool& headerWritten) {
    const TRunOptions& o = run_.Options;
    if (!o.FFindOnly && o.FNoResults) return;
    if (!headerWritten) {
        run_.AddResult(" ");
        if (o.FFindOnly) {
            run_.AddResult(sourcePath);
            run_.AddResult("   Line  Pos   Search Value");
            run_.AddResult("  -----  ---   ------------");
        } else {
            run_.AddResult(sourcePath + " -> " + (o.FSameDir ? sourcePath : destPath));
            run_.AddResult("   Line  Pos   Old Value -> New Value");
            run_.AddResult("  -----  ---   " + std::string(22, '-'));
        }
        headerWritten = true;
    }
    std::string& line = result_;
    line.clear();
    line += "  ";
    appendPadded(line, lineNumber, 5);
    line += "  ";
    appendPadded(line, static_cast<std::int64_t>(pos) + 1, 3);
    line += ":  ";
    line += found_;
    if (!o.FFindOnly) {
        if (refusal) {
            line += " -> \"";
            line += refusal;
            line += '"';
        } else if (rule.DeleteWord) {
            line += " -> \"WAS DELETED\"";
        } else {
            line += " -> ";
            line += c.newWord;
        }
    }
    run_.AddResult(line);
}

// Digits count as word characters after a hit but not before it.
bool TLineMatcher::wholeWordAt(std::size_t pos, std::size_t len) const {
    // Before the hit stands the last byte put in, once the splice has reached it.
    char before = 0;
    if (splicing_ && pos == copied_) {
        if (!spliced_.empty()) before = spliced_.back();
    } else if (pos > 0) {
        before = work_[pos - 1];
    }
    if (before != 0 && isLetterOrUnderscore(before)) return false;
    const std::size_t end = pos + len;
    return !(end < work_.size() && isWordChar(work_[end]));
}

bool TLineMatcher::touchesMarker(std::string_view text, std::size_t from, std::size_t len) const {
    // An occurrence overlapping [from, from + len), or for an empty range one
    // that holds the place where the text on its two sides meets.
    const auto touches = [&](const std::string& m) {
        if (m.empty()) return false;
        const std::size_t first = from + 1 > m.size() ? from + 1 - m.size() : 0;
        for (std::size_t p = text.find(m, first); p != std::string_view::npos && p < from + std::max<std::size_t>(len, 1);
             p = text.find(m, p + 1))
            if (p + m.size() > from && (len > 0 || p < from)) return true;
        return false;
    };
    for (const auto& [left, right] : textPairs_)
        if (touches(left) || touches(right)) return true;
    for (const std::string& ind : lineComments_)
        if (touches(ind)) return true;
    return false;
}

bool TLineMatcher::spliceChange(std::size_t pos, const TCompiled& c) {
    if (!splicing_) {
        splicing_ = true;
        spliced_.clear();
        copied_ = 0;
        spliceMovedText_ = false;
        spliceUpperStale_ = false;
    }
    spliced_.append(work_, copied_, pos - copied_);
    const std::size_t oldLen = c.word.size();
    const bool caseOnly = equalsUpperCased(found_, c.upperNewWord);
    // The text around the change before and after it: the bytes already put
    // in on the left, those of work_ still to come on the right.
    const std::size_t reach = std::max(maxWordLen_, maxMarkerLen_);
    const std::size_t leftLen = std::min(reach, spliced_.size());
    const std::size_t rightLen = std::min(reach, work_.size() - (pos + oldLen));
    if (!caseOnly || mapActive_) {
        window_.assign(spliced_, spliced_.size() - leftLen, leftLen);
        window_.append(c.newWord);
        window_.append(work_, pos + oldLen, rightLen);
    }
    if (!caseOnly) {
        // A change can bring in words that were not in the line before; they
        // overlap the new bytes or the place where a deletion joined the text.
        // (Words are found without regard to case, so a change of case only
        // brings in none.)
        const std::size_t wordReach = maxWordLen_ > 0 ? maxWordLen_ - 1 : 0;
        const std::size_t b = leftLen > wordReach ? leftLen - wordReach : 0;
        const std::size_t e = std::min(window_.size(), leftLen + c.newWord.size() + wordReach);
        if (b < e) scanner_.Scan(std::string_view(window_).substr(b, e - b), marks_, mark_);
        spliceUpperStale_ = true;
        if (c.newWord.size() != oldLen) spliceMovedText_ = true;
    }
    // Comment markers are matched with their case, so any change can make or
    // break one, in the text as it becomes or as it was.
    bool moved = false;
    if (mapActive_) {
        moved = touchesMarker(window_, leftLen, c.newWord.size());
        if (!moved) {
            window_.assign(spliced_, spliced_.size() - leftLen, leftLen);
            window_.append(work_, pos, oldLen + rightLen);
            moved = touchesMarker(window_, leftLen, oldLen);
        }
    }
    spliced_.append(c.newWord);
    copied_ = pos + oldLen;
    if (!moved) return false;
    spliceMovedText_ = true;
    flushSplice();
    return true;
}

void TLineMatcher::flushSplice() {
    spliced_.append(work_, copied_, std::string::npos);
    work_.swap(spliced_);
    splicing_ = false;
    if (spliceUpperStale_) upperValid_ = false;
    if (mapActive_ && spliceMovedText_) {
        lineEndDepth_ = lineStartDepth_;
        buildMap(lineEndDepth_);
    }
}

TLineResult TLineMatcher::ReplaceInLine(std::string_view line, const std::string& sourcePath,
                                        const std::string& destPath, std::int64_t lineNumber, std::uint8_t& depth,
                                        bool& headerWritten, bool& cancelled, std::string& outputLine) {
    if (!rules_ || rules_->size() != compiled_.size())
        throw std::logic_error("The replacement list was changed without being set up for the run again.");
    TLineResult result = TLineResult::Unchanged;
    cancelled = false;
    work_.assign(line);
    upperValid_ = false;
    bool keptChange = false;  // a change of an earlier rule stands in work_
    const TRunOptions& o = run_.Options;

    mapActive_ = o.FExcludeComments && !textPairs_.empty();
    if (mapActive_) {
        lineStartDepth_ = depth;
        lineEndDepth_ = depth;
        buildMap(lineEndDepth_);
    }
    if (++mark_ == 0) {
        std::fill(marks_.begin(), marks_.end(), 0);
        mark_ = 1;
    }
    scanner_.Scan(work_, marks_, mark_);

    auto finish = [&](TLineResult r) {
        if (mapActive_) depth = lineEndDepth_;
        if (r == TLineResult::Changed || keptChange) outputLine.assign(work_);
        else outputLine.assign(line);
        return r;
    };

    std::vector<TReplaceRule>& rules = *rules_;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        TReplaceRule& rule = rules[i];
        const TCompiled& c = compiled_[i];
        // A rule left with an empty new word that does not delete (the form-
        // file pass can leave one behind) has nothing to put in: only it is
        // passed over, so it cannot switch off the rules after it.
        if (rule.NewWord.empty() && !rule.DeleteWord) continue;
        if (rule.TrimSpace && needsCollapse(work_)) {
            work_ = CollapseWhiteSpace(work_);
            upperValid_ = false;
            workingLineChanged(0, work_.size());
        }
        if (marks_[i] != mark_ || c.word.empty()) continue;  // its word is not in the line
        const bool lineRule = !o.FFindOnly && rule.HasLineSpec && c.countValid;
        // Every hit of these would be ruled out without a trace.
        if (!lineRule && (rule.DfmMode == TDfmMode::dmOnly || rule.VerifyMode == TVerifyMode::vmDisabled)) continue;

        const std::size_t oldLen = c.word.size();
        // Hits that need no question are not put into work_ one by one (each
        // would move the rest of a long line): the line is built anew in
        // spliced_ while the search goes on in work_ as it stood, and the
        // comment map and upper-cased line stay those of work_. A change that
        // touches a comment marker moves the map's depths, so it first brings
        // work_ up to date.
        splicing_ = false;
        std::size_t pos = findFrom(rule, c, 0);
        const bool anyHit = pos != std::string::npos;
        while (pos != std::string::npos) {
            if (lineRule) {
                // The rule decides the line at once, without the other tests.
                FRLCount = c.count;
                FRLLabel = rule.LineLabel;
                if (rule.VerifyMode == TVerifyMode::vmDisabled) return finish(result);
                if (rule.VerifyMode == TVerifyMode::vmAsk) {
                    const TConfirmAnswer a = askLineReplacement(c, lineNumber);
                    if (verifyAnswerCancels(a, cancelled)) return TLineResult::Unchanged;
                    if (a == TConfirmAnswer::No) return finish(result);
                    if (a == TConfirmAnswer::Ignore) {
                        rule.VerifyMode = TVerifyMode::vmDisabled;
                        return finish(result);
                    }
                    if (a == TConfirmAnswer::All) rule.VerifyMode = TVerifyMode::vmNone;
                }
                countChange();
                return finish(TLineResult::LineReplaced);
            }

            found_.assign(work_, pos, oldLen);
            const bool ruledOut = (rule.WholeWord && !wholeWordAt(pos, oldLen)) ||
                                  rule.DfmMode == TDfmMode::dmOnly || rule.VerifyMode == TVerifyMode::vmDisabled ||
                                  (mapActive_ && map_[pos] != 0);
            std::size_t skip = oldLen;
            if (!ruledOut) {
                const char* refusal = nullptr;
                std::size_t at = splicing_ ? spliced_.size() + (pos - copied_) : pos;  // in the working line
                if (!o.FFindOnly && rule.VerifyMode == TVerifyMode::vmAsk) {
                    // The question shows the change around the hit; the line
                    // is changed only on Yes, as any other hit is.
                    const TConfirmAnswer a = askReplacement(rule, c, pos);
                    if (verifyAnswerCancels(a, cancelled)) return TLineResult::Unchanged;
                    if (a == TConfirmAnswer::All) rule.VerifyMode = TVerifyMode::vmNone;
                    if (a == TConfirmAnswer::No || a == TConfirmAnswer::Ignore) {
                        const bool ignore = a == TConfirmAnswer::Ignore;
                        if (ignore) rule.VerifyMode = TVerifyMode::vmDisabled;
                        refusal = rule.DeleteWord ? (ignore ? "NOT DELETED, NO FURTHER DELETIONS" : "NOT DELETED")
                                                  : (ignore ? "NOT REPLACED, NO FURTHER REPLACEMENTS"
                                                            : "NOT REPLACED");
                    } else {
                        keptChange = true;
                        if (spliceChange(pos, c)) {
                            pos = at;
                            skip = c.newWord.size();
                        }
                    }
                } else if (!o.FFindOnly) {
                    keptChange = true;
                    if (spliceChange(pos, c)) {
                        // Now in the brought-up-to-date line, after the new word.
                        pos = at;
                        skip = c.newWord.size();
                    }
                }
                if (!refusal) {
                    result = TLineResult::Changed;
                    countChange();
                }
                writeHitResult(sourcePath, destPath, lineNumber, at, rule, c, refusal, headerWritten);
            }
            pos = findFrom(rule, c, pos + skip);
            if (run_.CheckCancel()) {
                cancelled = true;
                return TLineResult::Unchanged;
            }
        }
        if (splicing_) flushSplice();
        // After the rule's last hit; the check after that hit was the last thing done.
        if (!anyHit && run_.CheckCancel()) {
            cancelled = true;
            return TLineResult::Unchanged;
        }
    }
    return finish(result);
}
