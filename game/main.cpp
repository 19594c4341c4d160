// The game's entry point: "mirukaro FILE" (what a file manager's "Open with"
// and a file dropped on the program give) or "mirukaro --play FILE" starts it
// watching a replay, or hands it to the copy already running; any other
// arguments are ignored.
#include <string>
#include <vector>

#include "main_loop.h"
#include "system.h"

int main(int argc, char **argv) {
    SysStartProcess();
    std::vector<std::string> arguments = SysCommandLine(argc, argv);
    const char *replay = nullptr, *bare = nullptr;
    for (size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == "--play" && i + 1 < arguments.size())
            replay = arguments[++i].c_str();
        else if (!bare && !arguments[i].empty() && arguments[i][0] != '-')
            bare = arguments[i].c_str();
    }
    if (!replay) replay = bare;
    // Where a copy runs already, it is asked to come forward and watch the replay.
    SysSetFileForRunningCopy(replay);
    return RunGame(replay);
}
