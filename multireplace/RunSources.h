#pragma once
// The source files of a run, for the one test every output of a run must pass:
// it is never written over one of them (a dump named like a source, a form
// destination that is a listed file through a link). Built once per run when
// first asked, so a run that writes no such output pays nothing for it.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class TRunSources {
public:
    // A new run; list gives the Windows paths of its source files when first
    // needed.
    void Reset(std::function<void(std::vector<std::string>&)> list);

    // Whether writing winPath (exact names, as an output is written) would
    // replace one of the run's source files: the same place on disk (a source
    // replaced in place earlier in the run has a new inode but keeps its
    // place) or the same file under another name.
    bool WouldReplace(const std::string& winPath);

private:
    void build();

    std::function<void(std::vector<std::string>&)> list_;
    bool built_ = false;
    // Sorted, searched by halves: a million sources cost 24 bytes each.
    std::vector<std::uint64_t> places_;                             // hashes of the resolved paths
    std::vector<std::pair<std::uint64_t, std::uint64_t>> files_;  // device, inode
};
