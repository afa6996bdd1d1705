#pragma once
// A read-only view of the file-type registry, built once from shared-mime-info:
// an extension key (".txt") whose default value is the MIME type's name (the
// class), a class key whose default value is the type's description. Extension
// keys exist for suffixes of at most four characters. Keys are literal and
// found ignoring case.
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plat {
class ClassesRoot {
public:
    static const ClassesRoot& instance();
    // The default value of a key; nullopt when the key or its value is missing.
    std::optional<std::string> defaultValue(const std::string& key) const;
    // The names of all keys directly under the root (extensions and classes).
    const std::vector<std::string>& keyNames() const;
    // Built from a mime folder (tests); the instance reads the XDG data folders.
    static ClassesRoot fromMimeFolders(const std::vector<std::string>& mimeDirs);
private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};
}  // namespace plat
