#pragma once

#include <functional>
#include <optional>

#include "platform/TaskExecutor.h"
#include "platform/TaskPriority.h"

namespace sorvela {

// Splits the range [0, count) into chunks and runs `body(begin, end)` on them from the
// calling thread and from helpers on `executor`, returning when every chunk is done.
//
// The calling thread claims chunks itself, so the loop finishes even when every pool
// thread is busy (or when the caller is itself a pool thread): helpers that start late
// find nothing left to claim and return at once. The caller only ever waits for chunks
// that another thread has already claimed and is running, never for queued work, so it
// keeps the executor's rule that no task waits for a task that has not started.
//
// Helpers run with the caller's current stop token, so `CurrentTask::isCancelled()`
// answers the same inside the body on every thread, and at the caller's priority when
// the caller is itself a task (a preset tile rendered at utility priority must not
// jump ahead of thumbnails through its helpers); off the pool they run as
// user-initiated work. `body` must not throw.
void parallelFor(int count, const std::function<void(int begin, int end)>& body,
                 std::optional<TaskPriority> priority = std::nullopt,
                 TaskExecutor& executor = TaskExecutor::shared());

}  // namespace sorvela
