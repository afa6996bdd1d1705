#pragma once
// Exceptions the programs raise and catch, named as the programs know them.
#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& msg) : std::runtime_error(msg) {}
};

// A text that is not what a conversion expected ("Not a valid drive ID").
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A file or folder operation failed; code is the system's error number.
class EInOutError : public Exception {
public:
    EInOutError(const std::string& msg, int code) : Exception(msg), ErrorCode(code) {}
    int ErrorCode;
};

// A settings file could not be written.
class EIniFileException : public Exception {
public:
    using Exception::Exception;
};
