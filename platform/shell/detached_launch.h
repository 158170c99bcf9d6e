// Starting a helper program that outlives nothing of ours: used by the shell
// stand-in to hand documents and links to xdg-open.
#pragma once

#include <string>
#include <vector>

namespace shell::detail {

enum class LaunchResult { Started, NotFound, Failed };

// Executes `program` (a path) with `args` as its argv, args[0] included,
// and `environment` as its environment, never through a shell. The child
// runs in the folder that descriptor `workingFolder` names (unless it is
// -1; a descriptor reaches folders whose path is too long for chdir), in a
// session of its own, with /dev/null as its standard streams and no other
// descriptor of ours; it is not our child, so nothing has to wait for it.
// Returns once exec has succeeded or failed.
LaunchResult LaunchDetached(const std::string& program, const std::vector<std::string>& args,
                            const std::vector<std::string>& environment, int workingFolder);

}  // namespace shell::detail
