#pragma once

// A named place in the server where a test may end the process at once, as
// a power cut or a kill would. With SHEET_KILL_POINT=name:n in the
// environment, the n-th reach of `name` (counted over all threads) raises
// SIGKILL; any other name, and no variable, does nothing.
class KillPoint
{
public:
    static void reach(const char *name);
};
