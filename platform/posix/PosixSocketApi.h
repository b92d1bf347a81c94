// What the POSIX socket backend lets a test change about it.
#pragma once

namespace plat::posix {

// Sets how long a blocking connect waits for an answer before it fails with WSAETIMEDOUT
// (21 s unless changed); returns the bound in force before.
unsigned SetConnectTimeoutMs(unsigned ms);

} // namespace plat::posix
