/*
 * Wraps a file descriptor whose failed calls are thrown as a Failure, with the path or a given
 * name in the message. The object owns the descriptor from construction until close or
 * destruction. Errors at closing are seen only through close, because the destructor drops them.
 * An append that fails is undone by cutting the file to the size measured beforehand.
 */
#include "file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace velquarin {
namespace {

bool write_all(int descriptor, std::string_view text) {
  // One write may take only part of the text, so the rest is offered again.
  while (!text.empty()) {
    const ssize_t written = ::write(descriptor, text.data(), text.size());
    if (written < 0)
      return false;
    text.remove_prefix(written);
  }
  // A network file system may tell of a failed write only at close. Closing a copy asks now,
  // while the file and its lock are still ours to undo the write with.
  const int copy = ::dup(descriptor);
  // A lock from flock belongs to the open file that both descriptors share, so closing the copy
  // does not release it.
  return copy >= 0 && ::close(copy) == 0;
}

} // namespace

File::File(const std::string& path, int flags, Place place, const char* name)
    : name_(name ? name : path), descriptor_(::open(path.c_str(), flags, 0666)) {
  if (descriptor_ < 0)
    throw failure(kind::file_open, "open", errno, place);
  struct stat status {};
  if (::fstat(descriptor_, &status) == 0 && S_ISDIR(status.st_mode)) {
    ::close(descriptor_);
    // Opening a directory just for reading succeeds, so it is refused here. The descriptor is
    // closed by hand, since no destructor runs when a constructor throws.
    throw failure(kind::file_open, "open", EISDIR, place);
  }
}

File::~File() {
  if (descriptor_ >= 0)
    ::close(descriptor_);
}

void File::lock() { ::flock(descriptor_, LOCK_EX); }

off_t File::size(Place place) const {
  struct stat status {};
  if (::fstat(descriptor_, &status) != 0)
    throw failure(kind::input_output, "examine", errno, place);
  return status.st_size;
}

Text File::read(Place place, Text spare) {
  Text text{name_, std::move(spare.content)};
  text.content.clear();
  char chunk[1 << 16];
  while (const ssize_t length = ::read(descriptor_, chunk, sizeof chunk)) {
    if (length < 0)
      throw failure(kind::input_output, "read", errno, place);
    text.content.append(chunk, length);
    if (std::memchr(chunk, '\0', length))
      break;
  }
  return text;
}

void File::append(std::string_view text, Place place) {
  const off_t previous_size = size(place);
  if (write_all(descriptor_, text))
    return;
  // Saved first, because ftruncate may overwrite errno.
  const int error = errno;
  // If this fails too, the first error is still the one to report.
  [[maybe_unused]] const int undone = ::ftruncate(descriptor_, previous_size);
  throw failure(kind::input_output, "write", error, place);
}

void File::close(Place place) {
  // The member becomes -1 even if closing fails, so the destructor cannot close a descriptor
  // number that may since have been reused.
  if (::close(std::exchange(descriptor_, -1)) != 0)
    throw failure(kind::input_output, "close", errno, place);
}

Failure File::failure(const char* kind, const char* action, int error, Place place) const {
  return {kind, std::string("cannot ") + action + " \"" + name_ + "\": " + system_reason(error),
          place};
}

Text read_text(const std::string& path, Place place, Text spare) {
  File file(path, O_RDONLY, place);
  Text text = file.read(place, std::move(spare));
  file.close(place);
  return text;
}

} // namespace velquarin
