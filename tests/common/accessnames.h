#pragma once
// What assistive technology finds in a window: the focusable controls it can
// name, the labels it reads, and a check box or radio button changed the way
// a screen reader changes it.
#include <QString>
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

// Every label of a window that shows a text (on a page of a notebook that
// another page covers too) and that the accessibility tree reads otherwise,
// as "objectName reads 'name', shows 'text'"; the text as shown: a mnemonic's
// "&" left out, rich text as plain text. Empty when each reads what it shows.
std::vector<std::string> LabelsNotReadAsShown(QWidget& window);
// Gives every empty label without a picture a text, as a scan or a run fills
// its counts and paths.
void FillEmptyLabels(QWidget& window);

// What the accessibility tree reads for a widget: its name.
QString AccessibleName(QWidget* widget);

// The names of the widgets the tree gives as a widget's labels (its
// labelled-by relation).
std::vector<std::string> AccessibleLabelsOf(QWidget* widget);

// The check boxes and radio buttons of a window, in creation order.
std::vector<QAbstractButton*> CheckableButtons(QWidget& window);

// Runs the button's accessible toggle action, as a screen reader toggles it.
// False when the button offers no such action.
bool ToggleAccessibly(QAbstractButton* button);
