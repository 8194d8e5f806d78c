// Linked into every test program: no display and no sound device, also when a test
// program is run by hand. Values already in the environment win.
#include <cstdlib>

namespace
{

const bool kTestEnvironment = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    return true;
}();

} // namespace
