/*
 * Runs numbered bands of work on helper threads and the calling thread, and moves every band whose
 * thread could not be started onto the calling thread.
 */
#include "platform/BandThreads.h"

#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace sorvela::BandThreads {
namespace {

std::atomic<bool> helperThreadsFail{false};

}  // namespace

void run(int count, const std::function<void(int band)>& band) {
    std::vector<std::thread> helpers;
    // Stays at count when every helper starts; otherwise it is the first band left unhelped. For
    // example, count 4 with band 2's thread refused runs band 1 on a helper and bands 0, 2 and 3
    // here.
    int firstUnhelped = count;
    for (int index = 1; index < count; ++index) {
        try {
            if (helperThreadsFail.load(std::memory_order_relaxed)) {
                throw std::system_error(
                    std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            // The lambda keeps a reference to `band`, which lives until every helper is joined
            // below.
            helpers.emplace_back([&band, index] { band(index); });
        } catch (const std::system_error&) {
            firstUnhelped = index;
            break;
        }
    }
    if (count > 0) {
        band(0);
    }
    for (int index = firstUnhelped; index < count; ++index) {
        band(index);
    }
    for (std::thread& helper : helpers) {
        helper.join();
    }
}

void setHelperThreadsFailForTesting(bool fail) {
    helperThreadsFail.store(fail, std::memory_order_relaxed);
}

}  // namespace sorvela::BandThreads
