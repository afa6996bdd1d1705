#pragma once
// The settings file with profile-file semantics: sections and keys found
// ignoring case, the first match wins, key order and the rest of the file
// kept; every write goes to disk at once (new file, then rename). A bare name
// ("tarnwik.ini") lies in the Windows folder.
//
// Every write is one step that no other write interleaves, in this process or
// another: it takes the file's lock (an flock of the file's name + ".lock"
// beside it), reads the file, changes it and replaces it. A write that finds
// the file replaced meanwhile by a writer outside the lock reads it again and
// makes its change again, once. Callers take no lock of their own.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One section as a write read it, for a change that depends on what is
// stored: keys found ignoring case, the first one wins, as TIniFile reads.
class TIniSection {
public:
    std::string ReadString(const std::string& key, const std::string& def) const;
    // A value that is not a whole number gives def.
    std::int64_t ReadInt64(const std::string& key, std::int64_t def) const;

private:
    friend class TIniFile;
    std::vector<std::pair<std::string, std::string>> entries_;  // each key once, its value unquoted
};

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
    // A read, change and write of one section as one step: change gets the
    // section as stored and gives the keys to write, as WriteStrings writes
    // them. It may run twice (the file replaced meanwhile) and must not write
    // a settings file itself.
    void UpdateStrings(const std::string& section,
                       const std::function<std::vector<std::pair<std::string, std::string>>(const TIniSection&)>& change);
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
