#pragma once

#include <exception>

namespace sorvela {

// Thrown by synchronous work that notices its task has been cancelled. The executor
// hands it to the task's future like any other failure; callers that started the work
// treat it as "replaced by newer work" and end silently.
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "the task was cancelled"; }
};

}  // namespace sorvela
