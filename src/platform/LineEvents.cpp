#include "platform/LineEvents.h"

#include <utility>

namespace dln7w {

uint32_t ModemStatusEvents(uint32_t status) {
    constexpr std::pair<uint32_t, uint32_t> Lines[] = {
        {MS_CTS_ON, EV_CTS}, {MS_DSR_ON, EV_DSR}, {MS_RING_ON, EV_RING}, {MS_RLSD_ON, EV_RLSD}};
    uint32_t mask = 0;
    for (const auto& [bit, event] : Lines) {
        if (status & bit)
            mask |= event;
    }
    return mask;
}

}  // namespace dln7w
