#pragma once
// The settings file with profile-file semantics: sections and keys found
// ignoring case, the first match wins, key order and the rest of the file
// kept; every write goes to disk at once (new file, then rename). A bare name
// ("tarnwik.ini") lies in the Windows folder.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TIniFile {
public:
    explicit TIniFile(const std::string& fileName);  // Windows path or bare name
    const std::string& FileName() const { return fileName_; }

    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    // A value that is not a whole number gives def.
    std::int32_t ReadInteger(const std::string& section, const std::string& key, std::int32_t def) const;
    std::int64_t ReadInt64(const std::string& section, const std::string& key, std::int64_t def) const;
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;
    // Raise EIniFileException when the file cannot be written; the old file stays whole.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, std::int64_t value);
    void WriteBool(const std::string& section, const std::string& key, bool value);
    // Several keys of one section in one update of the file, each value
    // written as WriteString writes it, in the order given.
    void WriteStrings(const std::string& section, const std::vector<std::pair<std::string, std::string>>& values);
    void EraseSection(const std::string& section);
    void DeleteKey(const std::string& section, const std::string& key);

    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;
    std::vector<std::string> ReadSection(const std::string& section) const;        // key names
    std::vector<std::string> ReadSectionValues(const std::string& section) const;  // "key=value"
    std::vector<std::string> ReadSections() const;

    std::string hostPath() const;  // where it lies on this machine
private:
    std::string fileName_;
};

// An advisory lock of a settings file for a read, change and write that
// others must not interleave (flock on the file's name + ".lock" beside it).
// Raises EIniFileException when the lock cannot be had.
class TIniFileLock {
public:
    explicit TIniFileLock(const TIniFile& file);
    ~TIniFileLock();
    TIniFileLock(const TIniFileLock&) = delete;
    TIniFileLock& operator=(const TIniFileLock&) = delete;

private:
    int fd_ = -1;
};
