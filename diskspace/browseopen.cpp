#include "diskspace/browseopen.h"

namespace {
BrowseOpener& browseOpener() {
    static BrowseOpener opener;
    return opener;
}
}  // namespace

BrowseOpener SetBrowseOpener(BrowseOpener opener) {
    BrowseOpener old = std::move(browseOpener());
    browseOpener() = std::move(opener);
    return old;
}

void OpenBrowser(QWidget* owner, const BrowseHandOver& handOver) {
    // A copy, so an opener that replaces itself while its window is open stays alive.
    const BrowseOpener opener = browseOpener();
    if (opener) opener(owner, handOver);
}
