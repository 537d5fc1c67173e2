// The Windows unit tests run as on a CI runner, attached to no console,
// whatever terminal started them: output redirected from a console would be
// written in that console's code page, not the UTF-8 they compare with.
#include <windows.h>

namespace {

const bool detached = FreeConsole() != 0;

}  // namespace
