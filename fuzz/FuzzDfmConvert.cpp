// Feeds arbitrary bytes to the binary-to-text form converter: it must either
// give text or raise its error, never crash, hang or run out of memory.
#include "uQVNConvert.h"
#include "uQVNUtils.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        QVNFormBinaryToText(bytes);
    } catch (const EQVNException&) {
    }
    return 0;
}
