#include "fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#include "platform/winpath.h"

namespace fs = std::filesystem;

TempTree::TempTree() {
    std::string tmpl = (fs::temp_directory_path() / "tw-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    root_ = tmpl;
}

TempTree::~TempTree() {
    std::error_code ec;
    // Give back write permission a test may have taken, then remove.
    for (auto it = fs::recursive_directory_iterator(root_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(root_, ec);
}

std::string TempTree::path(const std::string& rel) const { return rel.empty() ? root_ : root_ + "/" + rel; }

void TempTree::write(const std::string& rel, const std::string& content) {
    fs::path p = path(rel);
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

void TempTree::mkdir(const std::string& rel) { fs::create_directories(path(rel)); }

std::string TempTree::read(const std::string& rel) const {
    std::ifstream in(path(rel), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool TempTree::exists(const std::string& rel) const {
    std::error_code ec;
    return fs::symlink_status(path(rel), ec).type() != fs::file_type::not_found;
}

ScopedDrives::ScopedDrives(std::vector<std::pair<char, std::string>> table) {
    char buf[4096];
    if (getcwd(buf, sizeof buf)) savedCwd_ = buf;
    std::vector<plat::DriveEntry> entries;
    for (auto& [l, p] : table) entries.push_back({l, p});
    plat::setDrives(std::move(entries));
}

ScopedDrives::~ScopedDrives() {
    plat::setDrives({});
    if (!savedCwd_.empty() && chdir(savedCwd_.c_str()) != 0) {
    }
}
