// A library whose class registration reports a failure (E_FAIL), as a broken
// SourceSafe installation's SSAPI.DLL would.
extern "C" __attribute__((visibility("default"))) int DllRegisterServer()
{
    return static_cast<int>(0x80004005u);
}
