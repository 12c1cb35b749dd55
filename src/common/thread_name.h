#pragma once
// Names the calling thread, so that debuggers, `top -H` and crash reports show what it does.
// Linux keeps at most 15 characters of the name.
#include <pthread.h>

namespace varnel {

inline void name_this_thread(const char* name) {
#if defined(__APPLE__)
  pthread_setname_np(name);
#else
  pthread_setname_np(pthread_self(), name);
#endif
}

}  // namespace varnel
