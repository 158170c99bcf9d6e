// The double fork behind the shell stand-in. The first child starts a new
// session and forks the real one, then exits at once, so we reap it straight
// away and the program that is finally started belongs to init: the GUI
// never waits for it and no zombie is left behind however long it runs.
// A close-on-exec pipe tells us whether exec succeeded: it reaches end of
// file with nothing in it on success, and carries errno on failure.
//
// Between fork and exec only async-signal-safe calls are made: the GUI has
// threads, and one of them may hold the allocator's lock at the fork.
#include "detached_launch.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <utility>

namespace shell::detail {

namespace {

// Everything the child needs, prepared before the fork.
struct ChildPlan {
    const char* program;
    char* const* argv;
    char* const* envp;
    int workingFolder;          // -1: stay where we are
    int report;                 // write end of the close-on-exec pipe
    int descriptorLimit;        // for closing descriptors one by one
};

constexpr int kReportFd = 3;

[[noreturn]] void ReportAndExit(int report, int error) {
    while (write(report, &error, sizeof error) < 0 && errno == EINTR) {
    }
    _exit(127);
}

void ResetSignals() {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction defaults{};
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    // An ignored SIGPIPE or SIGCHLD would otherwise survive exec.
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &defaults, nullptr);
}

// The report pipe goes to descriptor 3, above the standard streams that are
// about to be replaced.
bool MoveReportPipe(int report) {
    if (report == kReportFd) return true;
    return dup2(report, kReportFd) == kReportFd && fcntl(kReportFd, F_SETFD, FD_CLOEXEC) == 0;
}

bool RedirectStandardStreams() {
    const int null = open("/dev/null", O_RDWR);
    if (null < 0) return false;
    for (int fd = 0; fd <= 2; ++fd)
        if (null != fd && dup2(null, fd) < 0) return false;
    return true;  // a `null` above 3 goes with the other descriptors
}

// Every other inherited descriptor, the X connection above all, must not
// reach the player.
void CloseInheritedDescriptors(int descriptorLimit) {
    if (close_range(kReportFd + 1, ~0U, 0) != 0)
        for (int fd = kReportFd + 1; fd < descriptorLimit; ++fd) close(fd);
}

[[noreturn]] void RunProgram(const ChildPlan& plan) {
    ResetSignals();
    // First, while the folder's descriptor cannot yet have been replaced by
    // the moves below.
    if (plan.workingFolder >= 0 && fchdir(plan.workingFolder) != 0) {
        // Not a folder we may enter: the program is started from where we
        // are, and a target given as a full path or a link still opens.
    }
    if (!MoveReportPipe(plan.report)) ReportAndExit(plan.report, errno);
    if (!RedirectStandardStreams()) ReportAndExit(kReportFd, errno);
    CloseInheritedDescriptors(plan.descriptorLimit);
    execve(plan.program, plan.argv, plan.envp);
    ReportAndExit(kReportFd, errno);
}

[[noreturn]] void RunIntermediate(const ChildPlan& plan) {
    setsid();
    const pid_t pid = fork();
    if (pid < 0) ReportAndExit(plan.report, errno);
    if (pid == 0) RunProgram(plan);
    _exit(0);
}

// True when the intermediate child forked the program and exited normally.
bool ReapIntermediate(pid_t pid) {
    int status = 0;
    pid_t reaped;
    while ((reaped = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (reaped < 0) return true;  // reaped by someone else: trust the pipe
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// errno of the failed exec, or 0 when the pipe closed empty.
int ReadExecError(int fd) {
    int error = 0;
    ssize_t n;
    while ((n = read(fd, &error, sizeof error)) < 0 && errno == EINTR) {
    }
    if (n == 0) return 0;
    return n == static_cast<ssize_t>(sizeof error) ? error : EIO;
}

int DescriptorLimit() {
    struct rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur > 65536)
        return 65536;
    return static_cast<int>(limit.rlim_cur);
}

// A null-terminated array of C strings over `strings`, which it keeps.
class CStringArray {
public:
    explicit CStringArray(std::vector<std::string> strings) : strings_(std::move(strings)) {
        for (auto& s : strings_) pointers_.push_back(s.data());
        pointers_.push_back(nullptr);
    }
    char* const* Data() const { return pointers_.data(); }

private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};

}  // namespace

LaunchResult LaunchDetached(const std::string& program, const std::vector<std::string>& args,
                            const std::vector<std::string>& environment, int workingFolder) {
    const CStringArray argv(args), envp(environment);

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return LaunchResult::Failed;
    const ChildPlan plan{program.c_str(), argv.Data(), envp.Data(), workingFolder, pipeFds[1],
                         DescriptorLimit()};
    const pid_t pid = fork();
    if (pid == 0) RunIntermediate(plan);
    close(pipeFds[1]);
    if (pid < 0) {
        close(pipeFds[0]);
        return LaunchResult::Failed;
    }
    const bool forked = ReapIntermediate(pid);
    const int error = ReadExecError(pipeFds[0]);
    close(pipeFds[0]);
    if (error == ENOENT) return LaunchResult::NotFound;
    return forked && error == 0 ? LaunchResult::Started : LaunchResult::Failed;
}

}  // namespace shell::detail
