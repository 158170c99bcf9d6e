// The classes a form definition may name, beside the ones controls.h
// registers.
#pragma once

namespace vcl {

void RegisterStandardClasses();

}  // namespace vcl
