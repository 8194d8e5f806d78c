// The version-block walker on arbitrary bytes: every lookup the program makes.

#include "app/versioninfo.h"
#include "platform/os/OSError.h"
#include "platform/os/VersionResource.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the input's size, so reading past it is caught.
    std::vector<uint8_t> block(data, data + size);
    const auto blockSize = static_cast<uint32_t>(block.size());
    TEXEVersionData record;
    try {
        ReadVersionBlockStrings(block.data(), blockSize, record);
    } catch (const os::EOSError&) {
    }
    for (const char* path : { "\\", "\\VarFileInfo\\Translation", "\\StringFileInfo\\040904B0\\CompanyName",
             "\\StringFileInfo", "\\\\StringFileInfo\\\\" }) {
        const void* value = nullptr;
        uint32_t length = 0;
        if (os::VerQueryValue(block.data(), blockSize, path, &value, &length)) {
            const auto* p = static_cast<const uint8_t*>(value);
            if (p < block.data() || p + length > block.data() + block.size())
                __builtin_trap();
            volatile uint8_t sink = 0;
            for (uint32_t i = 0; i < length; ++i)
                sink = sink ^ p[i];
        }
    }
    return 0;
}
