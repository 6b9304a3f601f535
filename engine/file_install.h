// Copying a file over another so that the target is never left half written:
// the copy is made beside the target and renamed into place.
#pragma once

#include <string>

// True when target now holds the bytes of source. On failure the target is
// as it was and nothing is left beside it.
bool CopyFileInto(const std::string& source, const std::string& target);

// The same for a source that is not needed afterwards: on one file system it
// is flushed to disk and renamed onto the target (which keeps its permission
// bits), saving the copy; otherwise it is copied. On success the source is
// gone; on failure the target is as it was.
bool MoveFileInto(const std::string& source, const std::string& target);
