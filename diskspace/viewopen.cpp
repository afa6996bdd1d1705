#include "diskspace/viewopen.h"

namespace {
ViewOpener& opener() {
    static ViewOpener o;
    return o;
}
}  // namespace

ViewOpener SetViewOpener(ViewOpener o) {
    ViewOpener old = std::move(opener());
    opener() = std::move(o);
    return old;
}

bool HasViewOpener() { return static_cast<bool>(opener()); }

void OpenViewer(QWidget* owner, const std::string& fileToView) {
    // A copy: the opener may put in another while it runs.
    const ViewOpener o = opener();
    if (o) o(owner, fileToView);
}
