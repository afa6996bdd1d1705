#include "platform/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include "platform/codec.h"

namespace plat {
void setClipboardText(const std::string& bytes) { QGuiApplication::clipboard()->setText(toQ(bytes)); }
}  // namespace plat
