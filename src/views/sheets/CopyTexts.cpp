/*
 * Turns a job's durations and byte counts into the localized strings the copy sheet shows;
 * timeRemaining words its estimate through duration.
 */
#include "views/sheets/CopyTexts.h"

#include <QStringList>

#include <cmath>

#include "platform/Texts.h"

namespace sorvela::CopyTexts {

QString duration(std::chrono::nanoseconds duration) {
    // Rounded to whole seconds first: 79.6 s becomes 80, which gives "1 min, 20 sec". 0.4 s
    // becomes 0, and seconds show whenever minutes are zero, so the result is "0 sec".
    const qint64 seconds = std::llround(std::chrono::duration<double>(duration).count());
    const qint64 minutes = seconds / 60;
    const qint64 rest = seconds % 60;
    QStringList parts;
    if (minutes > 0) {
        parts.append(Texts::format(Texts::localized("%lld min"), {QString::number(minutes)}));
    }
    if (rest > 0 || minutes == 0) {
        parts.append(Texts::format(Texts::localized("%lld sec"), {QString::number(rest)}));
    }
    return parts.join(QStringLiteral(", "));
}

std::optional<QString> timeRemaining(const CopyService::Progress& progress, double elapsedSeconds) {
    // Written as a negated comparison, so an elapsed time that is NaN is also rejected.
    if (progress.completedBytes < 1 || !(elapsedSeconds > 2.0)) {
        return std::nullopt;
    }
    const double speed = static_cast<double>(progress.completedBytes) / elapsedSeconds;
    // Uses the average rate so far: 100 MB in 10 s is 10 MB/s, so 200 MB left gives 20 seconds.
    // The value is clamped to zero below in case completed exceeds total.
    const double secondsLeft =
        static_cast<double>(progress.totalBytes - progress.completedBytes) / speed;
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(std::max(0.0, secondsLeft)));
    return Texts::format(Texts::localized("%@/s · %@ left"),
                         {Texts::byteCount(static_cast<qint64>(speed)), duration(left)});
}

}  // namespace sorvela::CopyTexts
