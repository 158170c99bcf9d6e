// Storm 3: a thousand clicks on the video buttons of the pattern-making
// column, in a program folder where only some of the videos are. A present
// video must become exactly one shell request, a missing one exactly one
// message box and a silent abort; neither may touch the column, report a
// failure or keep memory.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "crash.h"
#include "dialogs.h"
#include "stdctrls.h"
#include "storm_support.h"

namespace storm {
namespace {

namespace fs = std::filesystem;

constexpr int kWarmUpClicks = 100;
constexpr int kVideoClicks = 1000;
// A leaked message box is a form with its own window surface, some 110 kB;
// the storm shows some 550 of them, so keeping each would pass this bound
// several times over (60 MB measured), while the allocator and the font
// caches settle within the warm-up. The sanitizer build's allocator keeps
// more of the freed memory mapped (some 13 MB measured), still below it.
constexpr long kResidentGrowthLimitKb = 20 * 1024;

// What the folder holds for each row of the pattern-making column. Names
// differ in letter case from the rows', one video is only there under the
// long name its 8.3 alias stands for, and one row's name is a folder.
struct TVideoFile {
    const char* storedAs;  // nullptr: nothing of that name
    bool isFolder;
};
const TVideoFile kFolderContents[] = {
    {"CRIANDO UMA CAMISETA.AVI", false},
    {nullptr, false},  // Criando uma Calça.avi
    {"adicionando pique e bainha.avi", false},
    {"Criando Costa Baseado na frente.avi", true},
    {nullptr, false},  // DigitalizacaoAutomatica.avi
    {"Recordando Molde.avi", false},
    {"Medindo Moldes.avi", false},  // MEDIND~1.avi
    {nullptr, false},               // INSERI~1.avi
    {"adicionando pique e bainha.avi", false},
    {nullptr, false},  // INSERI~1.avi
    {nullptr, false},  // FAZEND~1.avi
};

class VideoStorm : public StormTest {
protected:
    void SetUp() override {
        StormTest::SetUp();
        char pattern[] = "/tmp/zudodi-storm-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        for (const TVideoFile& f : kFolderContents) {
            if (!f.storedAs) continue;
            if (f.isFolder) fs::create_directory(folder / f.storedAs);
            else std::ofstream(folder / f.storedAs, std::ios::binary) << "RIFF video";
        }
        vcl::Application->SetExeName((folder / "zudodi-cad-demo").string());
    }
    void TearDown() override {
        vcl::Application->SetExeName("");
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        StormTest::TearDown();
    }
    fs::path folder;
};

struct TVideoCounts {
    int clicks = 0, shellRequests = 0, messageBoxes = 0;
};

class VideoClicker {
public:
    VideoClicker(const fs::path& folder, const std::vector<shell::ShellRequest>& requests)
        : folder_(folder.string()), requests_(requests), random_(77) {
        vcl::Application->OnModalBegin = [this](vcl::TCustomForm& f) { OnMessageBox(f); };
    }
    ~VideoClicker() { vcl::Application->OnModalBegin = nullptr; }

    // Clicks a video button chosen at random and checks what it did.
    void ClickOne() {
        row_ = static_cast<int>(random_() % std::size(kFolderContents));
        const TVideoCounts before = counts_;
        ClickAt(*fMain, VideoButtonCentre(row_ + 1));
        ++counts_.clicks;
        const bool present = kFolderContents[row_].storedAs && !kFolderContents[row_].isFolder;
        ASSERT_EQ(counts_.messageBoxes - before.messageBoxes, present ? 0 : 1) << "row " << row_ + 1;
        ASSERT_EQ(static_cast<int>(requests_.size()) - before.shellRequests, present ? 1 : 0)
            << "row " << row_ + 1;
        if (present) ExpectRequestFor(requests_.back());
        counts_.shellRequests = static_cast<int>(requests_.size());
    }
    const TVideoCounts& Counts() const { return counts_; }

private:
    std::string PathOf(int row) const { return folder_ + "/" + PatternMakingVideos[row].FileName; }

    void OnMessageBox(vcl::TCustomForm& shown) {
        auto* box = dynamic_cast<vcl::TMessageForm*>(&shown);
        ASSERT_NE(box, nullptr) << shown.ClassName();
        ++counts_.messageBoxes;
        EXPECT_EQ(box->Caption(), "Zudodi CAD Textil Demo");
        EXPECT_EQ(box->Message->Caption(), "Arquivo " + PathOf(row_) + " não encontrado");
        box->ModalResult = vcl::mrOk;
    }

    void ExpectRequestFor(const shell::ShellRequest& r) const {
        EXPECT_EQ(r.owner, vcl::Application->Handle());
        EXPECT_EQ(r.verb, "Open");
        EXPECT_EQ(r.file, '"' + PathOf(row_) + '"');
        EXPECT_EQ(r.parameters, folder_);
        EXPECT_EQ(r.directory, folder_);
        EXPECT_EQ(r.show, 1);
    }

    std::string folder_;
    const std::vector<shell::ShellRequest>& requests_;
    std::mt19937 random_;
    int row_ = 0;
    TVideoCounts counts_;
};

TEST_F(VideoStorm, PresentVideosOpenOnceAndMissingOnesSayItOnce) {
    ClickModule(*fMain, *Modules()[0]);
    const std::vector<vcl::TSpeedButton*> column = VideoColumn();
    ASSERT_EQ(column.size(), PatternMakingVideos.size());
    const int reportsBefore = crash::ReportCount();
    const TMemory before = ReadMemory();
    VideoClicker clicker(folder, shellRequests);

    for (int i = 0; i < kWarmUpClicks; ++i) ASSERT_NO_FATAL_FAILURE(clicker.ClickOne());
    vcl::Application->ProcessMessages();
    const TMemory warmedUp = ReadMemory();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kVideoClicks; ++i) {
        ASSERT_NO_FATAL_FAILURE(clicker.ClickOne()) << "click " << i;
        if (i % 50 == 0) vcl::Application->ProcessMessages();
    }
    vcl::Application->ProcessMessages();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const TMemory after = ReadMemory();

    const TVideoCounts& counts = clicker.Counts();
    EXPECT_EQ(counts.shellRequests + counts.messageBoxes, counts.clicks);
    EXPECT_EQ(crash::ReportCount(), reportsBefore);
    EXPECT_EQ(VideoColumn(), column);
    EXPECT_EQ(fMain->LastButtonTop, Modules()[0]->lastTop);
    ExpectColumnOf(PatternMakingVideos);
    std::printf("  %d video clicks (%d warm-up) in %.2f s after the warm-up: %d shell requests, %d message "
                "boxes\n",
                counts.clicks, kWarmUpClicks, seconds, counts.shellRequests, counts.messageBoxes);
    PrintMemory("before the video storm", before);
    PrintMemory("after the warm-up", warmedUp);
    PrintMemory("after the video storm", after);
    std::printf("  resident growth after the warm-up: %ld kB (limit %ld kB)\n",
                after.residentKb - warmedUp.residentKb, kResidentGrowthLimitKb);
    EXPECT_LE(after.residentKb - warmedUp.residentKb, kResidentGrowthLimitKb);
}

}  // namespace
}  // namespace storm
