#pragma once
// A compiled replacement list, a run on a scripted host and the line matcher,
// fed one line after another as the text-file pass feeds them.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "multireplace/LineMatcher.h"
#include "multireplace/ReplaceRules.h"
#include "scripted_run_host.h"

struct MatcherRun {
    ScriptedRunHost host;
    TRunState run{&host};
    std::vector<std::string> list;
    std::vector<TReplaceRule> rules;
    std::vector<std::string> textComments, lineComments;
    TLineMatcher matcher{run};

    std::string source = "C:\\src\\a.pas", dest = "D:\\out\\a.pas";
    std::int64_t lineNumber = 0;
    std::uint8_t depth = 0;
    bool headerWritten = false;

    struct Line {
        std::string text;  // the line to write
        TLineResult result;
        bool cancelled;
    };

    explicit MatcherRun(std::vector<std::string> replacementList, std::string inTextBox = {},
                        std::string lineBox = {}) {
        run.PumpInterval = std::chrono::milliseconds(0);
        run.FRunning = true;
        list = std::move(replacementList);
        ParseReplacementList(list, rules);
        LoadCommentIndicators(inTextBox, lineBox, textComments, lineComments);
        matcher.SetRules(rules, textComments, lineComments, list);
    }

    Line feed(std::string_view text) {
        ++lineNumber;
        Line out{{}, TLineResult::Unchanged, false};
        out.result = matcher.ReplaceInLine(text, source, dest, lineNumber, depth, headerWritten, out.cancelled, out.text);
        return out;
    }

    // Each line in turn; the lines to write.
    std::vector<std::string> feedAll(const std::vector<std::string>& lines) {
        std::vector<std::string> out;
        for (const auto& l : lines) out.push_back(feed(l).text);
        return out;
    }
};
