#pragma once

namespace kw {

// The program's version, generated from the project's version in CMake (version.cpp.in).
extern const int kVersionMajor;
extern const int kVersionMinor;
extern const int kVersionRevision;

} // namespace kw
