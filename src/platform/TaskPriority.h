#pragma once

namespace sorvela {

// How urgently a task should run. Higher values are picked first by the pool.
enum class TaskPriority {
    utility = 0,        // prefetching, cleanup: runs when nothing else waits
    normal = 1,         // background work the user did not wait for directly
    userInitiated = 2,  // work the user is looking at right now
};

}  // namespace sorvela
