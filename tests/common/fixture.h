#pragma once
// A temporary folder tree for a test, removed afterwards, with drive C: (or
// any letter) mapped onto it.
#include <string>
#include <vector>

class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& root() const { return root_; }  // host path, no trailing '/'
    std::string path(const std::string& rel) const;     // root + "/" + rel
    // Makes the parent folders and writes the file.
    void write(const std::string& rel, const std::string& content = {});
    void mkdir(const std::string& rel);
    std::string read(const std::string& rel) const;
    bool exists(const std::string& rel) const;

private:
    std::string root_;
};

// Maps drive letters to host folders for a scope and puts the table back after.
// Also keeps the process's current folder as it was.
class ScopedDrives {
public:
    ScopedDrives(std::vector<std::pair<char, std::string>> table);
    ~ScopedDrives();
private:
    std::string savedCwd_;
};
