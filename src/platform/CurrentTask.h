#pragma once

#include <functional>
#include <memory>
#include <stop_token>

namespace sorvela {

// The cancellation state of the task running on this thread.
//
// The executor installs the task's stop token for the duration of the task, so code
// deep inside a decode or a scan can ask "am I cancelled?" without the token being
// threaded through every call.
class CurrentTask {
public:
    static std::stop_token token();
    static bool isCancelled();

    // Runs `handler` once when the current task is cancelled (at once if it already
    // is). The handler runs on the thread that requests the stop; it stays registered
    // as long as the returned object lives.
    using CancellationHandler = std::unique_ptr<std::stop_callback<std::function<void()>>>;
    [[nodiscard]] static CancellationHandler onCancel(std::function<void()> handler);

    // Makes `token` the current task's token until the scope ends; scopes nest.
    class Scope {
    public:
        explicit Scope(std::stop_token token);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        std::stop_token previous_;
    };
};

}  // namespace sorvela
