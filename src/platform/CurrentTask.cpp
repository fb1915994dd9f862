/*
 * Keeps one stop token per thread; a Scope installs its token and restores the displaced one on
 * destruction, so nested scopes unwind in order.
 */
#include "platform/CurrentTask.h"

namespace sorvela {

namespace {
// Outside every scope this token has no stop state, so isCancelled is false.
thread_local std::stop_token currentToken;
}

std::stop_token CurrentTask::token() { return currentToken; }

bool CurrentTask::isCancelled() { return currentToken.stop_requested(); }

CurrentTask::CancellationHandler CurrentTask::onCancel(std::function<void()> handler) {
    return std::make_unique<std::stop_callback<std::function<void()>>>(currentToken,
                                                                       std::move(handler));
}

CurrentTask::Scope::Scope(std::stop_token token) : previous_(std::move(currentToken)) {
    currentToken = std::move(token);
}

CurrentTask::Scope::~Scope() { currentToken = std::move(previous_); }

}  // namespace sorvela
