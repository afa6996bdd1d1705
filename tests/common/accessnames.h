#pragma once
// What assistive technology finds in a window: the focusable controls it can
// name, and a check box or radio button changed the way a screen reader
// changes it.
#include <string>
#include <vector>

class QAbstractButton;
class QWidget;

// Every control of a window that the keyboard or the accessibility tree
// reaches (focusable, or a button) and that the tree offers without a name,
// as "objectName (class)"; empty when every one has a name. The inner parts of
// composite controls are the controls' own; hidden controls are left out, but
// the pages of a notebook that another page covers count.
std::vector<std::string> ControlsWithoutName(QWidget& window);

// The check boxes and radio buttons of a window, in creation order.
std::vector<QAbstractButton*> CheckableButtons(QWidget& window);

// Runs the button's accessible toggle action, as a screen reader toggles it.
// False when the button offers no such action.
bool ToggleAccessibly(QAbstractButton* button);
