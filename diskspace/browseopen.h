#pragma once
// How the windows open the folder browser on a folder (and a file in it)
// without knowing the browser's window: the browser registers its opener
// here, and until one is registered, asking for the browser does nothing.
#include <functional>
#include <string>

class QWidget;

// What the opener hands to the browser before it is shown.
struct BrowseHandOver {
    std::string folder;  // exact Windows path of the folder to show
    std::string file;    // a file in it (bare name or full path); empty: none
    std::string mask;    // the file-list mask; empty: the browser's default
};

using BrowseOpener = std::function<void(QWidget* owner, const BrowseHandOver& handOver)>;

// Puts in the browser's opener and returns the one it replaces.
BrowseOpener SetBrowseOpener(BrowseOpener opener);
// Opens the browser modally with the hand-over; nothing when no browser is registered.
void OpenBrowser(QWidget* owner, const BrowseHandOver& handOver);
