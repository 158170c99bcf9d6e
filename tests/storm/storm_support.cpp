/*
 * Gathers what the storms compare: the video buttons that fMain owns, picked out of its component
 * list, and the process's memory figures. The column checks compare counts first, so a button left
 * behind or missing shows before any caption is read. A storm reads its memory before it starts,
 * after a warm-up and at its end, and the bound applies only to the growth between the last two.
 * The fixture's observer gathers shell requests for the length of one test.
 */
#include "storm_support.h"

#include <malloc.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>

#include "forms.h"

namespace storm {

// The buttons are 33 high and start every 38 from 48, so adding 16 reaches the middle row. For n =
// 3 that is 48 + 76 + 16 = 140, inside the button that covers 124 to 156.
TClientPoint VideoButtonCentre(int n) { return {100, 48 + 38 * (n - 1) + 16}; }

std::vector<vcl::TSpeedButton*> VideoColumn() {
    std::vector<vcl::TSpeedButton*> column;
    // The window's own speed buttons pass the cast too; Tag 2 is what tells the video buttons from
    // them.
    for (int i = 0; i < fMain->ComponentCount(); ++i)
        if (auto* b = dynamic_cast<vcl::TSpeedButton*>(fMain->Components(i)); b && b->Tag == 2)
            column.push_back(b);
    return column;
}

void ExpectColumnOf(std::span<const TVideoRow> rows) {
    const std::vector<vcl::TSpeedButton*> column = VideoColumn();
    // Keeps the indexing below in range. A fatal assertion leaves only this function, so the
    // calling test goes on.
    ASSERT_EQ(column.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const vcl::TSpeedButton& b = *column[i];
        SCOPED_TRACE("video button " + std::to_string(i + 1));
        EXPECT_EQ(b.Caption(), rows[i].Caption);
        EXPECT_EQ(b.Hint, rows[i].FileName);
        EXPECT_FALSE(b.ShowHint);
        EXPECT_FALSE(b.Flat());
        EXPECT_EQ(b.Owner(), fMain);
        EXPECT_EQ(b.Parent(), fMain);
        EXPECT_EQ(b.BoundsRect(), vcl::TRect::Bounds(5, 48 + 38 * static_cast<int>(i), 200, 33));
        EXPECT_EQ(b.Font().Height(), 12);
        EXPECT_TRUE(b.Font().Style() & vcl::fsBold);
        EXPECT_EQ(b.Cursor, vcl::crHandPoint);
        EXPECT_TRUE(static_cast<bool>(b.OnClick));
    }
}

const std::vector<std::string>& OwnComponentNames() {
    static const std::vector<std::string> names{
        "Image1",       "bSair",        "SpeedButton1", "SpeedButton2", "SpeedButton3",
        "SpeedButton4", "SpeedButton5", "SpeedButton6", "SpeedButton7", "Label1",
    };
    return names;
}

void ExpectOwnComponentsThenColumn(std::span<const TVideoRow> columnRows) {
    const std::vector<std::string>& names = OwnComponentNames();
    // The exact total catches surplus components that neither loop would visit. With ten own names
    // and three rows it is 13, and the column takes indexes 10 to 12.
    ASSERT_EQ(fMain->ComponentCount(), static_cast<int>(names.size() + columnRows.size()));
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(fMain->Components(i)->Name(), names[i]);
    for (size_t i = 0; i < columnRows.size(); ++i) {
        auto* b = dynamic_cast<vcl::TSpeedButton*>(fMain->Components(names.size() + i));
        ASSERT_NE(b, nullptr) << "component " << names.size() + i;
        EXPECT_EQ(b->Tag, 2);
        EXPECT_EQ(b->Caption(), columnRows[i].Caption);
    }
}

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define STORM_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Tested in a nested #if because a compiler without __has_feature could not parse the call.
#define STORM_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef STORM_ADDRESS_SANITIZER
extern "C" void __sanitizer_purge_allocator();
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

// The bytes the program holds from the allocator right now; the sanitizer's
// allocator stands in for the C library's in a sanitizer build.
long LiveHeapKb() {
#ifdef STORM_ADDRESS_SANITIZER
    return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    // Large blocks are mapped outside the arenas and counted in hblkhd, so uordblks alone would
    // miss them.
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
#endif
}

// Under AddressSanitizer freed blocks wait in a quarantine of up to 256 MB
// before they are reused, so the resident figure would count the storm's
// turnover instead of what it keeps. Draining the quarantine first makes it
// count live memory, as on the normal build.
void SettleAllocator() {
#ifdef STORM_ADDRESS_SANITIZER
    __sanitizer_purge_allocator();
#endif
}

// The colon keeps a field from matching a longer name. stol skips the padding and stops at the
// unit, so "VmRSS:   5120 kB" gives 5120; a field that is not found gives -1.
long StatusFieldKb(const std::string& status, const std::string& field) {
    std::istringstream lines(status);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return -1;
}

}  // namespace

TMemory ReadMemory() {
    SettleAllocator();
    std::ifstream file("/proc/self/status");
    std::stringstream text;
    text << file.rdbuf();
    return {StatusFieldKb(text.str(), "VmHWM"), StatusFieldKb(text.str(), "VmRSS"), LiveHeapKb()};
}

void PrintMemory(const char* when, const TMemory& m) {
    std::printf("  memory %-28s VmHWM %7ld kB  VmRSS %7ld kB  heap %7ld kB\n", when, m.peakKb,
                m.residentKb, m.heapKb);
}

void ExpectHeapSettled(const char* storm, const TMemory& before, const TMemory& warmedUp,
                       const TMemory& after, long limitKb) {
    const std::string name(storm);
    PrintMemory(("before the " + name).c_str(), before);
    PrintMemory("after the warm-up", warmedUp);
    PrintMemory(("after the " + name).c_str(), after);
    std::printf("  heap growth after the warm-up: %ld kB (limit %ld kB)\n", after.heapKb - warmedUp.heapKb,
                limitKb);
    // The difference is signed, so a heap that shrank passes.
    EXPECT_LE(after.heapKb - warmedUp.heapKb, limitKb);
}

void StormTest::SetUp() {
    vcl::Application->OnModalBegin = nullptr;
    shell::SetShellObserver([this](const shell::ShellRequest& r) { shellRequests.push_back(r); }, true);
}

// The observer holds a pointer to this fixture, and a modal handler may refer to a test's locals,
// so both are removed before the next test.
void StormTest::TearDown() {
    vcl::Application->OnModalBegin = nullptr;
    shell::SetShellObserver(nullptr, true);
}

}  // namespace storm
