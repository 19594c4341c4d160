// The game's entry point; its arguments are ignored.
#include "main_loop.h"

int main() { return RunGame(); }
