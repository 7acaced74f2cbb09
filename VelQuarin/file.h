// An open file. Every error becomes a Failure at the caller's place, with path and reason.
#pragma once

#include "failure.h"

#include <sys/types.h>

#include <string>
#include <string_view>

namespace velquarin {

struct Text {
  std::string path, content;
};

class File {
public:
  // `flags` are those of open(2). Reports call the file `name`, where that is not its path.
  File(const std::string& path, int flags, Place place, const char* name = nullptr);
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Waits for an exclusive lock that lasts until closing. Does nothing where there are no locks.
  void lock();
  off_t size(Place place) const;
  // Reads to the end, or to shortly after a NUL byte: that is no text, and may never end.
  // Of `spare`, a text that is no longer needed, only the memory is used.
  Text read(Place place, Text spare = {});
  // Adds all of `text` at the end, or fails and cuts the file back to what it was.
  void append(std::string_view text, Place place);
  void close(Place place);

private:
  Failure failure(const char* kind, const char* action, int error, Place place) const;

  std::string name_;
  int descriptor_;
};

// Opens, reads and closes `path`.
Text read_text(const std::string& path, Place place, Text spare = {});

} // namespace velquarin
