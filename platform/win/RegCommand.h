#pragma once
// qvn-reg: the registry store's command line, in reg.exe's syntax:
//   query KEY [/v NAME | /ve] [/s]
//   add KEY [/v NAME | /ve] [/t REG_SZ|REG_DWORD|REG_BINARY] [/d DATA] [/f]
//   delete KEY [/v NAME | /ve | /va] [/f]
//   export KEY FILE [/y]
//   import FILE
#include "Registry.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace win {

// Runs one command (the arguments after the program name). Questions are
// answered from `in` (end of input answers No). Returns the exit code: 0 on
// success, 1 on failure.
int runRegCommand(const std::vector<std::string>& args, Registry& registry, std::istream& in, std::ostream& out,
                  std::ostream& err);

} // namespace win
