// Runs a ZQ configuration file as the program's Start button does, without a
// window: the set-up is loaded as File Open loads it (Windows paths through
// the platform layer, drives from DOS_DRIVES), every verify question and the
// same-directory warning are answered Yes, other boxes are written to stderr
// (a missing file is passed over).
//
//   zq_run [--print] CONFIG.ZQ
//
// --print writes the results list. The last line is
// "F files, L lines, C changes in S s; results R lines, T MB of text (with
// line ends), H MB held; peak memory P MB". bench/zq_run_compare.sh times it
// against sed and perl on a generated tree.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "multireplace/RunDriver.h"
#include "multireplace/ZQConfig.h"
#include "multireplace/ZQUtil.h"
#include "platform/fileops.h"
#include "platform/winpath.h"
#include "zqhost.h"

namespace {

using Clock = std::chrono::steady_clock;

class BenchHost : public QuietDriverHost {
public:
    std::string configFile;
    TRunState* run = nullptr;
    TRunDriver* driver = nullptr;
    std::int64_t lines = 0, changes = 0;

    int messageBox(const std::string& text, MsgDlgType type, int buttons) override {
        if (buttons != mbYesNo) std::fprintf(stderr, "%s\n", text.c_str());
        return QuietDriverHost::messageBox(text, type, buttons);
    }
    std::string configFileName() override { return configFile; }
    std::vector<std::string> buildConfigText() override { return BuildConfigLines(setup); }
    void setStartCaption(const std::string& caption) override {
        // Back to "&Start" at the end of the run, before a run over several
        // files clears the counters from the Process page.
        if (caption == TRunDriver::kStart && caption_ == TRunDriver::kCancel) {
            lines = run->FLineCount;
            changes = run->FChangeCount;
        }
        caption_ = caption;
    }
};

bool readFile(const std::string& path, std::string& text) {
    // A host path as given, else a Windows path through the layer.
    std::ifstream in(path, std::ios::binary);
    if (in) {
        std::ostringstream ss;
        ss << in.rdbuf();
        text = ss.str();
        return true;
    }
    plat::ReadOnlyFile f;
    if (!f.open(path)) return false;
    char buf[65536];
    for (std::int64_t got; (got = f.read(buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(got));
    return true;
}

// The set-up as File Open leaves it: the steps of the file applied in order,
// each option box with its interlocks.
void applySteps(const std::vector<ZQStep>& steps, ZQSetup& s, TRunOptions& o) {
    for (const ZQStep& st : steps) {
        switch (st.kind) {
            case ZQStep::SourcePath: s.sourcePath = st.text; break;
            case ZQStep::DestPath: s.destPath = st.text; break;
            case ZQStep::SourceFile: s.sourceFiles.push_back(st.text); break;
            case ZQStep::ReplacementLine: s.replacementList.push_back(st.text); break;
            case ZQStep::TextValue:
                switch (st.textValue) {
                    case ZQTextValue::InTextCmntDelim: s.inTextCmntDelim = st.text; break;
                    case ZQTextValue::EndOfLineCmntDelim: s.endOfLineCmntDelim = st.text; break;
                    case ZQTextValue::SubDirsMask: s.subDirsMask = st.text; break;
                }
                break;
            case ZQStep::Check:
                switch (st.check) {
                    case ZQCheck::FindOnly: s.findOnly = o.FFindOnly = st.on; break;
                    case ZQCheck::Verbose: s.verbose = o.FVerbose = st.on; break;
                    case ZQCheck::NoResults: s.noResults = o.FNoResults = st.on; break;
                    case ZQCheck::HexDump: s.hexDump = o.FHexDump = st.on; break;
                    case ZQCheck::SameDir:
                        s.sameDir = o.FSameDir = st.on;
                        if (!st.on) s.subDirs = o.FSubDirs = false;
                        break;
                    case ZQCheck::SubDirs: s.subDirs = o.FSubDirs = st.on && s.sameDir; break;
                    case ZQCheck::ExcludeComments: {
                        const bool indicators =
                            !TrimText(s.inTextCmntDelim).empty() || !TrimText(s.endOfLineCmntDelim).empty();
                        s.excludeComments = o.FExcludeComments = st.on && indicators;
                        break;
                    }
                }
                break;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool print = false;
    std::string config;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--print") == 0) print = true;
        else config = argv[i];
    }
    if (config.empty()) {
        std::fprintf(stderr, "usage: zq_run [--print] CONFIG.ZQ\n");
        return 2;
    }
    std::string text;
    if (!readFile(config, text)) {
        std::fprintf(stderr, "Error loading %s.\n", config.c_str());
        return 1;
    }
    const ZQConfigReading reading = ReadConfigLines(SplitTextLines(text));
    if (reading.corrupted) {
        std::fprintf(stderr, "ZQ file is corrupted.  Try checking it with a text editor.\n");
        return 1;
    }

    BenchHost host;
    TRunState run(&host);
    TRunDriver driver(run, host);
    host.run = &run;
    host.driver = &driver;
    applySteps(reading.steps, host.setup, run.Options);
    host.configFile = config[0] == '/' ? plat::toWindows(config).value_or(config) : config;
    SetCurrentDir(host.setup.sourcePath);

    const auto t0 = Clock::now();
    driver.ButtonPRCSStartClick();
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();

    if (print) {
        // Streamed from the results list as it lies, every byte as it is.
        if (!plat::writeLines(run.FResults, "\n", stdout)) {
            std::perror("zq_run: writing the results");
            return 1;
        }
        if (run.FCancelled) std::printf("\nPROCESSING WAS CANCELED PRIOR TO COMPLETION\n");
    }
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("%lld files, %lld lines, %lld changes in %.2f s; results %lld lines, %.1f MB of text (with line ends), "
                "%.1f MB held; peak memory %.0f MB\n",
                static_cast<long long>(driver.FFileCount), static_cast<long long>(host.lines),
                static_cast<long long>(host.changes), s, static_cast<long long>(run.FResults.size()),
                static_cast<double>(run.FResults.textBytes() + run.FResults.count()) / 1e6,
                static_cast<double>(run.FResults.heldBytes()) / 1e6, static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}
