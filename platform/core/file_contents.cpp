#include "platform/core/file_contents.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Closes on every path out.
class TDescriptor {
 public:
  explicit TDescriptor(int fd) noexcept : FFd(fd) {}
  ~TDescriptor() {
    if (FFd >= 0) ::close(FFd);
  }
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  int Get() const noexcept { return FFd; }
  // Closes now, answering close's error.
  int Close() noexcept {
    const int result = ::close(FFd);
    FFd = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int FFd;
};

}  // namespace

int ReadFileContents(const std::string& fileName, std::string& data) {
  TDescriptor fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) return errno;
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  std::string text;
  // The size is a hint only: the file may grow or shrink while it is read,
  // and files under /proc report none.
  if (st.st_size > 0) text.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  data = std::move(text);
  return 0;
}

int ReplaceFileContents(const std::string& fileName, std::string_view data, mode_t newFileMode,
                        struct stat* written) {
  std::string temp = fileName + ".XXXXXX";
  TDescriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (fd.Get() < 0) return errno;
  auto fail = [&](int error) {
    ::unlink(temp.c_str());
    return error;
  };
  struct stat old {};
  const mode_t mode = ::stat(fileName.c_str(), &old) == 0 ? (old.st_mode & 07777) : newFileMode;
  if (::fchmod(fd.Get(), mode) != 0) return fail(errno);
  for (size_t done = 0; done < data.size();) {
    const ssize_t n = ::write(fd.Get(), data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(n < 0 ? errno : EIO);
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd.Get()) != 0) return fail(errno);
  if (written && ::fstat(fd.Get(), written) != 0) return fail(errno);
  if (const int error = fd.Close()) return fail(error);
  if (::rename(temp.c_str(), fileName.c_str()) != 0) return fail(errno);
  return 0;
}

mode_t DefaultNewFileMode() {
  // umask can only be read by setting it; the start-up is single-threaded
  // where it matters, and the value is put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}
