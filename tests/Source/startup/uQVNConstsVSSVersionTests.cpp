// The SourceSafe automation version, probed through the class registration of
// the installed SSAPI.DLL.
#include "uQVNConsts.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// SSAPI.DLL's own registration functions. Never unloaded: objects it handed
// out may still be referenced.
class SsapiLibrary {
public:
    SsapiLibrary() : m_handle(::dlopen(QVN_SSAPI_PATH, RTLD_NOW | RTLD_LOCAL)) {}
    bool loaded() const { return m_handle != nullptr; }
    int registerAs(int version)
    {
        auto fn = reinterpret_cast<int (*)(int)>(::dlsym(m_handle, "RegisterAsVersion"));
        return fn ? fn(version) : -1;
    }
    int unregister()
    {
        auto fn = reinterpret_cast<int (*)()>(::dlsym(m_handle, "DllUnregisterServer"));
        return fn ? fn() : -1;
    }

private:
    void* m_handle;
};

} // namespace

TEST(VSSVersion, ProbedThroughTheRegistrationAndThenKept)
{
    SsapiLibrary ssapi;
    ASSERT_TRUE(ssapi.loaded()) << ::dlerror();

    TQVNConsts unregistered;
    EXPECT_EQ(unregistered.GetVSSVersion(), 0);

    for (int version : {5, 6}) {
        SCOPED_TRACE(version);
        ASSERT_EQ(ssapi.registerAs(version), 0);
        TQVNConsts consts;
        EXPECT_EQ(consts.GetVSSVersion(), version);
        // Once known it is never asked again, even when the library goes.
        ASSERT_EQ(ssapi.unregister(), 0);
        EXPECT_EQ(consts.GetVSSVersion(), version);
        EXPECT_EQ(TQVNConsts().GetVSSVersion(), 0);
    }

    // The object that found nothing tries again on its next call.
    ASSERT_EQ(ssapi.registerAs(6), 0);
    EXPECT_EQ(unregistered.GetVSSVersion(), 6);
}
