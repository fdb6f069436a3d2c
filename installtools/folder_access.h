// Opening an installation folder to every account already listed on it,
// as POSIX access control lists.
//
// The owner, the owning group and every named user and group entry already
// in a folder's access ACL get read, write and execute; "other" is never
// widened and no account is added. Folders also get the same list as their
// default ACL, so files and folders created later inherit it; the mask is
// recalculated. Files get read and write, and execute only when they are
// executable already. Symbolic links and anything but regular files and
// folders are never followed or changed, so a link planted in the tree
// cannot open a folder outside it; the folder's path is resolved level by
// level without following links, and a link anywhere in it refuses the
// call. A file with more than one hard link is not changed (its other
// name may lie outside the tree), nor are folders deeper than 256 levels;
// each of these is named in the error raised once the rest is done. A
// file system without ACLs changes nothing: the whole call is refused
// before the first change.
#pragma once

#include <string>

#include "platform/core/exceptions.h"

namespace installtools {

KV_EXCEPTION(EFolderAccessError, Exception)

// folder ('\' or '/' separated), recurse and includeFiles as decimal texts
// (non-zero: yes). A missing folder is left alone; an empty folder name,
// a non-numeric flag or a link in the path raises before anything
// changes; any later error raises and keeps the changes made so far.
void OpenFolderToAccounts(const std::string& folder, const std::string& recurse,
                          const std::string& includeFiles);

}  // namespace installtools
