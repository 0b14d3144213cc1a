// Feeds arbitrary text to the text-to-binary form parser: it must either give
// a stream or a parser error naming a line, never crash or hang.
#include "vcl/AnsiText.h"
#include "vcl/FormStreams.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = vcl::fromAnsi(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    QByteArray binary;
    try {
        binary = vcl::ObjectTextToBinary(text);
    } catch (const vcl::EParserError& e) {
        if (e.Line() < 1)
            __builtin_trap();
        return 0;
    }
    // The reader takes what the parser writes, and its text is a fixed point:
    // read back and written again it is the same text.
    try {
        const QByteArray text = vcl::ObjectBinaryToText(binary);
        if (vcl::ObjectBinaryToText(vcl::ObjectTextToBinary(vcl::fromAnsi(text))) != text)
            __builtin_trap();
    } catch (const std::exception&) {
        __builtin_trap();
    }
    return 0;
}
