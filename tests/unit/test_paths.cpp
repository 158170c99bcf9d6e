// Path helpers and the name matching that lets the video tables, spelled for
// a Windows folder, find their files in an ordinary Linux folder.
#include "sysutils.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace
