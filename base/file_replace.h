// Replacing a file's whole content so that the previous content survives any
// failure: the new content goes to a temporary file in the same directory,
// which is flushed to disk and then renamed over the target.
#pragma once

#include <string>

// True when fileName now holds exactly content. On failure the target is as
// it was, no temporary file is left, and reason says what went wrong (the
// system's description, for example "No space left on device").
bool ReplaceFileContent(const std::string& fileName, const std::string& content, std::string& reason);
// Replaces a file and its companion in the same directory (a signature, say)
// so that readers see them change as close together as two renames allow:
// both are written whole beside their places and flushed first, then renamed
// in one right after the other, the file first. When that first rename fails
// both are as they were; reason as above, naming the file that failed.
bool ReplaceFilePair(const std::string& fileName, const std::string& content,
                     const std::string& companionName, const std::string& companionContent,
                     std::string& reason);
// Writes a new file that only its owner may read (mode 0600 from the moment
// it exists, never wider) the same way; refused when something is at
// fileName already. Reason as above.
bool WritePrivateFile(const std::string& fileName, const std::string& content, std::string& reason);
