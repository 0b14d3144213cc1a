// qvn-reg: the command-line editor of the registry store (see RegCommand.h).
#include "RegCommand.h"

#include <iostream>

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    return win::runRegCommand(args, win::Registry::instance(), std::cin, std::cout, std::cerr);
}
