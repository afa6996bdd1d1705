#pragma once
// Hints shown in a program's own hint line instead of pop-up tips. A hint is
// "short text|long text"; the application's current hint is the long text of
// the control under the mouse or, when it has none, of the nearest control
// that it lies on and that has one; blank over a control without any.
#include <QString>
#include <functional>

class QWidget;

namespace plat {
void setHint(QWidget* widget, const QString& hint);
QString hint(const QWidget* widget);
// The hint in force over a widget: its own or its nearest parent's.
QString hintFor(const QWidget* widget);
QString longHint(const QString& hint);   // after the first "|", the whole hint without one
QString shortHint(const QString& hint);  // before the first "|"
}  // namespace plat

namespace App {
// The current long hint and the handler told of each change of it. Setting a
// handler starts following the mouse over every window of the application.
QString currentHint();
void setOnHint(std::function<void()> handler);
}  // namespace App
