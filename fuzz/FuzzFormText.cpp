// Feeds arbitrary text to the text-to-binary form parser: it must either give
// a stream or a parser error naming a line, never crash or hang. A stream it
// gives must convert back to text.
#include "AnsiText.h"
#include "FormStreams.h"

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
    try {
        vcl::ObjectBinaryToText(binary);
    } catch (const vcl::EReadError&) {
        __builtin_trap(); // the parser wrote a stream the reader refuses
    }
    return 0;
}
