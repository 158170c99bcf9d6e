// Runtime-library basics: the exception classes, path helpers and the
// existence test that the program relies on.
#pragma once

#include <exception>
#include <string>

namespace vcl {

// Base of every failure the platform raises. ClassName() is what the crash
// reporter prints, Message what the user reads.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : Message(std::move(message)) {}
    const char* what() const noexcept override { return Message.c_str(); }
    virtual const char* ClassName() const { return "Exception"; }
    std::string Message;
};

#define VCL_EXCEPTION(Name, Base)                                      \
    class Name : public Base {                                         \
    public:                                                            \
        using Base::Base;                                              \
        const char* ClassName() const override { return #Name; }       \
    }

// The silent abort: HandleException passes over it without a word.
VCL_EXCEPTION(EAbort, Exception);
VCL_EXCEPTION(EResNotFound, Exception);
VCL_EXCEPTION(EStreamError, Exception);
VCL_EXCEPTION(EReadError, EStreamError);
VCL_EXCEPTION(EClassNotFound, EReadError);
VCL_EXCEPTION(EInvalidGraphic, Exception);
VCL_EXCEPTION(EInvalidOperation, Exception);
VCL_EXCEPTION(EOutOfResources, Exception);
VCL_EXCEPTION(EOSError, Exception);

// Leaves the current handler at once; the message loop swallows it.
[[noreturn]] void Abort();

// The folder delimiter of this platform.
constexpr char PathDelim = '/';

// The folder part of a path: everything before its last delimiter, without
// that delimiter unless it is the root's ("/a/b" -> "/a", "/a" -> "/",
// "a" -> "").
std::string ExtractFileDir(const std::string& path);

// Full path of the running executable (from /proc/self/exe).
std::string ExecutablePath();

// True when `path` names an existing regular file (not a folder). Names are
// matched the way the Windows file system would match them: letter case is
// ignored and a short 8.3 alias (NAME~N.EXT) finds the long name it stands
// for. Runs of delimiters read as one.
bool FileExists(const std::string& path);

// The real path that `path` stands for under the same matching rules, or ""
// when nothing matches. Folders match too.
std::string ResolveFileName(const std::string& path);

}  // namespace vcl
