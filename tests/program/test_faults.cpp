// The presentation window built from its real definition with the
// background picture damaged: a broken header stops the building and leaves
// nothing behind; broken scan data still builds a window that paints.
#include <fstream>
#include <iterator>
#include <memory>
#include <random>

#include "formtext.h"
#include "program_support.h"
#include "streaming.h"

using namespace vcl;
using namespace ptest;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string SourcePath(const std::string& relative) {
    return std::string(ZUDODI_SOURCE_DIR) + "/" + relative;
}

// Offset of the first marker FF <code> in a JPEG stream.
size_t FindMarker(const Bytes& jpeg, uint8_t code) {
    for (size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == code) return i;
    throw std::runtime_error("marker not found");
}

// First byte of the entropy-coded data: after the start-of-scan segment.
size_t ScanDataStart(const Bytes& jpeg) {
    const size_t sos = FindMarker(jpeg, 0xDA);
    return sos + 2 + (jpeg[sos + 2] << 8 | jpeg[sos + 3]);
}

using Damage = std::function<void(Bytes&)>;

// The presentation window's definition as the build compiles it, with the
// background's bytes passed through `damage` first.
TFormObject MainDefinition(const Damage& damage) {
    const Bytes text = ReadFile(SourcePath("presentation/Main.dfm"));
    return ParseFormText(std::string(text.begin(), text.end()), [&](const std::string& name) {
        Bytes bytes = ReadFile(SourcePath("presentation/" + name));
        if (name.find("background.jpg") != std::string::npos) damage(bytes);
        return bytes;
    });
}

// Through the binary form, as the program reads its resource.
TFormObject Compiled(const Damage& damage) {
    const Bytes binary = WriteFormBinary(MainDefinition(damage));
    return ReadFormBinary(binary.data(), binary.size());
}

// Builds a TfMain from `tree` the way TForm::Create does: a window whose
// building fails is freed before the failure goes on.
std::unique_ptr<TfMain> Build(TComponent* owner, const TFormObject& tree) {
    std::unique_ptr<TfMain> form(new TfMain(owner));
    ReadComponentTree(form.get(), tree);
    return form;
}

class DamagedBackground : public ::testing::Test {
protected:
    void SetUp() override { shell::SetShellObserver([](const shell::ShellRequest&) {}, true); }
    TComponent owner{nullptr};
};

// ---------------------------------------------------------------- header

TEST_F(DamagedBackground, BrokenHeaderFailsNamingThePropertyAndFreesTheWindow) {
    const struct {
        const char* what;
        Damage damage;
    } cases[] = {
        {"garbage over the start", [](Bytes& b) { std::fill_n(b.begin(), 16, uint8_t{0x5A}); }},
        {"no start-of-image marker", [](Bytes& b) { b[1] = 0x00; }},
        {"frame of height 0", [](Bytes& b) {
             const size_t sof = FindMarker(b, 0xC0);
             b[sof + 5] = b[sof + 6] = 0;
         }},
        {"frame of 9 components", [](Bytes& b) { b[FindMarker(b, 0xC0) + 9] = 9; }},
        {"stream cut inside the header", [](Bytes& b) { b.resize(FindMarker(b, 0xDA) - 10); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        new TComponent(&owner);
        const int ownedBefore = owner.ComponentCount();
        const size_t formsBefore = Screen->Forms.size();
        const TFormObject tree = Compiled(c.damage);
        try {
            Build(&owner, tree);
            ADD_FAILURE() << "the window was built";
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.Message.rfind("fMain.Image1.Picture.Data: ", 0), 0u) << e.Message;
        }
        EXPECT_EQ(owner.ComponentCount(), ownedBefore);
        EXPECT_EQ(Screen->Forms.size(), formsBefore);
    }
}

// ---------------------------------------------------------------- scan data

class DamagedScan : public DamagedBackground {
protected:
    // Builds the window with the damaged picture, shows it and lets it
    // paint as the message loop does; what escapes goes to the reporter.
    void BuildAndPaint(const Damage& damage) {
        form = Build(&owner, Compiled(damage));
        Deliver([&] {
            form->Show();
            Application->ProcessMessages();
        });
    }
    void TearDown() override { form.reset(); }
    std::unique_ptr<TfMain> form;
};

// The intact picture's pixel, decoded on its own.
uint32_t IntactPixel(int x, int y) {
    static TJPEGImage* intact = [] {
        auto* image = new TJPEGImage;
        const Bytes bytes = ReadFile(SourcePath("resources/background.jpg"));
        image->LoadFromBytes(bytes.data(), bytes.size());
        image->Decode();
        return image;
    }();
    return intact->PixelRGB(x, y);
}

uint32_t Channel(uint32_t rgb, int shift) { return (rgb >> shift) & 0xFF; }

bool Near(uint32_t a, uint32_t b, uint32_t tolerance) {
    for (int shift : {0, 8, 16})
        if (std::max(Channel(a, shift), Channel(b, shift)) - std::min(Channel(a, shift), Channel(b, shift)) >
            tolerance)
            return false;
    return true;
}

TEST_F(DamagedScan, StreamCutInTheScanShowsTheTopAndGreyBelow) {
    CrashDialogRecorder dialog;
    const int reports = crash::ReportCount();
    BuildAndPaint([](Bytes& b) {
        const size_t start = ScanDataStart(b);
        b.resize(start + (b.size() - start) / 2);
    });
    EXPECT_EQ(crash::ReportCount(), reports);
    EXPECT_TRUE(dialog.texts.empty());
    auto* picture = dynamic_cast<TJPEGImage*>(form->Image1->Picture().Graphic());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Width(), 799);
    EXPECT_EQ(picture->Height(), 597);
    ASSERT_TRUE(picture->Decoded());
    // What arrived is shown as it is; libjpeg fills the rest with mid-grey.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{400, 20}, std::pair{796, 5}})
        EXPECT_TRUE(Near(PixelAt(*form, x, y), IntactPixel(x, y), 0)) << x << "," << y;
    for (auto [x, y] : {std::pair{10, 590}, std::pair{400, 596}, std::pair{100, 550}})
        EXPECT_EQ(PixelAt(*form, x, y), 0x808080u) << x << "," << y;
    // The exit glyph is still painted over it.
    EXPECT_TRUE(Near(PixelAt(*form, 729, 543), 0xCE161E, 12));
}

// Garbage made of plain bytes is only wrong picture data to libjpeg, which
// decodes it as it can. Garbage holding marker bytes can be a marker libjpeg
// refuses: that failure is reported once through the application's failure
// handling, and the window paints on without the picture.
void Scramble(Bytes& b, bool markers) {
    std::mt19937 random(7);
    const size_t start = ScanDataStart(b);
    const size_t from = start + (b.size() - start) / 3;
    for (size_t i = from; i < from + 4000; ++i) {
        b[i] = static_cast<uint8_t>(random());
        if (!markers && b[i] == 0xFF) b[i] = 0x00;
    }
}

TEST_F(DamagedScan, GarbageInTheEntropyCodedDataPaintsAndReportsAtMostOnce) {
    const struct {
        const char* what;
        bool markers;
        bool decodes;
    } cases[] = {{"plain garbage", false, true}, {"garbage with marker bytes", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CrashDialogRecorder dialog;
        BuildAndPaint([&](Bytes& b) { Scramble(b, c.markers); });
        auto* picture = dynamic_cast<TJPEGImage*>(form->Image1->Picture().Graphic());
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->Decoded(), c.decodes);
        if (c.decodes) {
            EXPECT_TRUE(dialog.texts.empty()) << dialog.texts.at(0);
            // The rows before the damage decode as they are.
            EXPECT_TRUE(Near(PixelAt(*form, 400, 20), IntactPixel(400, 20), 0));
        } else {
            ASSERT_EQ(dialog.texts.size(), 1u);
            EXPECT_EQ(dialog.texts[0].rfind("EInvalidGraphic: JPEG error: ", 0), 0u) << dialog.texts[0];
        }
        // Painting everything again decodes nothing and reports nothing new;
        // the controls over the picture are painted.
        form->InvalidateClient(form->ClientRect());
        Deliver([&] { Application->ProcessMessages(); });
        EXPECT_EQ(picture->DecodeCount(), c.decodes ? 1 : 0);
        EXPECT_EQ(dialog.texts.size(), c.decodes ? 0u : 1u);
        EXPECT_TRUE(Near(PixelAt(*form, 729, 543), 0xCE161E, 12)) << std::hex << PixelAt(*form, 729, 543);
        // Without its picture the window shows its own colour, clBtnFace.
        if (!c.decodes) {
            EXPECT_EQ(PixelAt(*form, 400, 20), 0xD4D0C8u) << std::hex << PixelAt(*form, 400, 20);
        }
        form.reset();
    }
}

// The class library knows the crash reporter only as the runtime library's
// reporter of unhandled failures: whatever is installed there gets them,
// the silent abort apart, and the crash reporter is what the platform's
// start installed.
TEST(UnhandledFailures, GoToTheInstalledReporterOnly) {
    struct Recorder final : TFailureReporter {
        std::vector<std::string> seen;
        void Report(std::exception_ptr failure) override { seen.push_back(crash::Describe(failure)); }
    } recorder;
    TFailureReporter* installed = SetFailureReporter(&recorder);
    ASSERT_NE(installed, nullptr) << "the platform's start installed no crash reporter";
    const int reports = crash::ReportCount();
    Application->HandleException(std::make_exception_ptr(EAbort("quiet")));
    Application->HandleException(std::make_exception_ptr(EReadError("loud")));
    SetFailureReporter(installed);
    EXPECT_EQ(recorder.seen, std::vector<std::string>{"EReadError: loud"});
    EXPECT_EQ(crash::ReportCount(), reports);

    // Put back, the crash reporter takes them again.
    CrashDialogRecorder dialog;
    Application->HandleException(std::make_exception_ptr(EReadError("loud")));
    EXPECT_EQ(crash::ReportCount(), reports + 1);
    EXPECT_EQ(dialog.texts, std::vector<std::string>{"EReadError: loud"});
}

}  // namespace
