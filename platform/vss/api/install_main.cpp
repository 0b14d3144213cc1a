// qvn-vss-install: registers an installation's SSAPI.DLL (class registration
// and SourceSafe's "SCCServerPath"). Usage: qvn-vss-install [-5|-6] FOLDER
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>

int main(int argc, char** argv)
{
    int version = 6;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-5") == 0)
            version = 5;
        else if (std::strcmp(argv[i], "-6") == 0)
            version = 6;
        else
            folder = argv[i];
    }
    if (folder.empty()) {
        std::fprintf(stderr, "usage: qvn-vss-install [-5|-6] FOLDER\n");
        return 2;
    }
    const std::string library = folder + "/SSAPI.DLL";
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "qvn-vss-install: %s\n", ::dlerror());
        return 1;
    }
    auto registerAs = reinterpret_cast<int (*)(int)>(::dlsym(handle, "RegisterAsVersion"));
    auto install = reinterpret_cast<int (*)(const char*)>(::dlsym(handle, "InstallProgramFolder"));
    if (!registerAs || !install) {
        std::fprintf(stderr, "qvn-vss-install: %s is not SourceSafe's automation library\n", library.c_str());
        return 1;
    }
    if (registerAs(version) != 0 || install(folder.c_str()) != 0) {
        std::fprintf(stderr, "qvn-vss-install: the registry could not be written\n");
        return 1;
    }
    std::printf("Registered %s as SourceSafe %d\n", library.c_str(), version);
    return 0;
}
