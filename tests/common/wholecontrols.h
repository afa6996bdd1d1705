#pragma once
// Whether every control of a window is shown whole: each visible control
// lies inside its parent and the window, its caption or text fits it, and it
// overlaps no visible control beside it.
#include <string>
#include <vector>

class QWidget;

// What is cut or overlapped, one line each ("btScan: caption cut (52 < 60)");
// empty when all is whole. The inner parts of composite controls (a combo
// box's edit, a scroll area's bars and viewport) are the controls' own business.
std::vector<std::string> ControlsNotWhole(QWidget& window);
