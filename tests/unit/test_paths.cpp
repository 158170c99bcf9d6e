// Path helpers and the name matching that lets the video tables, spelled for
// a Windows folder, find their files in an ordinary Linux folder.
#include "sysutils.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(ExtractFileDir, KeepsTheRootDelimiterOnly) {
    const struct { const char* path; const char* dir; } cases[] = {
        {"/opt/demo/prog", "/opt/demo"},
        {"/prog", "/"},
        {"prog", ""},
        {"/", "/"},
        {"", ""},
        {"a/b", "a"},
        {"a/", "a"},
        {"/opt/demo/", "/opt/demo"},
        {"//prog", "//"},     // nothing but delimiters before the last one
        {"/opt//x", "/opt/"},  // a name before it: the last delimiter goes
    };
    for (const auto& c : cases) EXPECT_EQ(vcl::ExtractFileDir(c.path), c.dir) << c.path;
}

TEST(JoinPath, PutsOneDelimiterBetween) {
    const struct { const char* folder; const char* name; const char* path; } cases[] = {
        {"/opt/demo", "video.avi", "/opt/demo/video.avi"},
        {"/opt/demo/", "video.avi", "/opt/demo/video.avi"},
        {"/", "video.avi", "/video.avi"},
        {"", "video.avi", "video.avi"},
        {"/opt/demo", "/tmp/video.avi", "/tmp/video.avi"},  // already absolute
        {"/opt/demo", "", "/opt/demo/"},
        {"", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vcl::JoinPath(c.folder, c.name), c.path) << c.folder << " + " << c.name;
}

// Only ASCII letters change: the bytes of a UTF-8 letter, and the Latin-1
// small letters, keep their case.
TEST(AsciiUpper, ChangesAsciiLettersOnly) {
    EXPECT_EQ(vcl::AsciiUpper("TfResumoZodiziVov"), "TFRESUMOZODIZIVOV");
    EXPECT_EQ(vcl::AsciiUpper("az_09~{}`@[]"), "AZ_09~{}`@[]");
    EXPECT_EQ(vcl::AsciiUpper("a\xC3\xA7\xE7z"), "A\xC3\xA7\xE7Z");
}

TEST(Abort, RaisesTheSilentAbort) {
    try {
        vcl::Abort();
        FAIL() << "Abort returned";
    } catch (const vcl::Exception& e) {
        EXPECT_STREQ(e.ClassName(), "EAbort");
        EXPECT_EQ(e.Message, "Operation aborted");
        EXPECT_NE(dynamic_cast<const vcl::EAbort*>(&e), nullptr);
    }
}

TEST(ExecutablePath, NamesThisRunningProgram) {
    const std::string path = vcl::ExecutablePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    EXPECT_TRUE(fs::equivalent(path, "/proc/self/exe"));
}

// A folder laid out like the program's: videos with long Portuguese names,
// several sharing a short-name basis, plus the awkward neighbours.
class ProgramFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zudodi-paths-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        for (const char* name : {
                 "Custos.avi", "Criando uma Calça.avi", "Graduando camiseta  ponto a ponto.avi",
                 "Inserindo Texto.avi", "Inserindo um fio.avi", "Medindo Moldes.avi",
                 "Cé+u;v.avi", "Fio.de.linha.avi", "readme.txt", "abc.avi", "ABC.avi",
                 "Modelo 01.avi", "Modelo 02.avi", "Modelo 03.avi", "Modelo 04.avi",
                 "Modelo 05.avi", "Modelo 06.avi", "Modelo 07.avi", "Modelo 08.avi",
                 "Modelo 09.avi", "Modelo 10.avi", "Aulas Gravadas/Custos.avi"})
            Touch(name);
        fs::create_directory(root_ + "/Pasta.avi");
        fs::create_symlink("Custos.avi", root_ + "/Atalho.avi");
    }
    void TearDown() override { fs::remove_all(root_); }

    void Touch(const std::string& name) {
        const fs::path file = root_ + "/" + name;
        fs::create_directories(file.parent_path());
        const int fd = open(file.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0) << file;
        close(fd);
    }

    std::string root_;
};

TEST_F(ProgramFolder, ResolvesNamesTheWayWindowsFindsThem) {
    // `asked` is relative to the folder; `found` is the real name, "" when
    // nothing matches; `file` is what FileExists must say.
    const struct { const char* asked; const char* found; bool file; } cases[] = {
        {"Custos.avi", "Custos.avi", true},
        {"CUSTOS.AVI", "Custos.avi", true},
        {"criando uma CALÇA.avi", "Criando uma Calça.avi", true},
        {"CRIANDO UMA CALÇA.AVI", "Criando uma Calça.avi", true},
        {"Graduando camiseta  ponto a ponto.avi", "Graduando camiseta  ponto a ponto.avi", true},
        {"Graduando camiseta ponto a ponto.avi", "", false},
        {"MEDIND~1.avi", "Medindo Moldes.avi", true},
        {"medind~1.AVI", "Medindo Moldes.avi", true},
        {"MEDIND~2.AVI", "", false},
        {"INSERI~1.AVI", "Inserindo Texto.avi", true},   // "Inserindo T" < "Inserindo u"
        {"INSERI~2.AVI", "Inserindo um fio.avi", true},
        {"INSERI~3.AVI", "", false},
        {"C__U_V~1.AVI", "Cé+u;v.avi", true},            // "é" is one character: one '_'
        {"FIODEL~1.AVI", "Fio.de.linha.avi", true},      // only the last dot separates
        {"README.TXT", "readme.txt", true},
        {"README~1.TXT", "", false},                     // a valid 8.3 name has no alias
        {"Abc.avi", "ABC.avi", true},                    // first in byte order
        {"MODELO~9.AVI", "Modelo 09.avi", true},
        {"MODEL~10.AVI", "Modelo 10.avi", true},         // the base yields to "~10"
        {"MODELO~10.AVI", "", false},
        {"aulas gravadas/CUSTOS.AVI", "Aulas Gravadas/Custos.avi", true},
        {"AULASG~1/Custos.avi", "Aulas Gravadas/Custos.avi", true},
        {"Aulas Gravadas", "Aulas Gravadas", false},     // folders resolve, but are no file
        {"PASTA.AVI", "Pasta.avi", false},
        {"atalho.avi", "Atalho.avi", true},              // a link to a video is a video
        {"Nada.avi", "", false},
        {"Nada/Custos.avi", "", false},
        {"Custos.avi/x", "", false},
        {"/Custos.avi", "Custos.avi", true},             // runs of delimiters read as one
        {"Aulas Gravadas///Custos.avi", "Aulas Gravadas/Custos.avi", true},
    };
    for (const auto& c : cases) {
        const std::string asked = root_ + "/" + c.asked;
        const std::string found = *c.found ? root_ + "/" + c.found : "";
        EXPECT_EQ(vcl::ResolveFileName(asked), found) << c.asked;
        EXPECT_EQ(vcl::FileExists(asked), c.file) << c.asked;
    }
}

TEST_F(ProgramFolder, DoubledDelimitersInTheFolderPart) {
    std::string doubled = root_;
    doubled.insert(doubled.rfind('/'), "/");  // "/tmp//zudodi-paths-..."
    EXPECT_EQ(vcl::ResolveFileName("/" + doubled + "//Custos.avi"), root_ + "/Custos.avi");
    EXPECT_TRUE(vcl::FileExists(doubled + "/MEDIND~1.AVI"));
}

// A program installed at the root makes ExtractFileDir(exe) + "/" + name
// start with "//". The video half is checked in our own folder, standing in
// for "/", and the matching at the real root with a folder nobody writes.
TEST_F(ProgramFolder, ProgramAtTheRoot) {
    const std::string dir = vcl::ExtractFileDir("/zudodi-cad-demo");
    ASSERT_EQ(dir, "/");
    EXPECT_TRUE(vcl::FileExists(root_ + dir + "/" + "Medindo Moldes.avi"));
    EXPECT_TRUE(vcl::FileExists(root_ + dir + "/" + "MEDIND~1.avi"));
    EXPECT_EQ(vcl::ResolveFileName(dir + "/" + "TMP"), "/tmp");
    EXPECT_EQ(vcl::ResolveFileName("/"), "/");
}

// ---- what wins when several entries match a name ---------------------------

class Neighbours : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zudodi-neighbours-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }
    std::string root_;
};

TEST_F(Neighbours, FolderOrDanglingLinkNeverHidesAFile) {
    // Entries: name and kind ('f' file, 'd' folder, 'l' dangling link).
    const struct {
        const char* what;
        std::vector<std::pair<const char*, char>> entries;
        const char* asked;
        const char* found;
        bool file;
    } cases[] = {
        {"folder before the file in byte order", {{"CUSTOS.AVI", 'd'}, {"custos.avi", 'f'}},
         "Custos.avi", "custos.avi", true},
        {"dangling link before the file", {{"CUSTOS.AVI", 'l'}, {"custos.avi", 'f'}},
         "Custos.avi", "custos.avi", true},
        {"exact name a folder", {{"Custos.avi", 'd'}, {"CUSTOS.AVI", 'f'}}, "Custos.avi",
         "CUSTOS.AVI", true},
        {"exact name a dangling link", {{"Custos.avi", 'l'}, {"custos.AVI", 'f'}}, "Custos.avi",
         "custos.AVI", true},
        {"exact file wins over an earlier one", {{"CUSTOS.AVI", 'f'}, {"Custos.avi", 'f'}},
         "Custos.avi", "Custos.avi", true},
        {"else the first file in byte order", {{"CUSTOS.AVI", 'f'}, {"custos.avi", 'f'}},
         "Custos.Avi", "CUSTOS.AVI", true},
        {"only a folder: it resolves, but is no file", {{"CUSTOS.AVI", 'd'}}, "Custos.avi",
         "CUSTOS.AVI", false},
        {"only a dangling link", {{"custos.avi", 'l'}}, "Custos.avi", "custos.avi", false},
        {"a file never hides the folder on the way", {{"aulas", 'f'}, {"AULAS", 'd'},
         {"AULAS/Custos.avi", 'f'}}, "aulas/custos.avi", "AULAS/Custos.avi", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto& entry : fs::directory_iterator(root_)) fs::remove_all(entry);
        for (const auto& [name, kind] : c.entries) {
            const std::string path = root_ + "/" + name;
            if (kind == 'd') fs::create_directory(path);
            else if (kind == 'l') fs::create_symlink("nowhere.avi", path);
            else close(open(path.c_str(), O_CREAT | O_WRONLY, 0644));
        }
        EXPECT_EQ(vcl::ResolveFileName(root_ + "/" + c.asked), root_ + "/" + c.found);
        EXPECT_EQ(vcl::FileExists(root_ + "/" + c.asked), c.file);
    }
}

// ---- paths longer than the kernel takes in one piece -----------------------

// Makes nested folders under `root` one level at a time (mkdir would refuse
// the whole path) until the deepest one's path is `length` bytes long.
std::string MakeDeepFolder(const std::string& root, size_t length) {
    std::string path = root;
    int folder = open(root.c_str(), O_PATH | O_DIRECTORY);
    for (int level = 0; folder >= 0 && path.size() < length; ++level) {
        std::string name = "Pasta de vídeos " + std::to_string(level) + " ";
        name.resize(std::min<size_t>(200, length - path.size() - 1), 'x');
        if (mkdirat(folder, name.c_str(), 0755) != 0) break;
        const int next = openat(folder, name.c_str(), O_PATH | O_DIRECTORY);
        close(folder);
        folder = next;
        path += "/" + name;
    }
    if (folder >= 0) close(folder);
    return path;
}

void TouchDeep(const std::string& path) {
    const int fd = vcl::OpenPath(path, O_CREAT | O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path.size() << " bytes";
    close(fd);
}

// std::filesystem cannot remove what it cannot name in one piece.
void RemoveTree(const std::string& root) {
    ASSERT_EQ(root.rfind("/tmp/zudodi-", 0), 0u);
    ASSERT_EQ(std::system(("rm -rf '" + root + "'").c_str()), 0);
}

TEST(LongPaths, ResolveAndOpenWhateverTheirLength) {
    char pattern[] = "/tmp/zudodi-long-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    const std::string folder = MakeDeepFolder(root, 4070);
    ASSERT_EQ(folder.size(), 4070u);
    const std::string video = folder + "/Graduando camiseta  ponto a ponto.avi";
    ASSERT_GT(video.size(), 4096u);
    TouchDeep(video);
    const struct { std::string asked, found; bool file; } cases[] = {
        {video, video, true},
        {folder + "/GRADUA~1.AVI", video, true},
        {folder + "/graduando CAMISETA  ponto a ponto.avi", video, true},
        {folder + "/Nada.avi", "", false},
        {folder, folder, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vcl::ResolveFileName(c.asked), c.found) << c.asked.size() << " bytes";
        EXPECT_EQ(vcl::FileExists(c.asked), c.file) << c.asked.size() << " bytes";
    }
    const int fd = vcl::OpenPath(video, O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    if (fd >= 0) close(fd);
    EXPECT_LT(vcl::OpenPath(folder + "/Nada.avi", O_RDONLY | O_CLOEXEC), 0);
    RemoveTree(root);
}

// ---- the executable's path without /proc -----------------------------------

TEST(ExecutableFromArgv0, ReadsArgv0AgainstTheStartFolderOrPath) {
    char pattern[] = "/tmp/zudodi-argv0-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    fs::create_directories(root + "/bin");
    fs::create_directories(root + "/rel");
    for (const char* name : {"bin/prog", "rel/relprog"}) {
        close(open((root + "/" + name).c_str(), O_CREAT | O_WRONLY, 0755));
    }
    close(open((root + "/bin/notexec").c_str(), O_CREAT | O_WRONLY, 0644));
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    const struct { const char* what; std::string argv0, start, path, found; } cases[] = {
        {"absolute", root + "/bin/prog", "/elsewhere", "", root + "/bin/prog"},
        {"relative to the start folder", "bin/prog", root, "", root + "/bin/prog"},
        {"dot-relative", "./prog", root + "/bin", "", root + "/bin/prog"},
        {"dot-relative, doubled", ".//./prog", root + "/bin", "", root + "/bin/prog"},
        {"bare, on PATH", "prog", "/", "/nowhere:" + root + "/bin", root + "/bin/prog"},
        {"bare, on a relative PATH entry", "relprog", root, "bin:rel", root + "/rel/relprog"},
        {"bare, not on PATH", "prog", root, "/nowhere", ""},
        {"relative without a start folder", "bin/prog", "", "", ""},
        {"not executable", root + "/bin/notexec", "/", "", ""},
        {"not there", root + "/bin/gone", "/", "", ""},
        {"no argv[0] at all", "", root, root + "/bin", ""},
    };
    for (const auto& c : cases) {
        setenv("PATH", c.path.c_str(), 1);
        EXPECT_EQ(vcl::ExecutableFromArgv0(c.argv0, c.start), c.found) << c.what;
    }
    setenv("PATH", savedPath.c_str(), 1);
    fs::remove_all(root);
}

// ---- the standard streams --------------------------------------------------

TEST(StandardStreams, ClosedOnesAreOpenedOnDevNull) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // stdout stays as it was: only closed streams are replaced.
        struct stat before{};
        fstat(1, &before);
        close(0);
        close(2);
        vcl::OpenMissingStandardStreams();
        const int probe = open("/dev/null", O_RDONLY);  // past the standard streams
        char target[64] = {};
        const bool ok0 = readlink("/proc/self/fd/0", target, sizeof target - 1) > 0 &&
                         std::string(target) == "/dev/null";
        char target2[64] = {};
        const bool ok2 = readlink("/proc/self/fd/2", target2, sizeof target2 - 1) > 0 &&
                         std::string(target2) == "/dev/null";
        struct stat after{};
        fstat(1, &after);
        const bool same1 = before.st_ino == after.st_ino && before.st_dev == after.st_dev;
        _exit(ok0 && ok2 && same1 && probe > 2 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
