#pragma once

#include <pthread.h>

/** A mutex whose holder runs at the priority of the highest thread waiting
    for it (POSIX priority inheritance). The audio thread runs at a real-time
    priority; when it waits for a lock that the message thread holds, that
    thread then cannot be pushed aside by ordinary work until it lets go.
    Meets BasicLockable and Lockable, like std::mutex.
*/
class PriorityInheritingMutex
{
public:
    PriorityInheritingMutex() noexcept
    {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init (&attributes);
        pthread_mutexattr_setprotocol (&attributes, PTHREAD_PRIO_INHERIT);
        pthread_mutex_init (&handle, &attributes);
        pthread_mutexattr_destroy (&attributes);
    }

    ~PriorityInheritingMutex()                  { pthread_mutex_destroy (&handle); }

    PriorityInheritingMutex (const PriorityInheritingMutex&) = delete;
    PriorityInheritingMutex& operator= (const PriorityInheritingMutex&) = delete;

    void lock() noexcept                        { pthread_mutex_lock (&handle); }
    void unlock() noexcept                      { pthread_mutex_unlock (&handle); }
    bool try_lock() noexcept                    { return pthread_mutex_trylock (&handle) == 0; }

private:
    pthread_mutex_t handle;
};
