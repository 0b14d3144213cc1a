// Feeds arbitrary bytes to the binary-to-text form converter: it must either
// give text or its error, never crash, hang or run out of memory.
#include "vcl/FormStreams.h"

#include <QByteArrayView>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView input(data, static_cast<qsizetype>(size));
    QByteArray text;
    try {
        text = vcl::isBinaryForm(input) ? vcl::ObjectResourceToText(input) : vcl::ObjectBinaryToText(input);
    } catch (const vcl::EReadError& e) {
        if (e.Message().isEmpty())
            __builtin_trap();
        return 0;
    }
    if (text.isEmpty())
        __builtin_trap();
    return 0;
}
