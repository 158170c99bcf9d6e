// The shell stand-in: what becomes of the program's targets, and the real
// xdg-open handing them to a recording handler set up in a private desktop.
#include "shell/shellapi.h"
#include "vcl/sysutils.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string MakeTempFolder(const char* tag) {
    std::string pattern = std::string("/tmp/zudodi-") + tag + "-XXXXXX";
    if (!mkdtemp(pattern.data())) return "";
    return pattern;
}

void WriteText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::string LittleEndian32(uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

std::string Chunk(const std::string& id, const std::string& body) {
    return id + LittleEndian32(static_cast<uint32_t>(body.size())) + body;
}

// A minimal well-formed AVI: RIFF 'AVI ' with an hdrl list holding the main
// header and an empty movi list. xdg-open's type detection looks at content,
// so an empty file with the right name would not do.
void WriteAvi(const fs::path& file) {
    std::string mainHeader = LittleEndian32(40000);               // 25 frames a second
    for (int i = 0; i < 7; ++i) mainHeader += LittleEndian32(0);  // rates, flags, counts
    mainHeader += LittleEndian32(320) + LittleEndian32(240);      // width, height
    mainHeader += std::string(16, '\0');                          // reserved
    const std::string hdrl = Chunk("LIST", "hdrl" + Chunk("avih", mainHeader));
    const std::string movi = Chunk("LIST", "movi");
    WriteText(file, Chunk("RIFF", "AVI " + hdrl + movi));
}

class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = MakeTempFolder("shell");
        ASSERT_FALSE(root_.empty());
    }
    // A handler may still be on its way out, writing into the folder while
    // it is removed; libstdc++'s remove_all can then throw even with an
    // error code, so try again for a moment.
    void TearDown() override {
        for (int attempt = 0; attempt < 100 && fs::exists(root_); ++attempt) {
            try {
                std::error_code ignored;
                fs::remove_all(root_, ignored);
            } catch (const fs::filesystem_error&) {
            }
            if (fs::exists(root_)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    std::string root_;
};

// ---- what xdg-open is given ------------------------------------------------

using ShellTargetTable = TempFolder;

TEST_F(ShellTargetTable, MapsTableEntriesToOneOpenerArgument) {
    const std::string dir = root_ + "/Vídeos de Aula";
    WriteText(dir + "/Medindo Moldes.avi", "");
    WriteText(dir + "/Criando uma Calça.avi", "");
    const struct { std::string file, directory, target; } cases[] = {
        {"\"" + dir + "/Medindo Moldes.avi\"", "", dir + "/Medindo Moldes.avi"},
        {"\"" + dir + "/criando uma CALÇA.avi\"", "/elsewhere", dir + "/Criando uma Calça.avi"},
        {"\"Medindo Moldes.avi\"", dir, dir + "/Medindo Moldes.avi"},
        {"www.example.com", dir, "http://www.example.com"},
        {"WWW.Example.com", dir, "http://WWW.Example.com"},
        {"mailto:a@b.c", dir, "mailto:a@b.c"},
        {"http://www.example.com/a b", dir, "http://www.example.com/a b"},
        {"https://example.com", dir, "https://example.com"},
        {"file:///tmp/a%20b.avi", dir, "file:///tmp/a%20b.avi"},
        {"MEDIND~1.avi", dir, dir + "/Medindo Moldes.avi"},
        {"MEDIND~1.avi", dir + "/", dir + "/Medindo Moldes.avi"},
        {"vídeos de aula/CRIAND~1.AVI", root_, dir + "/Criando uma Calça.avi"},
        {"Nada.avi", dir, dir + "/Nada.avi"},                  // handed on unresolved
        {"\"" + dir + "/Nada.avi\"", "", dir + "/Nada.avi"},
        {"-Nada.avi", "", "./-Nada.avi"},                       // never read as an option
        {"", dir, ""},
        {"\"\"", dir, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shell::ShellTarget(c.file, c.directory), c.target)
            << "file " << c.file << " in " << c.directory;
}

// ---- the private desktop ---------------------------------------------------

// One run of the recording handler: its arguments as received, the folder
// it ran in, its session and standard input, and what its descriptors name.
struct Record {
    std::vector<std::string> args;
    std::string cwd, session, stdinTarget;
    std::vector<std::string> descriptors;
    std::vector<std::string> readable;  // "yes"/"no" for each argument
};

// The handler gathers its whole record first and appends it with a single
// write, its last act, so records of simultaneous runs never mix and a
// record that can be read is complete.
constexpr const char* kRecorderScript = R"sh(#!/bin/sh
record=$(
  for a in "$@"; do
    printf 'arg=%s\n' "$a"
    if [ -r "$a" ]; then echo readable=yes; else echo readable=no; fi
  done
  printf 'cwd=%s\n' "$(pwd -P)"
  printf 'sid=%s\n' "$(cut -d' ' -f6 /proc/$$/stat)"
  printf 'stdin=%s\n' "$(readlink /proc/$$/fd/0)"
  for fd in /proc/$$/fd/*; do printf 'fd=%s\n' "$(readlink "$fd")"; done
  echo end
)
printf '%s\n' "$record" >> "$ZUDODI_RECORDS"
)sh";

class PrivateDesktop : public TempFolder {
protected:
    void SetUp() override {
        TempFolder::SetUp();
        records_ = root_ + "/records";
        const std::string script = root_ + "/record.sh";
        WriteText(script, kRecorderScript);
        fs::permissions(script, fs::perms::owner_all);
        WriteText(root_ + "/data/applications/record.desktop",
                  "[Desktop Entry]\nType=Application\nName=Record\nExec=" + script +
                      " %f\nMimeType=video/x-msvideo;video/vnd.avi;x-scheme-handler/mailto;"
                      "x-scheme-handler/http;x-scheme-handler/https;\n");
        std::string defaults = "[Default Applications]\n";
        for (const char* type : {"video/x-msvideo", "video/vnd.avi", "x-scheme-handler/mailto",
                                 "x-scheme-handler/http", "x-scheme-handler/https"})
            defaults += std::string(type) + "=record.desktop\n";
        WriteText(root_ + "/config/mimeapps.list", defaults);

        SetEnv("XDG_DATA_HOME", root_ + "/data");
        SetEnv("XDG_CONFIG_HOME", root_ + "/config");
        SetEnv("XDG_CURRENT_DESKTOP", "X-Generic");
        SetEnv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        // xdg-open asks the desktop's database only when it sees a display;
        // the handler never connects to it.
        SetEnv("DISPLAY", ":99");
        // Should the handler not be found, xdg-open tries $BROWSER and then
        // the real browsers: keep those out of a test run.
        SetEnv("BROWSER", "false");
        SetEnv("ZUDODI_RECORDS", records_);
    }

    void TearDown() override {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
            else unsetenv(it->first.c_str());
        }
        TempFolder::TearDown();
    }

    void SetEnv(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }

    std::vector<Record> ReadRecords() const {
        std::vector<Record> records;
        std::ifstream in(records_);
        Record current;
        for (std::string line; std::getline(in, line);) {
            const auto eq = line.find('=');
            const std::string key = line.substr(0, eq);
            const std::string value = eq == std::string::npos ? "" : line.substr(eq + 1);
            if (key == "arg") current.args.push_back(value);
            else if (key == "cwd") current.cwd = value;
            else if (key == "sid") current.session = value;
            else if (key == "stdin") current.stdinTarget = value;
            else if (key == "fd") current.descriptors.push_back(value);
            else if (key == "readable") current.readable.push_back(value);
            else if (key == "end") records.push_back(std::exchange(current, Record{}));
        }
        return records;
    }

    // Polls until `count` handlers have reported or a deadline passes.
    std::vector<Record> WaitForRecords(size_t count) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::vector<Record> records = ReadRecords();
        while (records.size() < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            records = ReadRecords();
        }
        return records;
    }

    static shell::HINSTANCE Open(const std::string& file, const std::string& directory) {
        return shell::ShellExecuteA(0, "Open", file.c_str(), nullptr, directory.c_str(),
                                    shell::SW_SHOWNORMAL);
    }

    std::string records_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(PrivateDesktop, VideoArrivesAsItsFullPathInItsFolder) {
    const std::string dir = root_ + "/Vídeos de Aula";
    WriteAvi(dir + "/Medindo Moldes.avi");
    // A descriptor of ours without close-on-exec, as the X connection is,
    // and the same file as our standard input.
    const std::string marker = root_ + "/inherited-marker";
    WriteText(marker, "");
    const int opened = open(marker.c_str(), O_RDONLY);
    ASSERT_GE(opened, 0);
    const int inherited = fcntl(opened, F_DUPFD, 50);  // clear of the low numbers
    const int ourStdin = dup(0);
    ASSERT_GE(inherited, 50);
    ASSERT_EQ(dup2(opened, 0), 0);
    close(opened);

    EXPECT_GT(Open("MEDIND~1.avi", dir), 32);
    dup2(ourStdin, 0);
    close(ourStdin);
    close(inherited);

    const auto records = WaitForRecords(1);
    ASSERT_EQ(records.size(), 1u);
    const Record& r = records[0];
    EXPECT_EQ(r.args, std::vector<std::string>{dir + "/Medindo Moldes.avi"});
    EXPECT_EQ(r.cwd, fs::canonical(dir).string());
    EXPECT_EQ(r.stdinTarget, "/dev/null");
    EXPECT_NE(r.session, std::to_string(getsid(0)));
    EXPECT_FALSE(r.descriptors.empty());
    EXPECT_EQ(std::count(r.descriptors.begin(), r.descriptors.end(), marker), 0);
}

TEST_F(PrivateDesktop, LinksArriveAsWebAndMailAddresses) {
    EXPECT_GT(Open("www.example.com", root_), 32);
    EXPECT_GT(Open("mailto:a@b.c", root_), 32);
    const auto records = WaitForRecords(2);
    ASSERT_EQ(records.size(), 2u);
    std::vector<std::string> received;
    for (const auto& r : records) {
        ASSERT_EQ(r.args.size(), 1u);
        received.push_back(r.args[0]);
    }
    std::sort(received.begin(), received.end());
    EXPECT_EQ(received, (std::vector<std::string>{"http://www.example.com", "mailto:a@b.c"}));
}

bool ContainsFileNamed(const fs::path& folder, const std::string& name) {
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().filename() == name) return true;
    return false;
}

// Both calls run in folders under root_, where a command substitution that
// reached a shell would leave its canary.
TEST_F(PrivateDesktop, HostileFolderNameStaysOneArgument) {
    const std::string dir =
        root_ + "/it's \"quoted\" $(touch CANARY) `touch CANARY` ação  dois";
    WriteAvi(dir + "/Aula 1.avi");
    EXPECT_GT(Open("AULA1~1.AVI", dir), 32);
    EXPECT_GT(Open("\"" + dir + "/aula 1.avi\"", root_), 32);

    const auto records = WaitForRecords(2);
    ASSERT_EQ(records.size(), 2u);
    for (const auto& r : records)
        EXPECT_EQ(r.args, std::vector<std::string>{dir + "/Aula 1.avi"});
    EXPECT_FALSE(ContainsFileNamed(root_, "CANARY"));
}

// Children of this process that have exited but were never waited for.
std::vector<pid_t> ZombieChildren() {
    std::vector<pid_t> zombies;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        const auto close = text.rfind(')');  // the command name may hold anything
        if (close == std::string::npos) continue;
        std::istringstream fields(text.substr(close + 1));
        char state = 0;
        pid_t parent = 0;
        fields >> state >> parent;
        if (parent == getpid() && state == 'Z') zombies.push_back(std::stoi(pid));
    }
    return zombies;
}

TEST_F(PrivateDesktop, TwentyCallsLeaveNoZombie) {
    WriteAvi(root_ + "/Custos.avi");
    for (int i = 0; i < 20; ++i) EXPECT_GT(Open("custos.avi", root_), 32) << "call " << i;
    EXPECT_EQ(WaitForRecords(20).size(), 20u);
    EXPECT_TRUE(ZombieChildren().empty());
}

TEST_F(PrivateDesktop, WithoutXdgOpenOnPathFailsQuietlyAndFast) {
    fs::create_directory(root_ + "/bin");
    SetEnv("PATH", root_ + "/bin");
    WriteAvi(root_ + "/Custos.avi");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    const auto result = Open("Custos.avi", root_);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, shell::SE_ERR_NOASSOC);
    EXPECT_LT(elapsed, std::chrono::milliseconds(500));
    EXPECT_EQ(out + err, "");
}

// An xdg-open that is found but cannot be executed: the failure comes back
// from the child through the close-on-exec pipe.
TEST_F(PrivateDesktop, OpenerThatFailsToExecuteIsReported) {
    const struct { const char* content; shell::HINSTANCE result; } cases[] = {
        {"#!/nonexistent/interpreter\n", shell::SE_ERR_NOASSOC},  // ENOENT
        {"\x7f" "ELF garbage\n", 0},                              // ENOEXEC
    };
    SetEnv("PATH", root_ + "/bin");
    WriteAvi(root_ + "/Custos.avi");
    for (const auto& c : cases) {
        WriteText(root_ + "/bin/xdg-open", c.content);
        fs::permissions(root_ + "/bin/xdg-open", fs::perms::owner_all);
        EXPECT_EQ(Open("Custos.avi", root_), c.result) << c.content;
    }
}

// xdg-open's type lookup decodes the file name by the locale and gives up
// on what does not decode; the video then goes to $BROWSER ("false" here)
// and never reaches its handler.
TEST_F(PrivateDesktop, VideoReachesItsHandlerInAnyLocaleAndFolderName) {
    const std::string utf8 = root_ + "/Instalação";
    const std::string latin1 = root_ + "/Instala\xe7\xe3o";
    WriteAvi(utf8 + "/Custos.avi");
    WriteAvi(latin1 + "/Custos.avi");
    const struct {
        const char* what;
        std::vector<std::pair<const char*, const char*>> locale;
        std::string folder, argument;
    } cases[] = {
        {"LANG=C, UTF-8 folder", {{"LANG", "C"}, {"LC_ALL", ""}, {"LC_CTYPE", ""}}, utf8,
         utf8 + "/Custos.avi"},
        {"LC_ALL=C, UTF-8 folder", {{"LANG", "C.UTF-8"}, {"LC_ALL", "C"}}, utf8,
         utf8 + "/Custos.avi"},
        {"LC_ALL=POSIX, Latin-1 folder", {{"LC_ALL", "POSIX"}}, latin1, "./Custos.avi"},
        {"C.UTF-8, Latin-1 folder", {{"LANG", "C.UTF-8"}, {"LC_ALL", ""}}, latin1,
         "./Custos.avi"},
        {"an unknown locale", {{"LANG", "xx_YY.ISO-8859-1"}, {"LC_ALL", ""}}, utf8,
         utf8 + "/Custos.avi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(records_);
        for (const auto& [name, value] : c.locale) SetEnv(name, value);
        EXPECT_GT(Open("\"" + c.folder + "/custos.avi\"", c.folder), 32);
        const auto records = WaitForRecords(1);
        ASSERT_EQ(records.size(), 1u) << "the video did not reach its handler";
        EXPECT_EQ(records[0].args, std::vector<std::string>{c.argument});
        EXPECT_EQ(records[0].readable, std::vector<std::string>{"yes"});
        EXPECT_EQ(records[0].cwd, c.folder);
    }
}

// The launcher changes to the working folder before it starts the opener:
// a program found through a relative PATH entry must be named as it was
// found from here.
TEST_F(PrivateDesktop, OpenerOnARelativePathEntryIsStarted) {
    const std::string opener = root_ + "/rel/xdg-open";
    WriteText(opener, "#!/bin/sh\nprintf 'arg=%s\\ncwd=%s\\nend\\n' \"$1\" \"$(pwd -P)\" >> \"$ZUDODI_RECORDS\"\n");
    fs::permissions(opener, fs::perms::owner_all);
    WriteAvi(root_ + "/videos/Custos.avi");
    // The program started in root_, where "rel" names the opener's folder.
    struct WorkingFolderGuard {
        fs::path saved = fs::current_path();
        ~WorkingFolderGuard() { fs::current_path(saved); }
    } guard;
    fs::current_path(root_);
    SetEnv("PATH", "rel:/usr/bin:/bin");
    EXPECT_EQ(Open("Custos.avi", root_ + "/videos"), 42);
    const auto records = WaitForRecords(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].args, std::vector<std::string>{root_ + "/videos/Custos.avi"});
    EXPECT_EQ(records[0].cwd, root_ + "/videos");
}

// A folder whose path is some 4,070 bytes: the video's full path
// (4,108 bytes) is past PATH_MAX, which neither chdir nor the opener take, so the opener runs in
// the folder through a descriptor and gets the name relative to it.
TEST_F(PrivateDesktop, VideoInAFolderPastPathMaxOpens) {
    constexpr const char* kLongName = "Graduando camiseta  ponto a ponto.avi";
    std::string folder = root_;
    for (int level = 0; folder.size() < 4070; ++level) {
        std::string name = "Pasta " + std::to_string(level) + " ";
        name.resize(std::min<size_t>(200, 4070 - folder.size() - 1), 'x');
        const std::string parent = folder;
        folder += "/" + name;
        // One level at a time, from inside the parent, which mkdir needs.
        const int at = vcl::OpenPath(parent, O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(at, 0);
        ASSERT_EQ(mkdirat(at, name.c_str(), 0755), 0);
        close(at);
    }
    ASSERT_EQ(folder.size(), 4070u);
    const int at = vcl::OpenPath(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(at, 0);
    const std::string avi = root_ + "/small.avi";
    WriteAvi(avi);
    ASSERT_EQ(linkat(AT_FDCWD, avi.c_str(), at, kLongName, 0), 0);
    close(at);

    EXPECT_GT(Open("\"" + folder + "/GRADUA~1.AVI\"", folder), 32);
    const auto records = WaitForRecords(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].args, std::vector<std::string>{std::string("./") + kLongName});
    EXPECT_EQ(records[0].readable, std::vector<std::string>{"yes"});
    EXPECT_EQ(records[0].cwd, folder);
    // std::filesystem cannot remove what it cannot name in one piece.
    ASSERT_EQ(std::system(("rm -rf '" + root_ + "'").c_str()), 0);
}

// ---- the test seam ---------------------------------------------------------

TEST_F(PrivateDesktop, ObserverSeesEveryCallAndMayStandIn) {
    // No opener on PATH: a call that really tried to start one says so.
    fs::create_directory(root_ + "/bin");
    SetEnv("PATH", root_ + "/bin");
    std::vector<shell::ShellRequest> seen;
    shell::SetShellObserver([&](const shell::ShellRequest& r) { seen.push_back(r); }, true);
    const auto replaced =
        shell::ShellExecuteA(7, "Open", "\"a b.avi\"", nullptr, "/opt/demo", shell::SW_SHOWNORMAL);
    shell::SetShellObserver([&](const shell::ShellRequest& r) { seen.push_back(r); }, false);
    const auto passedOn = shell::ShellExecuteA(8, nullptr, "mailto:a@b.c", "-x", nullptr, 0);
    shell::SetShellObserver(nullptr, false);

    EXPECT_EQ(replaced, 42);
    EXPECT_EQ(passedOn, shell::SE_ERR_NOASSOC);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].owner, 7u);
    EXPECT_EQ(seen[0].verb, "Open");
    EXPECT_EQ(seen[0].file, "\"a b.avi\"");
    EXPECT_EQ(seen[0].parameters, "");
    EXPECT_EQ(seen[0].directory, "/opt/demo");
    EXPECT_EQ(seen[0].show, shell::SW_SHOWNORMAL);
    EXPECT_EQ(seen[1].owner, 8u);
    EXPECT_EQ(seen[1].verb, "");
    EXPECT_EQ(seen[1].parameters, "-x");
    EXPECT_EQ(seen[1].directory, "");
    EXPECT_EQ(seen[1].show, 0);
}

}  // namespace
