#pragma once

namespace kw {

// Opens /dev/null on each of the standard descriptors 0, 1 and 2 that is closed, so that no
// descriptor the program opens later takes its number: a pipe that landed on 2 would get every
// warning written to "stderr". Returns which were closed, bit N for descriptor N.
unsigned openClosedStandardDescriptors();

} // namespace kw
