#include "platform/posix_platform.h"
#include "start_program.h"

int main(int argc, char* argv[])
{
    if (const auto status = kw::answerWithoutStarting(argc, argv))
        return *status;
    kw::PosixPlatform system;
    return kw::startProgram(argc, argv, system);
}
