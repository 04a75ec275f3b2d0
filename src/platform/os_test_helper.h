// For tests only: the seam of the file calls of platform/os.h, which the
// programs never use. Any one of them can be made to fail, or to transfer
// less, at its K-th call, so that every failure a disk, a kernel or a full
// quota can give is tried in a real run.
#ifndef TWEENOID_PLATFORM_OS_TEST_HELPER_H_
#define TWEENOID_PLATFORM_OS_TEST_HELPER_H_

#include "platform/os.h"

namespace tweenoid {
namespace os {

// The calls a fault can be planned for: pread counts as a read, pwrite_all
// and write_all as writes, rename_with as a rename.
enum class Call { kOpen, kRead, kWrite, kClose, kRename, kFstat, kStat, kUnlink };
constexpr int kCallKinds = 8;

// With kShortTransfer as the error, a read or write moves half of what it
// is asked (at least one byte) instead of failing.
constexpr int kShortTransfer = -1;

// Makes the `k`-th call of `call` from now on (counted from 1) fail with
// `error` (an errno value, or kShortTransfer), once. One plan per kind of
// call; a new one replaces the old.
void plan_fault(Call call, long k, int error);

// Forgets every planned fault and restarts the counts.
void clear_faults();

// How many calls of `call` were made since the last clear_faults().
long calls_made(Call call);

}  // namespace os
}  // namespace tweenoid

#endif  // TWEENOID_PLATFORM_OS_TEST_HELPER_H_
