// Fuzz target: any text given to the Intel HEX reader stays inside the text and the image.
#include "firmware.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // An exact-size heap copy, so ASan sees any read one past the text.
    std::vector<char> text(data, data + size);
    static std::vector<uint8_t> image(kImageCapacity);
    uint32_t length = 0;
    if (ParseIntelHex(text.data(), text.size(), image.data(), &length) && length > kImageCapacity + 255)
        __builtin_trap();
    return 0;
}
