#pragma once
// What the console says to the operator, in Russian, made from what the layers below report as
// values: open outcomes, the port scan's hints, the journal's notices, line errors. The one
// place where the session's outcomes become text; a front end shows these texts as they are.

#include <array>
#include <cstdint>

#include <QString>

#include "platform/LineEvents.h"

namespace dln7w {

// Line errors the port reported since they were last told, by kind.
struct LineErrorCounts {
    uint64_t Framing = 0;
    uint64_t Parity = 0;
    uint64_t Overrun = 0;
    uint64_t InputOverflow = 0;

    void Add(LineErrors errors);
    bool Empty() const { return Framing + Parity + Overrun + InputOverflow == 0; }
};

// "Ошибки приёма: кадр 3, чётность 1": the kinds seen, each with its count.
QString LineErrorsText(const LineErrorCounts& counts);

}  // namespace dln7w
