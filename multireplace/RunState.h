#pragma once
// The state one run shares with every pass (running, stop requests, counters,
// progress scales, results, verify context), and the run host: what the passes
// need from the main window. The window implements the host; tests and
// benchmarks put in their own, so the passes run without any window.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialogs.h"
#include "platform/linestore.h"

// Answers of the confirmation dialog.
enum class TConfirmAnswer { Yes, No, All, Ignore, Cancel };

// The two progress bars of the Process page.
enum class TProgressBar {
    File,   // ProgBarPRCSFile
    Total   // ProgBarPRCSTotal
};

// The labels of the Process page.
enum class TProcessLabel {
    FileName,  // LabelPRCSfn: file name and size
    NumLines,  // LabelPRCSNumLines: lines read
    TotNum,    // LabelPRCSTotNum: changes or hits
    NumFiles,  // LabelPRCSNumFiles: "3 of 12:"
    Tot,       // LabelPRCSTot: "Found:" / "Changes:"
    Lines      // LabelPRCSLines: "Lines:"
};

// What a run asks of the window. Texts are bytes (the window turns them into
// widget text through the codec).
class TRunHost {
public:
    virtual ~TRunHost() = default;

    // Lets pending window messages run. TRunState::CheckCancel decides how
    // often (about every 20 ms), so an implementation pumps at once.
    virtual void processMessages() = 0;

    // A verify question in the confirmation dialog (placed by the process
    // memo, shown modally). The context has been put into the process memo
    // first. A dialog closed any other way answers Cancel.
    virtual TConfirmAnswer confirm(const std::string& question) = 0;

    // A message box through the dialog service; answers a ModalResult.
    virtual int messageBox(const std::string& text, MsgDlgType type, int buttons) = 0;

    // The process memo (MemoPRCS).
    virtual void clearMemo() = 0;
    virtual void addMemoLine(const std::string& line) = 0;
    // Many lines at once (the context of a question); a window overrides it
    // to fill the memo in one go.
    virtual void addMemoLines(const std::vector<std::string>& lines) {
        for (const auto& l : lines) addMemoLine(l);
    }
    // The results list at the end of a run. It stays as it is until the next
    // run, a reset or the window's end, so a window shows it where it lies
    // instead of copying millions of lines.
    virtual void addMemoResults(const plat::LineStore& results) {
        results.forEach([this](std::string_view l) { addMemoLine(std::string(l)); });
    }

    // The hint panel (PanelHint) at the bottom of the window.
    virtual void setHint(const std::string& text) = 0;

    // A label of the Process page.
    virtual void setLabel(TProcessLabel label, const std::string& caption) = 0;

    // The progress bars: shown or hidden, range 0..max, position.
    virtual void showProgress(TProgressBar bar, bool visible) = 0;
    virtual void setProgressMax(TProgressBar bar, int max) = 0;
    virtual void setProgress(TProgressBar bar, int position) = 0;
};

// The option flags the passes read; they mirror the Options page.
struct TRunOptions {
    bool FFindOnly = false;
    bool FVerbose = false;
    bool FNoResults = false;
    bool FSameDir = false;
    bool FSubDirs = false;
    bool FHexDump = false;
    bool FExcludeComments = false;
};

class TRunState {
public:
    using Clock = std::chrono::steady_clock;

    // The progress bars take positions from 0 to this.
    static constexpr int ProgressRange = 65000;

    explicit TRunState(TRunHost* host = nullptr) : host_(host) {}

    void SetHost(TRunHost* host) { host_ = host; }
    TRunHost* Host() const { return host_; }

    TRunOptions Options;

    bool FRunning = false;          // a run is going on
    bool FCancelRequested = false;  // the Start button was pressed as Cancel
    bool FCancelled = false;        // the run was stopped

    std::int64_t FLineCount = 0;    // lines read in the run
    std::int64_t FChangeCount = 0;  // changes made, or hits found in find-only mode
    std::int64_t FBytesDone = 0;    // bytes of the run's files done so far

    double FTotalScale = 1.0;  // divisor for the total progress bar
    double FFileScale = 1.0;   // divisor for the per-file progress bar

    plat::LineStore FResults;                // the results list of the run
    std::vector<std::string> FContextLines;  // the context of verify questions

    // Lets pending window messages run (at most every PumpInterval) and answers
    // whether the run must stop. The flags are tested on every call.
    bool CheckCancel();

    // Appends a line to the results list; false when no-results mode (outside
    // find-only mode) drops it.
    bool AddResult(std::string_view line);

    // A new run: counters to zero.
    void ZeroCounters();
    // What a session reset clears: results, counters and the three run flags.
    void ClearSession();

    // The divisor that brings a byte count into the bars' range: bytes / 65000
    // above 65000 bytes, else 1.0.
    static double ScaleFor(std::int64_t bytes);
    // A byte count as a bar position (cut to a whole number, kept within the
    // bar's range so that a file that grew since it was measured still shows).
    static int BarPosition(std::int64_t bytes, double scale);

    // Pump timing: how often CheckCancel lets messages run, and the clock it
    // reads (empty: the steady clock, read at the system tick's resolution). Tests set both.
    std::chrono::milliseconds PumpInterval{20};
    std::function<Clock::time_point()> Now;

private:
    void pumpIfDue();

    TRunHost* host_;
    Clock::time_point lastPump_{};
    bool pumped_ = false;
};
