#pragma once
// The system clipboard as text, through the one codec: bytes that are not
// UTF-8 survive a round trip inside the programs.
#include <string>
#include <string_view>

namespace plat {

// Puts the text on the clipboard, replacing what it held.
void setClipboardText(std::string_view bytes);
// The clipboard's text; "" when it holds none.
std::string clipboardText();

}  // namespace plat
