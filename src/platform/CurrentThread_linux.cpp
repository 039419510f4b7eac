#include "platform/CurrentThread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace dln7w {

void RaiseCurrentThreadPriority() {
    // Above normal, below real-time; refused without the privilege, which is fine.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -5);
}

void NameCurrentThread(const char* name) {
    char kept[16] = {};
    for (int i = 0; i < 15 && name[i] != '\0'; ++i) kept[i] = name[i];
    pthread_setname_np(pthread_self(), kept);  // a name is a courtesy: failure changes nothing
}

}  // namespace dln7w
