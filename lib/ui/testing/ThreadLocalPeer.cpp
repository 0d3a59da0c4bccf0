// thread-local-peer <library>: loads the library, has a thread touch its thread-local block, prints
// "offset <n>" (the block's offset into its page), and ends while that thread still runs, so that the
// sanitizer's leak check at exit scans the block. A sanitized test program checks the peer ends well.

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

namespace
{
using Touch = char* (*)();
Touch touch = nullptr;
pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t touched = PTHREAD_COND_INITIALIZER;
bool done = false;

void* run (void*)
{
    const auto offset =
        reinterpret_cast<std::uintptr_t> (touch()) % static_cast<std::uintptr_t> (getpagesize());
    std::printf ("offset %lu\n", static_cast<unsigned long> (offset));
    std::fflush (stdout);
    pthread_mutex_lock (&lock);
    done = true;
    pthread_cond_signal (&touched);
    pthread_mutex_unlock (&lock);
    for (;;)
        pause();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <library>\n", argv[0]);
        return 2;
    }
    void* library = dlopen (argv[1], RTLD_NOW);
    if (library == nullptr)
    {
        std::fprintf (stderr, "%s\n", dlerror());
        return 2;
    }
    touch = reinterpret_cast<Touch> (dlsym (library, "touchThreadLocalBlock"));
    if (touch == nullptr)
        return 2;
    pthread_t thread;
    if (pthread_create (&thread, nullptr, run, nullptr) != 0)
        return 2;
    pthread_mutex_lock (&lock);
    while (!done)
        pthread_cond_wait (&touched, &lock);
    pthread_mutex_unlock (&lock);
    return 0;
}
