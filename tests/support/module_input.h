// What the headless program and storm tests share: input delivered the way
// the message loop delivers it, and the five module hotspots with the
// program's own video tables.
#pragma once

#include <exception>
#include <functional>
#include <span>

#include "ModuleVideos.h"
#include "forms.h"

namespace testsupport {

// Runs `message` as the message loop runs a dispatched event: whatever
// escapes it goes to the application's failure handling.
inline void Deliver(const std::function<void()>& message) {
    try {
        message();
    } catch (...) {
        vcl::Application->HandleException(std::current_exception());
    }
}

// The pointer moves to (x, y), then presses and releases the left button
// there, as three messages: a failure escaping one of them does not keep
// the next from arriving. `clicks` as the desktop counts a multiple click.
inline void ClickAt(vcl::TCustomForm& form, int x, int y, int clicks = 1) {
    Deliver([&] { form.HandleMouseMove(x, y, 0); });
    Deliver([&] { form.HandleMouseDown(vcl::mbLeft, x, y, clicks, vcl::ssLeft); });
    Deliver([&] { form.HandleMouseUp(vcl::mbLeft, x, y, 0); });
}

// One of the five modules: a point that hits its hotspot only, the rows its
// column must hold, and the top edge of the column's last button.
struct ModulePoint {
    const char* module;
    int x, y;
    std::span<const TVideoRow> rows;
    int rowCount;  // as the presentation lists them, counted apart from the table
    int lastTop;
};
inline const ModulePoint kPatternMaking{"pattern making", 330, 300, PatternMakingVideos, 11, 428};
inline const ModulePoint kGrading{"grading", 500, 150, GradingVideos, 3, 124};
inline const ModulePoint kNesting{"nesting", 700, 200, NestingVideos, 5, 200};
inline const ModulePoint kPlotting{"plotting", 700, 450, PlottingVideos, 1, 48};
inline const ModulePoint kCosting{"costing", 500, 500, CostingVideos, 1, 48};
// In the order of the window's speed buttons 1 to 5.
inline const ModulePoint* const kModules[] = {&kPatternMaking, &kGrading, &kNesting, &kPlotting,
                                              &kCosting};

inline void ClickModule(vcl::TCustomForm& form, const ModulePoint& m) { ClickAt(form, m.x, m.y); }

}  // namespace testsupport
