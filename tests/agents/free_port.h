// Free UDP ports on 127.0.0.1 for the agents a test starts, so that tests
// can run side by side (ctest -j). A port is free when it is picked; an
// agent that then fails to bind it picks another.
#pragma once

#include <cstdint>

namespace agents {

// A UDP port that nothing was bound to on 127.0.0.1 a moment ago; 0 when no
// socket could be opened.
uint16_t PickFreeUdpPort();

}  // namespace agents
