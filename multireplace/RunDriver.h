#pragma once
// The run driver: the Start button in its Start and Cancel roles, the checks
// before a run, the results header, the file list, the progress scale, the
// loop that sends each file to the pass for its kind, and the results list at
// the end. Plain C++ over the driver host: the main window implements it;
// tests and the benchmark put in their own.
#include <cstdint>
#include <string>
#include <vector>

#include "multireplace/FormPass.h"
#include "multireplace/HexDump.h"
#include "multireplace/LineMatcher.h"
#include "multireplace/ReplaceRules.h"
#include "multireplace/RunSources.h"
#include "multireplace/RunState.h"
#include "multireplace/TextPass.h"
#include "multireplace/ZQConfig.h"

// What the driver needs of the window besides what the passes need.
class TDriverHost : public TRunHost {
public:
    // The set-up as the controls hold it when Start is pressed: source path,
    // Source Files list, destination path, replacement list, the option boxes,
    // the sub-folder file mask and the comment boxes. Nothing can change it
    // during a run.
    virtual ZQSetup runSetup() = 0;
    // The configuration file the set-up was opened from ("" when none).
    virtual std::string configFileName() = 0;
    // The set-up as configuration-file lines, for the results header.
    virtual std::vector<std::string> buildConfigText() = 0;

    // The Start button's caption: "&Start", or "&Cancel" during a run.
    virtual std::string startCaption() = 0;
    virtual void setStartCaption(const std::string& caption) = 0;
    // The Destination Path page to the front.
    virtual void showDestinationPage() = 0;
    virtual void setResetEnabled(bool enabled) = 0;
    // Every menu item hidden (true) or shown.
    virtual void hideMenus(bool hide) = 0;
    // The tab set hidden during a run; shown again after it, with the hint
    // line below it.
    virtual void setTabSetVisible(bool visible) = 0;
    // The window shrunk to its run size and kept on top of other windows (its
    // state and size remembered first), and brought back after the run.
    virtual void shrinkForRun() = 0;
    virtual void restoreAfterRun() = 0;
    // A line-replacement question lists labelled lines: the replacement list
    // is brought to its start.
    virtual void showReplacementListStart() {}
    // The Start handler has ended (a close asked for during the run goes on).
    virtual void runEnded() {}
};

class TRunDriver {
public:
    TRunDriver(TRunState& run, TDriverHost& host);

    static constexpr const char* kStart = "&Start";
    static constexpr const char* kCancel = "&Cancel";
    static constexpr std::int64_t kDfmSizeLimit = TFormPass::kSizeLimit;

    // The driver's own state.
    bool FIdle = true;                      // no Start handler is changing the window
    std::int64_t FFileCount = 0;            // files of the run (or of the last run)
    std::vector<std::string> FSubDirFiles;  // the files of a sub-folder run
    std::string FSourceExt;                 // same-directory update: the source's extension
    std::string FTempExt;                   // and the temporary file's

    // The compiled rules and comment indicators of the run.
    std::vector<TReplaceRule> FRules;
    std::vector<std::string> FTextComments, FLineComments;

    // Start or Cancel, by the button's caption.
    void ButtonPRCSStartClick();
    void ClearProcessPage();
    // The checks and the window's preparation; false stops the run before it begins.
    bool CheckBeforeStart();
    // The rules and comment indicators compiled from the set-up.
    bool ParseReplacementList();
    bool FindAndReplace();
    std::int64_t GetTotalSize();
    // The file an entry of the Source Files list names: a bare name in the
    // source folder, a relative path below it, an absolute path as it stands.
    std::string EntryFile(const std::string& entry) const;
    // One entry of the file list.
    void ProcessFile(const std::string& entry, std::int64_t index, bool& stopped);
    bool ShowResults();

    // A Start handler is on the stack (running, or unwinding after Cancel).
    bool Busy() const { return inStart_; }

    // The set-up of the run (taken when Start is pressed), and its source and
    // destination folders as the run takes them.
    ZQSetup Setup;
    std::string FSourceFolder, FDestFolder;

    TLineMatcher& Matcher() { return matcher_; }
    TTextPass& TextPass() { return textPass_; }
    TFormPass& FormPass() { return formPass_; }
    THexDump& HexDump() { return hexDump_; }

    // The buffer form files are read into (the window's); without one the
    // form pass keeps its own.
    void SetDfmBuffer(char* buffer, std::size_t size) { formPass_.SetBuffer(buffer, size); }

private:
    // The window back to its idle state (menus, tab set, Reset, size).
    void finishHandler();
    // A file passed over without a pass: its size counts as done.
    void skipFile(const std::string& sourcePath, std::int64_t size, const std::string& note);

    TRunState& run_;
    TDriverHost& host_;
    TLineMatcher matcher_;
    TTextPass textPass_;
    TFormPass formPass_;
    THexDump hexDump_;
    // The run's source files, which no output of the run may replace.
    TRunSources sources_;
    // The file being processed, open.
    TSourceFile source_;
    bool inStart_ = false;
};
