// Status: the outcome of an operation on the work folder's files, with its reason kept.
//
// Either ok, an I/O error (the file's path and the system's text for the error number, taken when
// the call failed, so nobody reads errno later) or a corruption (a file whose bytes cannot be
// what the gateway wrote). Every function that returns one expects its caller to look at it. A
// plain value, safe to copy between threads.
#pragma once

#include <string>
#include <utility>

class [[nodiscard]] Status {
public:
    enum class Code { Ok, IoError, Corruption };

    // Ok.
    Status() = default;

    // An I/O error on `path`; `errorNumber` is the errno value of the failed call.
    static Status ioError(std::string path, int errorNumber);
    // A file whose contents cannot be used; `what` says why.
    static Status corruption(std::string path, std::string what);

    bool ok() const { return code_ == Code::Ok; }
    // So that a Status reads like the bool it replaced in a condition: true when ok.
    explicit operator bool() const { return ok(); }
    bool isIoError() const { return code_ == Code::IoError; }
    bool isCorruption() const { return code_ == Code::Corruption; }
    Code code() const { return code_; }

    // The file concerned; empty when ok.
    const std::string& path() const { return path_; }
    // The errno value of an I/O error; 0 otherwise.
    int errorNumber() const { return errorNumber_; }
    // The reason alone: the system's text for an I/O error ("No such file or directory"), the
    // description of a corruption; empty when ok.
    const std::string& reason() const { return reason_; }
    // "OK", "I/O error: <path>: <reason>" or "Corruption: <path>: <reason>".
    std::string toString() const;

private:
    Status(Code code, std::string path, int errorNumber, std::string reason)
        : code_(code),
          path_(std::move(path)),
          errorNumber_(errorNumber),
          reason_(std::move(reason)) {}

    Code code_ = Code::Ok;
    std::string path_;
    int errorNumber_ = 0;
    std::string reason_;
};
