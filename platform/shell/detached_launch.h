// Starting a helper program that outlives nothing of ours: used by the shell
// stand-in to hand documents and links to xdg-open.
#pragma once

#include <string>
#include <vector>

namespace shell::detail {

enum class LaunchResult { Started, NotFound, Failed };

// The first executable file called `name` in the folders of $PATH, or ""
// (a `name` holding a '/' is taken as it is when executable).
std::string FindOnPath(const std::string& name);

// Executes `program` (a path) with `args` as its argv, args[0] included,
// never through a shell. The child runs in `workingFolder` (unless it is
// empty), in a session of its own, with /dev/null as its standard streams
// and no other descriptor of ours; it is not our child, so nothing has to
// wait for it. Returns once exec has succeeded or failed.
LaunchResult LaunchDetached(const std::string& program, const std::vector<std::string>& args,
                            const std::string& workingFolder);

}  // namespace shell::detail
