// The readable text form of a form definition (object/end blocks,
// `Name = value`), as the build compiles it into the binary streamed form.
// Only the form compiler and the tests take it in; the program reads the
// binary form alone.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "streaming.h"

namespace vcl {

// Parses the readable text form. `loadFile` returns the bytes of a file that
// the text names (pictures); it throws when the file is missing. Throws
// EReadError with "line N: ..." on bad text.
TFormObject ParseFormText(std::string_view text,
                          const std::function<std::vector<uint8_t>(const std::string&)>& loadFile);

}  // namespace vcl
