/*
 * Widens the access lists of a folder and, on request, of the files and folders below it.
 * OpenFolderToAccounts checks its texts, opens the folder one path level at a time and probes for
 * ACL support, all before the first change; ProcessFolder then works down the tree through open
 * descriptors, so a name swapped for a link in the meantime is not followed. Failing to read or
 * set an access list throws at once, while refused items collect in one shared list that is thrown
 * at the end.
 */
#include "installtools/folder_access.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <acl/libacl.h>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace installtools {

namespace {

// ProcessFolder keeps a folder descriptor open per level while it recurses, so this bounds open
// descriptors as well as stack use.
constexpr int kMaxDepth = 256;

// Closes the descriptor it owns, unless negative. Copying is off because two owners would close
// the same number twice.
class TFd {
 public:
  explicit TFd(int fd) : FFd(fd) {}
  ~TFd() {
    if (FFd >= 0) ::close(FFd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return FFd; }

 private:
  int FFd;
};

class TAcl {
 public:
  explicit TAcl(acl_t acl) : FAcl(acl) {}
  ~TAcl() {
    if (FAcl) acl_free(FAcl);
  }
  TAcl(const TAcl&) = delete;
  TAcl& operator=(const TAcl&) = delete;
  // A reference, because acl_calc_mask takes the address and may put a new list there; the
  // destructor then frees the current one.
  acl_t& Get() { return FAcl; }

 private:
  acl_t FAcl;
};

// Takes its reason from errno, so it has to be called before anything else can change that.
[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  throw EFolderAccessError("SetFolderXS4All: " + what + " " + path + ": " + std::strerror(errno));
}

// The ACL calls take paths; the descriptor's /proc name reaches exactly the
// file opened, never what a link there points to.
std::string FdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Accepts an optional sign and at least one digit. No number is computed, so long texts cannot
// overflow: "-1" and "007" give true and "+0" false, while "", "+" and "1x" are refused and leave
// value as it was.
bool ParseFlag(const std::string& text, bool& value) {
  size_t p = 0;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) ++p;
  if (p == text.size()) return false;
  bool nonZero = false;
  for (; p < text.size(); ++p) {
    if (text[p] < '0' || text[p] > '9') return false;
    nonZero |= text[p] != '0';
  }
  value = nonZero;
  return true;
}

// Every listed account except "other" gets perms; the mask follows.
void Widen(acl_t& acl, bool read, bool write, bool execute, const std::string& path) {
  bool extended = false;
  acl_entry_t entry;
  for (int id = ACL_FIRST_ENTRY; acl_get_entry(acl, id, &entry) == 1; id = ACL_NEXT_ENTRY) {
    acl_tag_t tag;
    if (acl_get_tag_type(entry, &tag) != 0) Fail("cannot read the access list of", path);
    extended |= tag == ACL_USER || tag == ACL_GROUP || tag == ACL_MASK;
    // The mask entry is skipped along with "other", as acl_calc_mask rebuilds it from the widened
    // entries: with a named user and the group raised from r-x to rwx, the mask becomes rwx too.
    if (tag != ACL_USER_OBJ && tag != ACL_GROUP_OBJ && tag != ACL_USER && tag != ACL_GROUP)
      continue;
    acl_permset_t perms;
    if (acl_get_permset(entry, &perms) != 0) Fail("cannot read the access list of", path);
    if (read) acl_add_perm(perms, ACL_READ);
    if (write) acl_add_perm(perms, ACL_WRITE);
    if (execute) acl_add_perm(perms, ACL_EXECUTE);
    if (acl_set_permset(entry, perms) != 0) Fail("cannot change the access list of", path);
  }
  // A list of owner, group and other alone needs no mask: adding one would
  // turn plain permission bits into an extended list.
  if (extended && acl_calc_mask(&acl) != 0) Fail("cannot calculate the mask of", path);
}

// Files arrive here on O_PATH descriptors, which the descriptor-based ACL calls do not accept;
// hence the detour through the /proc name.
void OpenOne(int fd, bool folder, bool executable, const std::string& path) {
  std::string name = FdPath(fd);
  TAcl acl(acl_get_file(name.c_str(), ACL_TYPE_ACCESS));
  if (!acl.Get()) Fail("cannot read the access list of", path);
  Widen(acl.Get(), true, true, folder || executable, path);
  if (acl_set_file(name.c_str(), ACL_TYPE_ACCESS, acl.Get()) != 0)
    Fail("cannot set the access list of", path);
  if (folder && acl_set_file(name.c_str(), ACL_TYPE_DEFAULT, acl.Get()) != 0)
    Fail("cannot set the default access list of", path);
}

void RefuseWithoutAcls(int fd, const std::string& path) {
  std::string name = FdPath(fd);
  TAcl acl(acl_get_file(name.c_str(), ACL_TYPE_ACCESS));
  // Writing back the list just read changes no rights but shows whether ACLs can be stored. The &&
  // stops at the first failure, so errno belongs to that call.
  bool ok = acl.Get() && acl_set_file(name.c_str(), ACL_TYPE_ACCESS, acl.Get()) == 0;
  if (!ok && (errno == ENOTSUP || errno == EOPNOTSUPP))
    throw EFolderAccessError("SetFolderXS4All: the file system of " + path +
                             " has no access control lists; nothing was changed");
  if (!ok) Fail("cannot read the access list of", path);
}

// Opens path as a folder, every level without following a link: a link
// anywhere in it (`etclink/.`, `etclink/sub`) is refused, not only in the
// last level. -1 with errno ENOENT or ENOTDIR when there is no such folder.
int OpenFolderWithoutLinks(const std::string& path) {
  int fd = ::open(path[0] == '/' ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) Fail("cannot open", path);
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    // O_NOFOLLOW guards only the last component of a name, so each level gets its own openat.
    const int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      // Saved because fstatat and close may overwrite it and the caller decides by it. The extra
      // look is needed since a link opened with O_DIRECTORY can fail with ENOTDIR, just as a plain
      // file does, and the caller takes ENOTDIR to mean that there is no folder.
      const int error = errno;
      struct stat st;
      const bool link = ::fstatat(fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
      ::close(fd);
      if (link)
        throw EFolderAccessError("SetFolderXS4All: refused " + path + ": " + path.substr(0, end) +
                                 " is a symbolic link; nothing was changed");
      errno = error;
      return -1;
    }
    ::close(fd);
    fd = next;
  }
  return fd;
}

void ProcessFolder(int dirFd, const std::string& path, bool recurse, bool includeFiles, int depth,
                   std::vector<std::string>& refusals) {
  OpenOne(dirFd, true, false, path);
  if (!includeFiles && !recurse) return;
  // A second descriptor for the listing; closedir closes it.
  int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) Fail("cannot list", path);
  DIR* dir = ::fdopendir(listFd);
  if (!dir) {
    ::close(listFd);
    Fail("cannot list", path);
  }
  // The names are gathered and the listing is closed before anything below is changed, so
  // recursion holds no listing open.
  std::vector<std::string> files, folders;
  while (dirent* e = ::readdir(dir)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    struct stat st;
    // Links show up as links here and land in neither list.
    if (::fstatat(dirFd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(st.st_mode)) files.push_back(n);
    if (S_ISDIR(st.st_mode)) folders.push_back(n);
  }
  ::closedir(dir);
  if (includeFiles) {
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
      // O_PATH needs no read permission on the file. Together with O_NOFOLLOW it opens a link
      // itself instead of failing, so the S_ISREG test below is what keeps links out.
      TFd fd(::openat(dirFd, it->c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
      struct stat st;
      // Replaced by something else since the listing: left alone.
      if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      // A file with another name elsewhere (a hard link) may lie outside
      // the tree: widening it here would widen it there too.
      if (st.st_nlink > 1) {
        refusals.push_back("refused " + path + "/" + *it + ": it has more than one link");
        continue;
      }
      // Any execute bit counts: 0750 & 0111 is 0110, so execute is added, while 0640 gives 0 and
      // it is not.
      OpenOne(fd.Get(), false, (st.st_mode & 0111) != 0, path + "/" + *it);
    }
  }
  if (!recurse || folders.empty()) return;
  // A folder at depth 256 is still changed, with its files if asked; its subfolders are what is
  // left out.
  if (depth >= kMaxDepth) {
    refusals.push_back("the folders in " + path + " lie deeper than " + std::to_string(kMaxDepth) +
                       " levels and were not changed");
    return;
  }
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
    TFd fd(::openat(dirFd, it->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.Get() < 0) continue;
    ProcessFolder(fd.Get(), path + "/" + *it, recurse, includeFiles, depth + 1, refusals);
  }
}

}  // namespace

void OpenFolderToAccounts(const std::string& folder, const std::string& recurseText,
                          const std::string& includeFilesText) {
  bool recurse = false, includeFiles = false;
  if (!ParseFlag(recurseText, recurse))
    throw EFolderAccessError("SetFolderXS4All: RECURSE is not a number: \"" + recurseText + "\"");
  if (!ParseFlag(includeFilesText, includeFiles))
    throw EFolderAccessError("SetFolderXS4All: INCLUDEFILES is not a number: \"" +
                             includeFilesText + "\"");
  if (folder.empty()) throw EFolderAccessError("SetFolderXS4All: no FOLDERNAME given");
  std::string path = folder;
  for (char& c : path)
    if (c == '\\') c = '/';
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  TFd fd(OpenFolderWithoutLinks(path));
  if (fd.Get() < 0) {
    // No such folder counts as success. errno still comes from OpenFolderWithoutLinks, as nothing
    // in between sets it.
    if (errno == ENOENT || errno == ENOTDIR) return;
    Fail("cannot open", path);
  }
  RefuseWithoutAcls(fd.Get(), path);
  std::vector<std::string> refusals;
  ProcessFolder(fd.Get(), path, recurse, includeFiles, 0, refusals);
  // Everything else was changed; what was passed over is the call's error.
  if (refusals.empty()) return;
  std::string message = "SetFolderXS4All: ";
  for (size_t i = 0; i < refusals.size(); ++i) message += (i ? "; " : "") + refusals[i];
  throw EFolderAccessError(message);
}

}  // namespace installtools
