// Whether a file is out of other local users' reach: code or data taken from
// a file that someone else could have changed must not be trusted.
#pragma once

#include <string>

// True when neither the file nor any directory on its way from the root can
// be changed by a user other than this one or the administrator: each is
// owned by this user or root, and none grants write permission to its group
// or to others, except a directory with the sticky bit (such as /tmp), whose
// entries only their owners may rename or remove. Links are resolved first
// and `resolved` receives the file's name without them: use that name, so
// that what is opened is what was checked. On Windows (permissions there are
// lists this check does not read) every existing file is accepted.
bool IsOutOfOtherUsersReach(const std::string& path, std::string& resolved);
