#include "platform/shellopen.h"

#include <QDesktopServices>
#include <QUrl>
#include <sys/stat.h>

#include "platform/winpath.h"

namespace plat {

namespace {
std::function<bool(std::string_view)>& openHook() {
    static std::function<bool(std::string_view)> hook;
    return hook;
}
}  // namespace

void setOpenFileHook(std::function<bool(std::string_view hostPath)> hook) { openHook() = std::move(hook); }

bool openWithAssociatedProgram(const std::string& winPath) {
    const auto host = toHost(winPath, Lookup::Exact);
    struct stat st {};
    // The desktop's opener reports a missing file only in a box of its own, later.
    if (!host || ::lstat(host->c_str(), &st) != 0) return false;
    if (openHook()) return openHook()(*host);
    const QByteArray bytes = QByteArray::fromStdString(*host);
    const QString text = QString::fromUtf8(bytes);
    // A path that is not UTF-8 goes as its own bytes, percent-encoded.
    const QUrl url = text.toUtf8() == bytes ? QUrl::fromLocalFile(text)
                                            : QUrl::fromEncoded("file://" + bytes.toPercentEncoding("/"));
    return QDesktopServices::openUrl(url);
}

}  // namespace plat
