#include "multireplace/RunDriver.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>

#include "multireplace/qzDirList.h"
#include "platform/fileops.h"
#include "platform/winpath.h"

namespace {

const char* const kProcessingHint = "Processing... (press Cancel to stop)";

std::string lowerAZ(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

bool holdsPathDelimiter(const std::string& s) { return s.find_first_of(":\\") != std::string::npos; }

}  // namespace

TRunDriver::TRunDriver(TRunState& run, TDriverHost& host)
    : run_(run), host_(host), matcher_(run), textPass_(run, matcher_), formPass_(run), hexDump_(run) {
    matcher_.OnShowListStart = [this] { host_.showReplacementListStart(); };
    formPass_.SetRunSources(&sources_);
    hexDump_.SetRunSources(&sources_);
}

// --- Start and Cancel -------------------------------------------------------------------

void TRunDriver::ButtonPRCSStartClick() {
    if (host_.startCaption() != kStart) {
        // Cancel: the run notices the request at its next cancel test.
        run_.FCancelRequested = true;
        host_.setStartCaption(kStart);
        host_.clearMemo();
        finishHandler();
        return;
    }
    // A second Start while the first run is still unwinding (after Cancel)
    // would run inside it.
    if (inStart_) return;
    inStart_ = true;

    std::exception_ptr failure;
    try {
        ClearProcessPage();
        host_.setStartCaption(kCancel);
        FIdle = false;
        run_.FRunning = true;
        Setup = host_.runSetup();
        FSourceFolder = CleanTypedPath(Setup.sourcePath);
        FDestFolder = CleanTypedPath(Setup.destPath);
        if (CheckBeforeStart()) {
            ParseReplacementList();
            FindAndReplace();
            ShowResults();
        }
    } catch (...) {
        // Whatever ended the run, the window comes back to idle first; the
        // error is shown afterwards.
        failure = std::current_exception();
    }
    run_.FRunning = false;
    host_.setStartCaption(kStart);
    if (FFileCount > 1) ClearProcessPage();
    finishHandler();
    inStart_ = false;
    host_.runEnded();
    if (failure) std::rethrow_exception(failure);
}

void TRunDriver::finishHandler() {
    host_.setResetEnabled(true);
    host_.hideMenus(false);
    host_.setTabSetVisible(true);
    if (!run_.Options.FVerbose) host_.restoreAfterRun();
    FIdle = true;
}

void TRunDriver::ClearProcessPage() {
    host_.setHint(kProcessingHint);
    for (TProcessLabel l : {TProcessLabel::FileName, TProcessLabel::NumLines, TProcessLabel::TotNum,
                            TProcessLabel::NumFiles, TProcessLabel::Tot, TProcessLabel::Lines})
        host_.setLabel(l, {});
    run_.ZeroCounters();
    for (TProgressBar b : {TProgressBar::File, TProgressBar::Total}) {
        host_.showProgress(b, false);
        host_.setProgress(b, 0);
    }
}

bool TRunDriver::CheckBeforeStart() {
    const TRunOptions& o = run_.Options;
    run_.FCancelled = false;

    if (Setup.sourcePath == Setup.destPath && !o.FSameDir) {
        host_.messageBox("Source directory and destination directory must be different.", MsgDlgType::Information,
                         mbOK);
        host_.showDestinationPage();
        return false;
    }
    if (Setup.replacementList.empty() && !o.FHexDump) {
        host_.messageBox(
            "You have either not choosen a valid ZQ file or have not entered any OldWord/NewWord replacement criteria.",
            MsgDlgType::Information, mbOK);
        return false;
    }
    if (o.FSameDir && o.FSubDirs && Setup.subDirsMask.find('*') == std::string::npos) {
        host_.messageBox("The \"File Mask\" edit line on the \"From File List\" page on the \"Source Files\" page must "
                         "contain valid file masks such as \"*.MSK\" where the file name part is an \"*\".  It "
                         "currently contains: " +
                             Setup.subDirsMask,
                         MsgDlgType::Information, mbOK);
        return false;
    }

    host_.showProgress(TProgressBar::File, true);
    host_.showProgress(TProgressBar::Total, true);
    host_.setLabel(TProcessLabel::Tot, Setup.findOnly ? "Found:" : "Changes:");
    host_.setLabel(TProcessLabel::Lines, "Lines:");

    if (o.FSameDir && !o.FFindOnly) {
        const std::string which = o.FSubDirs
                                      ? " including any sub-directories it may contain for files mask(s) " +
                                            Setup.subDirsMask
                                      : std::string(" for all files in the \"Source Files\" list.");
        const std::string question = "Same directory processing has been selected for " + Setup.sourcePath + which +
                                     "\n\nWARNING: BACK UP ALL RELATED FILES BEFORE CONTINUING!\n\n"
                                     "Continue with processing?";
        if (host_.messageBox(question, MsgDlgType::Warning, mbYesNo) != mrYes) return false;
    }

    host_.setResetEnabled(false);
    host_.hideMenus(true);
    host_.setTabSetVisible(false);

    // A verify question needs the whole window; so does Verbose.
    bool mayAsk = o.FVerbose;
    for (std::size_t i = 0; i < Setup.replacementList.size() && !mayAsk; ++i)
        mayAsk = UpperCaseAZ(Setup.replacementList[i]).find("/V") != std::string::npos;
    if (!mayAsk) host_.shrinkForRun();
    return true;
}

bool TRunDriver::ParseReplacementList() {
    ::ParseReplacementList(Setup.replacementList, FRules);
    LoadCommentIndicators(Setup.inTextCmntDelim, Setup.endOfLineCmntDelim, FTextComments, FLineComments);
    matcher_.SetRules(FRules, FTextComments, FLineComments, Setup.replacementList);
    textPass_.SetListLines(&Setup.replacementList);
    formPass_.SetRules(&FRules);
    // The run's sources as the file list names them, looked up when an output
    // first needs them (the list is built later).
    sources_.Reset([this](std::vector<std::string>& paths) {
        if (run_.Options.FSubDirs) {
            for (const std::string& f : FSubDirFiles) paths.push_back(f);
            return;
        }
        for (const std::string& entry : Setup.sourceFiles) paths.push_back(EntryFile(entry));
    });
    return true;
}

// --- the run ------------------------------------------------------------------------------

bool TRunDriver::FindAndReplace() {
    const TRunOptions& o = run_.Options;
    run_.FResults.clear();
    if (!o.FNoResults || o.FFindOnly) {
        run_.AddResult("TRAVINEX! PROCESSING STATISTICS");
        const std::string configFile = host_.configFileName();
        if (!configFile.empty()) {
            run_.AddResult(" ");
            run_.AddResult("ZQ File: ");
            run_.AddResult("  " + configFile);
        }
        run_.AddResult(" ");
        const std::vector<std::string> config = host_.buildConfigText();
        run_.AddResult(std::string(o.FFindOnly ? "Find" : "Replacement") + " Criteria:");
        run_.AddResult(" ");
        for (const std::string& l : config) run_.AddResult(l);
        run_.AddResult(" ");
        run_.AddResult("Results:");
    }
    run_.FLineCount = 0;

    if (o.FSubDirs) {
        TqzRecursiveDirsFileList list;
        // The walk shows where it is, and lets the window repaint now and then.
        auto last = std::chrono::steady_clock::now();
        list.SetStatusPanel([this, &last](const std::string& path) {
            const auto now = std::chrono::steady_clock::now();
            if (now - last < std::chrono::milliseconds(20)) return;
            last = now;
            host_.setHint(path);
            host_.processMessages();
        });
        list.BuildFileList(FSourceFolder, Setup.subDirsMask);
        FFileCount = list.GetCount();
        FSubDirFiles.clear();
        list.CopyToStrings(FSubDirFiles);
    } else {
        FFileCount = static_cast<std::int64_t>(Setup.sourceFiles.size());
    }

    const std::int64_t total = GetTotalSize();
    run_.FTotalScale = TRunState::ScaleFor(total);
    host_.setProgressMax(TProgressBar::Total, TRunState::BarPosition(total, run_.FTotalScale));

    const std::vector<std::string>& files = o.FSubDirs ? FSubDirFiles : Setup.sourceFiles;
    // Folders are looked up afresh in every run; within it, each is opened
    // once for the files in it.
    source_.Forget();
    struct ForgetFolders {
        TSourceFile& source;
        ~ForgetFolders() { source.Forget(); }
    } forgetFolders{source_};
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (o.FSubDirs) {
            if (run_.CheckCancel()) break;
            host_.setHint(lowerAZ(files[i]));
        }
        bool stopped = false;
        ProcessFile(files[i], static_cast<std::int64_t>(i), stopped);
        if (run_.CheckCancel() || stopped) break;
    }

    host_.setLabel(TProcessLabel::NumLines, std::to_string(run_.FLineCount));
    return true;
}

std::int64_t TRunDriver::GetTotalSize() {
    // What FileSizeOf tells of each file, each folder opened once for the
    // files in it.
    std::int64_t total = 0;
    TSourceFile probe;
    const auto add = [&](const std::string& file) {
        if (probe.Open(file) != 0) return;
        total += std::max<std::int64_t>(probe.file.size(), 0);
        probe.Close();
    };
    if (run_.Options.FSubDirs) {
        for (const std::string& f : FSubDirFiles) add(f);
    } else {
        for (const std::string& entry : Setup.sourceFiles) add(EntryFile(entry));
    }
    return total;
}

std::string TRunDriver::EntryFile(const std::string& entry) const {
    if (!holdsPathDelimiter(entry)) return CleanTypedPath(JoinPath(FSourceFolder, entry));
    std::string path = CleanTypedPath(entry);
    // A relative entry (a project's "sub\unit2.pas") lies below the source
    // folder, whatever the process's current folder is.
    const bool absolute = path.size() >= 2 && path[1] == ':';
    if (!absolute && !path.empty() && path[0] == '\\')
        path = FSourceFolder.substr(0, 2) + path;
    else if (!absolute)
        path = JoinPath(FSourceFolder, path);
    const std::string expanded = ExpandFileName(path);
    return expanded.empty() ? path : expanded;
}

void TRunDriver::skipFile(const std::string& sourcePath, std::int64_t size, const std::string& note) {
    run_.FBytesDone += size;
    host_.setProgress(TProgressBar::Total, TRunState::BarPosition(run_.FBytesDone, run_.FTotalScale));
    run_.AddResult(" ");
    run_.AddResult(sourcePath + " -> " + note);
}

void TRunDriver::ProcessFile(const std::string& entry, std::int64_t index, bool& stopped) {
    const TRunOptions& o = run_.Options;
    host_.clearMemo();

    // The source as the results show it, and the exact file it names: a name
    // that was lower-cased is found through the case-blind lookup, and the
    // file is read and replaced under its own name.
    TTextFile f;
    // Names found by the walk are taken exactly as listed.
    const std::string spelled = o.FSubDirs ? entry : EntryFile(entry);
    const std::string fileName = ExtractFileName(spelled);
    f.sourcePath = holdsPathDelimiter(entry) ? lowerAZ(spelled) : spelled;

    if (o.FSameDir) {
        FSourceExt = ExtractFileExt(fileName).substr(0, 4);
        FTempExt = ".~" + (FSourceExt.size() > 1 ? FSourceExt.substr(1, 2) : std::string());
        const std::string base = fileName.substr(0, fileName.find('.'));
        f.tempName = base + FTempExt;
        f.destPath = ExtractFilePath(f.sourcePath) + f.tempName;
    } else {
        f.destPath = JoinPath(FDestFolder, fileName);
        // The destination folder as it is spelled on disk; the file's own
        // name is taken exactly, since it is created or overwritten.
        f.destFile = JoinPath(plat::pathAsOnDisk(FDestFolder), fileName);
    }

    // The source is opened once, never through a symbolic link, and every
    // pass reads it through that handle; it goes when the file is done.
    struct CloseSource {
        TSourceFile& source;
        ~CloseSource() { source.Close(); }
    } closeSource{source_};
    for (;;) {
        const int err = source_.Open(spelled);
        if (err == 0) break;
        if (err == ELOOP) {
            skipFile(f.sourcePath, 0, "[symbolic link, not processed]");
            return;
        }
        if (err != ENOENT && err != ENOTDIR && err != EISDIR && err != EINVAL) {
            // There, but it cannot be read.
            host_.messageBox("Error opening " + f.sourcePath + ".", MsgDlgType::Error, mbOK);
            return;
        }
        const int answer = host_.messageBox("Can not find \"" + f.sourcePath + "\"", MsgDlgType::Error,
                                            mbAbortRetryIgnore);
        if (answer == mrRetry) continue;
        if (answer == mrIgnore) return;
        run_.FRunning = false;
        run_.FCancelled = true;
        stopped = true;
        return;
    }
    f.source = &source_;
    // The file as it is spelled on disk (a name lower-cased in the list is
    // found ignoring case).
    f.sourceFile = plat::toWindows(source_.folder.hostPath).value_or(spelled);

    // Size and kind from the open file: what FileSizeOf and IsBinaryFile tell.
    const std::int64_t size = source_.file.size();
    f.size = size < 0 ? 0 : size;
    const bool binary = IsBinaryFile(source_.file, 512) == 1;
    host_.setLabel(TProcessLabel::NumFiles, std::to_string(index + 1) + " of " + std::to_string(FFileCount) + ":");
    host_.setLabel(TProcessLabel::FileName, fileName + " [" + std::to_string(f.size) + "]");

    // Hex dumps go to the destination folder, or under same-directory update
    // to the source folder, also for files found in its sub-folders.
    const std::string& dumpFolder = o.FSameDir ? FSourceFolder : FDestFolder;
    if (UpperCaseAZ(ExtractFileExt(f.sourcePath)) == ".DFM") {
        // A form file, whatever its contents.
        if (run_.CheckCancel()) {
            stopped = true;
            return;
        }
        if (formPass_.CheckDfmSize(f.sourcePath, f.size, kDfmSizeLimit) || !formPass_.ProcessDfmFile(f, stopped)) {
            skipFile(f.sourcePath, f.size,
                     "[DFM file too big to process - " + std::to_string(kDfmSizeLimit) + " byte limit]");
            return;
        }
        if (!stopped && o.FHexDump) hexDump_.HexDumpFile(f, dumpFolder, false, stopped);
        return;
    }
    if (binary) {
        if (o.FHexDump)
            hexDump_.HexDumpFile(f, dumpFolder, true, stopped);
        else
            skipFile(f.sourcePath, f.size, "[binary / non-ASCII file, skipped]");
        return;
    }
    // A stop seen here skips the file: no destination is created for it.
    if (run_.CheckCancel()) {
        stopped = true;
        return;
    }
    textPass_.ProcessTextFile(f, stopped);
}

bool TRunDriver::ShowResults() {
    const TRunOptions& o = run_.Options;
    host_.clearMemo();
    if (!o.FNoResults || o.FFindOnly) {
        host_.setHint("Loading results...");
        host_.addMemoResults(run_.FResults);
        if (run_.FCancelled) {
            host_.addMemoLine({});
            host_.addMemoLine("PROCESSING WAS CANCELED PRIOR TO COMPLETION");
        }
    } else {
        host_.addMemoLine("Results output turned off in Options.");
    }
    if (!run_.FCancelled) {
        host_.setProgressMax(TProgressBar::Total, 100);
        host_.setProgress(TProgressBar::Total, 100);
    }
    return true;
}
