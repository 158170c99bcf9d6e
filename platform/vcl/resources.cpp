// The registry of embedded resources. Generated objects register their
// resources from static initialisers, in whatever order the linker chose, so
// the registry is a function-local static: it exists before the first
// registration asks for it.
#include "resources.h"

#include <deque>
#include <set>
#include <string>

#include "sysutils.h"

namespace vcl {
namespace {

struct TRegistry {
    // A deque keeps the addresses FindResource handed out valid when more
    // resources are registered later.
    std::deque<TResource> resources;
    std::set<std::string> hidden;  // upper-case names
};

TRegistry& Registry() {
    static TRegistry registry;
    return registry;
}

}  // namespace

void RegisterResource(const TResource& res) { Registry().resources.push_back(res); }

const TResource* FindResource(std::string_view name, std::string_view type) {
    const std::string key = AsciiUpper(name);
    const std::string wantedType = AsciiUpper(type);
    TRegistry& registry = Registry();
    if (registry.hidden.count(key)) return nullptr;
    for (const TResource& res : registry.resources)
        if (AsciiUpper(res.name) == key && AsciiUpper(res.type) == wantedType) return &res;
    return nullptr;
}

void HideResource(std::string_view name) { Registry().hidden.insert(AsciiUpper(name)); }

void ShowResource(std::string_view name) { Registry().hidden.erase(AsciiUpper(name)); }

}  // namespace vcl
