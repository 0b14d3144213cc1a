// dfm2txt IN OUT: writes the text form of the form file IN (binary or text)
// to OUT. Exit code 0 on success, 1 with a message on standard error otherwise.
#include "uQVNConvert.h"
#include "uQVNUtils.h"

#include <QString>

#include <cstdio>
#include <cstring>

namespace {

const char kUsage[] = "Usage: dfm2txt IN OUT\n";

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-?") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 3) {
        std::fputs(kUsage, stderr);
        return 1;
    }
    try {
        TQVNDfmConvert(QString::fromLocal8Bit(argv[1])).ConvertTo(QString::fromLocal8Bit(argv[2]));
    } catch (const EQVNException& e) {
        std::fprintf(stderr, "dfm2txt: %s\n", qPrintable(e.Message()));
        return 1;
    }
    return 0;
}
