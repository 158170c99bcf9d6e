// Storm 1: ten thousand module clicks. Every click must rebuild the video
// column from nothing; a removal scan that skips a button, a button left
// behind or a wrong running top shows within a few clicks, and buttons
// that are taken out of the list but never freed show in the heap.
#include <chrono>
#include <cstdio>
#include <random>

#include "storm_support.h"

namespace storm {
namespace {

constexpr int kModuleClicks = 10000;
constexpr int kPaintEvery = 50;       // clicks between runs of the message loop
constexpr int kFullCheckEvery = 100;  // clicks between checks of every caption
constexpr int kWarmUpClicks = 100;
// The storm makes and destroys some 42,000 video buttons. Keeping each one
// (a few hundred bytes with its font and texts) would hold about 20 MB more
// of the heap; the caches that fill during the warm-up hold none of that.
// The heap figure is the one to bound here: the resident one also counts
// freed memory that the allocator keeps for reuse, which in the sanitizer
// build takes thousands of clicks to settle.
constexpr long kHeapGrowthLimitKb = 2 * 1024;

using ModuleStorm = StormTest;

// The modules in a fixed order: the Mersenne twister's output is the same
// on every standard library for a given seed.
std::vector<int> ModuleOrder(int count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<int> order(count);
    for (int& m : order) m = static_cast<int>(random() % Modules().size());
    return order;
}

TEST_F(ModuleStorm, EveryClickRebuildsTheColumnOfItsModule) {
    const TMemory before = ReadMemory();
    TMemory warmedUp;
    const auto start = std::chrono::steady_clock::now();
    std::vector<int> clicksPerModule(Modules().size());
    const std::vector<int> order = ModuleOrder(kModuleClicks, 20240501);
    for (int click = 0; click < kModuleClicks; ++click) {
        const ModulePoint& module = *Modules()[order[click]];
        ++clicksPerModule[order[click]];
        ClickModule(*fMain, module);
        const std::vector<vcl::TSpeedButton*> column = VideoColumn();
        ASSERT_EQ(static_cast<int>(column.size()), module.rowCount)
            << "click " << click << " on " << module.module;
        ASSERT_EQ(column.back()->Top(), module.lastTop) << "click " << click << " on " << module.module;
        ASSERT_EQ(fMain->LastButtonTop, module.lastTop) << "click " << click;
        if (click % kFullCheckEvery == 0) {
            SCOPED_TRACE(std::string("click ") + std::to_string(click) + " on " + module.module);
            ExpectOwnComponentsThenColumn(module.rows);
            ExpectColumnOf(module.rows);
        }
        if (click % kPaintEvery == 0) vcl::Application->ProcessMessages();
        if (click + 1 == kWarmUpClicks) warmedUp = ReadMemory();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const TMemory after = ReadMemory();
    EXPECT_TRUE(shellRequests.empty());

    fMain->ClearVideoButtons();
    ExpectOwnComponentsThenColumn({});
    EXPECT_EQ(fMain->LastButtonTop, 10);

    std::printf("  %d module clicks in %.2f s (%.0f us each); per module:", kModuleClicks, seconds,
                seconds * 1e6 / kModuleClicks);
    for (size_t m = 0; m < Modules().size(); ++m) std::printf(" %s %d", Modules()[m]->module, clicksPerModule[m]);
    std::printf("\n  painted pixels so far: %lld\n", fMain->PaintedPixels());
    ExpectHeapSettled("module storm", before, warmedUp, after, kHeapGrowthLimitKb);
}

}  // namespace
}  // namespace storm
