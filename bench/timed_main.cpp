// mirukaro-timed: the game, noting each pass's times for bench/run.sh and the
// window soak (pass_timing.h).
#include "pass_timing.h"
#include "system.h"

int main() {
    SysStartProcess();
    return RunTimedGame();
}
