#pragma once

// Who besides the user may write a place: the one judgement behind every check of the suite for a folder of the
// user's own. Its owner is the caller's concern; this looks at everybody else: the others' write bit, the
// place's group, and each entry of its POSIX access list (the extended attribute "system.posix_acl_access", read
// here without a library). A group counts as nobody else when it is the user's private group, as many systems
// give each account one and then run with umask 002: the user is its only member, as no other account has it as
// its primary group and its member list names nobody else. The administrator is nobody else either: it may
// write anywhere.

#include <cstdint>

namespace WriteAccess {

// Whether a user other than the process's and the administrator may write the open folder or file Handle (one
// opened only as a place, O_PATH, too): through the others' bits, through its group or through an entry of its
// access list that the list's mask lets write. True also where that cannot be told: an access list that cannot
// be read or is not understood, a group or account that cannot be looked up.
bool OthersMayWrite(int Handle);

// Whether the open folder Handle (O_PATH too) is one of the user's own: the process's user owns it and nobody else
// may write it (OthersMayWrite). What lies in such a folder, a link included, was put there by the user.
bool OnlyUserMayWrite(int Handle);

// Whether the group Group is the private group of the user the process runs as (see above).
bool IsPrivateGroup(uint32_t Group);

// Takes the access lists from the open folder or file Handle (O_PATH too): its own, so that the users and groups
// it names lose their access while its group keeps what the list let it do, and, of a folder, the default list
// that what is made in it inherits. Nobody gains access. A file system without access lists has none to take.
// 0 or the system's code.
int RemoveAccessLists(int Handle);

} // namespace WriteAccess
