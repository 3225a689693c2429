#include "platform/posix_platform.h"
#include "platform/standard_descriptors.h"
#include "start_program.h"

int main(int argc, char* argv[])
{
    // Before anything opens a descriptor, so that none lands on a standard one that was closed.
    const unsigned closedAtStart = kw::openClosedStandardDescriptors();
    if (const auto status = kw::answerWithoutStarting(argc, argv, closedAtStart))
        return *status;
    kw::PosixPlatform system;
    return kw::startProgram(argc, argv, system);
}
