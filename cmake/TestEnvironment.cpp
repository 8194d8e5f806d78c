// Linked into every test program: no display and no sound device, also when a test
// program is run by hand, and no request leaves the machine. Values already in the
// environment win.
#include <cstdlib>

namespace
{

const bool kTestEnvironment = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // A main window's update check asks a closed loopback port, never the real maker.
    setenv("SKERROW_MAKER_HOST", "127.0.0.1:9", 0);
    return true;
}();

} // namespace
