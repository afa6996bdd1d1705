#pragma once
// The clipboard as the programs use it: plain text.
#include <string>

namespace plat {
// Puts text on the clipboard; the bytes go through the codec.
void setClipboardText(const std::string& bytes);
}  // namespace plat
