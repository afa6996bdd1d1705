#pragma once
// Hints shown in a program's own hint line instead of pop-up tips. A hint is
// "short text|long text"; the application's current hint is the long text of
// the control under the mouse or, when it has none, of the nearest control
// that it lies on and that has one; blank over a control without any.
#include <QString>
#include <functional>

class QWidget;

namespace plat {
// Also the control's description for assistive technology: the long text.
void setHint(QWidget* widget, const QString& hint);
QString hint(const QWidget* widget);
// The hint in force over a widget: its own or its nearest parent's.
QString hintFor(const QWidget* widget);
QString longHint(const QString& hint);   // after the first "|", the whole hint without one
QString shortHint(const QString& hint);  // before the first "|"

// From then on, a control that assistive technology could not name otherwise
// (a glyph button, a list or field without a label) is named by its hint's
// short text when the hint is set, or by its tool tip (where the program's
// hints are tool tips) when it is first shown and whenever the tip changes
// after that. A label tied to a control (its buddy) and a name set in code
// come first: a window ties its labels before it sets hints and shows. An
// editable combo box's edit, a text field of the accessibility tree of its
// own, is named by its box's name, label, hint or tool tip. A display (a
// label, a status text, a bar) is never named so: it is read by what it
// shows, empty at first or not. A button named while it showed a glyph only
// reads its caption again once it shows one, and the other way round.
void nameControlsByHints();
// The same for one control now: for a control that has just lost the text it
// was named by (a button left with its glyph only).
void nameByHint(QWidget* widget);
}  // namespace plat

namespace App {
// The current long hint and the handler told of each change of it. Setting a
// handler starts following the mouse over every window of the application.
QString currentHint();
void setOnHint(std::function<void()> handler);
}  // namespace App
