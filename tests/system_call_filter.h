// System calls refused as a sandbox's filter refuses them (seccomp), for the program a test
// starts and for a test's own child process: x86-64 Linux only, where the calls' numbers are
// the ones this test was compiled with.
#pragma once

// A call that fails with `error` (0: that succeeds doing nothing); only on `descriptor`
// where that is not negative.
struct refused_call {
  long call;  // the system call's number, SYS_...
  int error;
  int descriptor = -1;
};

#if defined(__linux__) && defined(__x86_64__)
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>

#include <cstddef>
#include <vector>
#define STEPHENSEN_TEST_SECCOMP 1

// A seccomp filter that makes each refused call fail with its error, as a sandbox does.
inline std::vector<sock_filter> filter_of(const std::vector<refused_call>& refused) {
  std::vector<sock_filter> f = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  for (const refused_call& r : refused) {
    const auto call = static_cast<unsigned>(r.call);
    f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    if (r.descriptor < 0) {
      f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, call, 0, 1));
    } else {
      // The low half of the first argument, on this little-endian machine.
      f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, call, 0, 3));
      f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])));
      f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(r.descriptor), 0, 1));
    }
    f.push_back(BPF_STMT(BPF_RET | BPF_K,
                         SECCOMP_RET_ERRNO | (static_cast<unsigned>(r.error) & SECCOMP_RET_DATA)));
  }
  f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  return f;
}

// In the process that is to be refused them, last before it makes them (before exec).
inline bool install_filter(std::vector<sock_filter>& filter) {
  const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}
#endif
