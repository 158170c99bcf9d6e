// Runtime-library basics: the exception classes and where the unhandled
// ones go, path and letter-case helpers and the existence test that the
// program relies on.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include <unistd.h>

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

// What takes the failures that nothing else handles. The runtime library
// only keeps the place: a crash reporter installs itself here as it starts,
// and the application object hands it every failure that escapes a message,
// the silent abort apart.
class TFailureReporter {
public:
    virtual void Report(std::exception_ptr failure) = 0;

protected:
    ~TFailureReporter() = default;
};

// Installs `reporter` (nullptr: none) and returns the one it replaces.
TFailureReporter* SetFailureReporter(TFailureReporter* reporter);

// Hands `failure` to the installed reporter. With none installed nothing
// handles it, and the process ends as it ends for an uncaught exception.
void ReportUnhandled(std::exception_ptr failure);

// The folder delimiter of this platform.
constexpr char PathDelim = '/';

// The folder part of a path: everything before its last delimiter, without
// that delimiter unless it is the root's ("/a/b" -> "/a", "/a" -> "/",
// "a" -> "").
std::string ExtractFileDir(const std::string& path);

// `name` inside `folder`, with one delimiter between them where the folder
// does not end in one. An empty folder or an absolute name leaves the name
// as it is.
std::string JoinPath(const std::string& folder, const std::string& name);

// `name` with the ASCII letters upper-cased and every other byte as it is:
// the letter case that resource names and short 8.3 names ignore.
std::string AsciiUpper(std::string_view name);

// Opens descriptors 0-2 on /dev/null where they are closed, so that the
// first files and sockets the program opens never take their numbers (and
// a library's warning on stderr never lands in the X connection).
void OpenMissingStandardStreams();

// Keeps what the program was started as: argv[0] and the working folder at
// start-up. ExecutablePath falls back on them, and relative PATH entries are
// read against that folder.
void RecordStartup(const char* argv0);
std::string StartupFolder();  // "" when it could not be read

// Full path of the running executable: /proc/self/exe, or, where that cannot
// be read (no /proc, a path longer than the kernel hands out), argv[0] read
// against the start-up folder or looked up on PATH. "" when neither works.
std::string ExecutablePath();

// The executable that argv[0] `name` stands for: a name with a '/' read
// against `startFolder`, a bare one looked up on PATH; "" when none is there.
std::string ExecutableFromArgv0(const std::string& name, const std::string& startFolder);

// The first executable file called `name` in the folders of $PATH, or "".
// Relative entries are read against the start-up folder; an empty entry is
// skipped. A `name` holding a '/' is taken as it is when executable.
std::string FindOnPath(const std::string& name);

// A descriptor that closes itself.
class TDescriptor {
public:
    explicit TDescriptor(int fd = -1) : fd_(fd) {}
    TDescriptor(TDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    TDescriptor& operator=(TDescriptor&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) close(fd_);
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~TDescriptor() {
        if (fd_ >= 0) close(fd_);
    }
    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }

private:
    int fd_;
};

// Opens `path` with open(2)'s `flags` however long it is: a path the kernel
// refuses as too long is opened one folder at a time. -1 on failure.
int OpenPath(const std::string& path, int flags);

// True when `path` names an existing regular file (not a folder). Names are
// matched the way the Windows file system would match them: letter case is
// ignored and a short 8.3 alias (NAME~N.EXT) finds the long name it stands
// for. Runs of delimiters read as one. A path of any length resolves.
bool FileExists(const std::string& path);

// What the last name of a path should be when several entries match it.
enum class TEntryKind { File, Folder };

// The real path that `path` stands for under the same matching rules, or ""
// when nothing matches. Among the entries that match a name, the exact one
// of the wanted kind wins, then the first of that kind in byte order, then
// anything that matches (so folders resolve too); a folder or a dangling
// link never hides a file, nor a file a folder on the way.
std::string ResolveFileName(const std::string& path, TEntryKind want = TEntryKind::File);

}  // namespace vcl
