// Resources embedded in the executable. The build turns each resource file
// into an object that registers itself here before main() runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vcl {

// Resource types, as the Windows resource compiler names them.
namespace rt {
constexpr std::string_view RCDATA = "RCDATA";        // form definitions
constexpr std::string_view GROUP_ICON = "GROUP_ICON";
constexpr std::string_view ICON = "ICON";
constexpr std::string_view VERSION = "VERSION";
}  // namespace rt

struct TResource {
    const char* name;   // "TFMAIN", "MAINICON", "1"
    const char* type;   // one of rt::
    uint16_t language;  // 0x0416
    const uint8_t* data;
    size_t size;
};

// Called by generated code during static initialisation.
void RegisterResource(const TResource& res);

// nullptr when there is no resource of that name and type (names compare
// without regard to case, as on Windows). Hidden resources are not found.
const TResource* FindResource(std::string_view name, std::string_view type);

// Test seam: makes FindResource miss `name` until ShowResource is called.
void HideResource(std::string_view name);
void ShowResource(std::string_view name);

}  // namespace vcl
