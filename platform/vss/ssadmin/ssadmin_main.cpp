// ssadmin.exe: creates SourceSafe databases and administers their users and options.
#include "AdminCommands.h"

int main(int argc, char** argv)
{
    return ssadmin::run(std::vector<std::string>(argv + 1, argv + argc));
}
