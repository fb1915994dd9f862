#pragma once

#include <QString>

#include <chrono>
#include <optional>

#include "services/CopyService.h"

namespace sorvela {

// How the copy sheet words a job's numbers.
namespace CopyTexts {

// A duration in minutes and seconds, at most two units, zero units left out: "1 min,
// 20 sec", "20 sec", "0 sec".
QString duration(std::chrono::nanoseconds duration);

// "10 MB/s · 20 sec left", measured as a plain average since the job started running
// `elapsedSeconds` ago. None before the first finished byte and during the first two
// seconds, when the average says little.
std::optional<QString> timeRemaining(const CopyService::Progress& progress, double elapsedSeconds);

}  // namespace CopyTexts
}  // namespace sorvela
