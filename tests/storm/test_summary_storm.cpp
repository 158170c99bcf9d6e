// Storm 2: five hundred showings of the summary window. Each showing must
// make a fresh window at the definition's size on its first page, owned by
// the presentation window while it is shown, and leave nothing behind: no
// entry in the owner's list, no form on the screen, no dangling variable,
// and the presentation window taking input again.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "ResumoZodiziVov.h"
#include "storm_support.h"

namespace storm {
namespace {

constexpr int kShowings = 500;
constexpr int kSummaryWidth = 813, kSummaryHeight = 648;
constexpr int kWarmUpShowings = 20;
// A summary window kept after its showing holds its two decoded pictures
// and its window surface, some 5 MB; the fonts and caches that the first
// showings fill hold nothing more afterwards.
constexpr long kHeapGrowthLimitKb = 2 * 1024;

using SummaryStorm = StormTest;

bool IsSummaryOnScreen() {
    return std::any_of(vcl::Screen->Forms.begin(), vcl::Screen->Forms.end(),
                       [](vcl::TCustomForm* f) { return dynamic_cast<TfResumoZodiziVov*>(f) != nullptr; });
}

// What the showing must look like when it begins.
void ExpectFreshShowing(TfResumoZodiziVov& form, int componentsBefore) {
    EXPECT_EQ(fResumoZodiziVov, &form);
    ASSERT_EQ(fMain->ComponentCount(), componentsBefore + 1);
    EXPECT_EQ(fMain->Components(componentsBefore), &form);
    EXPECT_EQ(form.Owner(), fMain);
    EXPECT_EQ(form.PageControl1->ActivePage(), form.TabSheet1);
    EXPECT_EQ(form.Width(), kSummaryWidth);
    EXPECT_EQ(form.Height(), kSummaryHeight);
    EXPECT_EQ(form.Left(), std::max(0, (vcl::Screen->Width() - kSummaryWidth) / 2));
    EXPECT_EQ(form.Top(), std::max(0, (vcl::Screen->Height() - kSummaryHeight) / 2));
    EXPECT_EQ(form.Caption(), "Resumo do Zudodi CAD Têxtil");
    EXPECT_TRUE(form.Visible());
    EXPECT_FALSE(fMain->Enabled());
}

// Half the showings are used before they are closed: Ctrl+Tab to the
// second page, a resize by the window manager, and the loop painting them.
void UseSecondPageResized(TfResumoZodiziVov& form) {
    form.HandleKeyDown(vcl::vk::Tab, vcl::ssCtrl);
    EXPECT_EQ(form.PageControl1->ActivePage(), form.TabSheet2);
    form.HandleResize(630, 500);
    EXPECT_EQ(form.ClientWidth(), 630);
    EXPECT_EQ(form.PageControl1->Width(), 630);
    vcl::Application->ProcessMessages();
}

TEST_F(SummaryStorm, EveryShowingIsFreshAndLeavesNothingBehind) {
    // A column is there before the storm and must be there after it.
    ClickModule(*fMain, *Modules()[2]);
    const std::span<const TVideoRow> column = Modules()[2]->rows;
    const int componentsBefore = fMain->ComponentCount();
    const size_t formsBefore = vcl::Screen->Forms.size();
    const TMemory before = ReadMemory();
    TMemory warmedUp;
    const auto start = std::chrono::steady_clock::now();

    int showings = 0, used = 0, closedByRequest = 0;
    vcl::Application->OnModalBegin = [&](vcl::TCustomForm& shown) {
        auto* form = dynamic_cast<TfResumoZodiziVov*>(&shown);
        ASSERT_NE(form, nullptr) << shown.ClassName();
        ExpectFreshShowing(*form, componentsBefore);
        if (showings % 2 == 1) {
            UseSecondPageResized(*form);
            ++used;
        }
        // Half of them by the OK result, half by a close request (result 2).
        if (showings % 4 < 2) {
            form->HandleCloseRequest();
            EXPECT_EQ(form->ModalResult, vcl::mrCancel);
            ++closedByRequest;
        } else {
            form->ModalResult = vcl::mrOk;
        }
        ++showings;
    };
    for (int i = 0; i < kShowings; ++i) {
        ClickAt(*fMain, kSummaryHotspot);
        ASSERT_EQ(showings, i + 1) << "the summary window was not shown";
        ASSERT_EQ(fResumoZodiziVov, nullptr);
        ASSERT_FALSE(IsSummaryOnScreen());
        ASSERT_EQ(vcl::Screen->Forms.size(), formsBefore);
        ASSERT_TRUE(fMain->Enabled());
        if (i % 25 == 0) vcl::Application->ProcessMessages();
        if (i + 1 == kWarmUpShowings) warmedUp = ReadMemory();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const TMemory after = ReadMemory();

    ExpectOwnComponentsThenColumn(column);
    EXPECT_EQ(fMain->LastButtonTop, Modules()[2]->lastTop);
    EXPECT_TRUE(shellRequests.empty());
    std::printf("  %d summary showings in %.2f s (%.1f ms each), %d used on the second page, %d closed "
                "by a close request\n",
                showings, seconds, seconds * 1e3 / kShowings, used, closedByRequest);
    ExpectHeapSettled("summary storm", before, warmedUp, after, kHeapGrowthLimitKb);
}

}  // namespace
}  // namespace storm
