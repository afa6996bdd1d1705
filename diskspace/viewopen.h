#pragma once
// How a window asks for a file to be viewed: the program registers the
// viewer's opener at start-up, the folder browser calls OpenViewer, and tests
// put in their own opener to see what would be viewed.
#include <functional>
#include <string>

class QWidget;

// fileToView: the name as the opener has it (a bare name is taken against the current folder).
using ViewOpener = std::function<void(QWidget* owner, const std::string& fileToView)>;

// Puts in the opener and returns the one it replaces.
ViewOpener SetViewOpener(ViewOpener opener);
bool HasViewOpener();
// Opens the viewer on the file, owned by owner; does nothing without an opener.
void OpenViewer(QWidget* owner, const std::string& fileToView);
