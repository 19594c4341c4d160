// The game's entry point: "mirukaro --play FILE" starts it watching a replay;
// any other arguments are ignored.
#include <cstring>
#include <string>
#include <vector>

#include "main_loop.h"
#include "system.h"

int main(int argc, char **argv) {
    SysStartProcess();
    std::vector<std::string> arguments = SysCommandLine(argc, argv);
    const char *replay = nullptr;
    for (size_t i = 1; i + 1 < arguments.size(); ++i)
        if (arguments[i] == "--play") replay = arguments[i + 1].c_str();
    return RunGame(replay);
}
