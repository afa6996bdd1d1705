/*
 * Moves text between the clipboard and the program's byte strings, converting with toQ and fromQ.
 */
#include "platform/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include "platform/codec.h"

namespace plat {

void setClipboardText(std::string_view bytes) { QGuiApplication::clipboard()->setText(toQ(bytes)); }

std::string clipboardText() { return fromQ(QGuiApplication::clipboard()->text()); }

}  // namespace plat
