// Shared pieces of the storm tests: input as the message loop delivers it,
// the video column as the presentation window shows it, and the process's
// memory figures.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "Main.h"
#include "ModuleVideos.h"
#include "module_input.h"
#include "shellapi.h"

namespace vcl {
// Rectangles in failure messages as left, top, width x height.
inline void PrintTo(const TRect& r, std::ostream* os) {
    *os << r.Left << "," << r.Top << " " << r.Width() << "x" << r.Height();
}
}  // namespace vcl

namespace storm {

// A point of a form's client area.
struct TClientPoint {
    int x, y;
};

using testsupport::ModulePoint;
// The five modules, in the order of the window's speed buttons 1 to 5.
inline std::span<const ModulePoint* const> Modules() { return testsupport::kModules; }

constexpr TClientPoint kSummaryHotspot{570, 320};
// Centre of the n-th video button (n from 1).
TClientPoint VideoButtonCentre(int n);

inline void ClickAt(vcl::TCustomForm& form, TClientPoint p) { testsupport::ClickAt(form, p.x, p.y); }
using testsupport::ClickModule;

// The video buttons of the presentation window, in its component order.
std::vector<vcl::TSpeedButton*> VideoColumn();

// Checks that the column is the one of `rows`, button by button: caption,
// file name, place, size, font, cursor and handler.
void ExpectColumnOf(std::span<const TVideoRow> rows);

// The names of the window's own components, in creation order.
const std::vector<std::string>& OwnComponentNames();
// Checks that fMain owns its own components first, in order, and then
// exactly `columnRows` video buttons.
void ExpectOwnComponentsThenColumn(std::span<const TVideoRow> columnRows);

// Memory figures of this process in kB: the resident ones from
// /proc/self/status and the bytes held from the allocator.
struct TMemory {
    long peakKb = -1;      // VmHWM
    long residentKb = -1;  // VmRSS
    long heapKb = -1;      // allocated and not yet freed
};
TMemory ReadMemory();
void PrintMemory(const char* when, const TMemory& m);
// Prints the figures of a storm (before it, after its warm-up, after it)
// and checks that the heap grew by at most `limitKb` after the warm-up.
void ExpectHeapSettled(const char* storm, const TMemory& before, const TMemory& warmedUp,
                       const TMemory& after, long limitKb);

// Every storm starts with no handler on modal showings and with the shell
// observed, so nothing is ever started; the requests are kept here.
class StormTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::vector<shell::ShellRequest> shellRequests;
};

}  // namespace storm
