#pragma once

#include <string>

namespace platform {

// The user's private temporary folder, ending in '/': "tarnwick-UID" inside $TMPDIR (else /tmp),
// created with mode 0700. It must be a real folder (not a link) owned by this user and closed to
// others; otherwise a std::runtime_error says why, since another user could read or replace
// what is written there.
std::string privateTempFolder();

}  // namespace platform
