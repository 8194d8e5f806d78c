/*
 * Loads the libavdevice of this build's major version at run time and calls its registration
 * function once; the result is cached.
 */
#include "platform/camera/AvDevices.h"

extern "C" {
#include <libavdevice/version.h>
}

#include <dlfcn.h>

#include <string>

bool RegisterCaptureDevices()
{
    // The static is set once, even with concurrent callers, and a failure is cached too: the load
    // is never tried again.
    static const bool registered = [] {
        // The library this build's headers describe, never another major version.
        const std::string name = "libavdevice.so." + std::to_string(LIBAVDEVICE_VERSION_MAJOR);
        void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return false;
        auto* registerAll = reinterpret_cast<void (*)()>(dlsym(library, "avdevice_register_all"));
        if (!registerAll)
            return false;
        registerAll();
        return true;
    }();
    return registered;
}
