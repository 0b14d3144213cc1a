// SS.EXE: SourceSafe's command line.
#include "Commands.h"

int main(int argc, char** argv)
{
    return ss::run(std::vector<std::string>(argv + 1, argv + argc));
}
