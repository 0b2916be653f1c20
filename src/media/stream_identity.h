#pragma once

#include <string>

namespace pelmo {

// How our sound stream names itself to desktop mixers (application name
// and icon; its role is always music).
struct StreamIdentity {
    std::string applicationName;
    std::string iconName;
};
void setStreamIdentity(StreamIdentity identity);

} // namespace pelmo
