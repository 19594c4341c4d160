// The network of a program that never networks (the console tools): every
// request is refused at once.
#include "system.h"

int SysStartRequest(const SysRequest &, std::string &why) {
    why = "this program does not use the network";
    return 0;
}

SysRequestState SysTakeAnswer(int, SysAnswer &answer) {
    answer = SysAnswer{};
    answer.why = "no such request";
    return SYS_REQUEST_FAILED;
}

void SysCancelRequest(int) {}

void SysEndNetwork() {}

bool SysCheckNetworkAddress(const std::string &, std::string &why) {
    why = "this program does not use the network";
    return false;
}
