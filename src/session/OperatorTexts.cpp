#include "session/OperatorTexts.h"

#include <utility>

#include <QStringList>

namespace dln7w {

void LineErrorCounts::Add(LineErrors errors) {
    Framing += errors.Has(LineError::Framing) ? 1 : 0;
    Parity += errors.Has(LineError::Parity) ? 1 : 0;
    Overrun += errors.Has(LineError::Overrun) ? 1 : 0;
    InputOverflow += errors.Has(LineError::InputOverflow) ? 1 : 0;
}

QString LineErrorsText(const LineErrorCounts& counts) {
    const std::array<std::pair<uint64_t, const char*>, 4> kinds{{
        {counts.Framing, "кадр"},
        {counts.Parity, "чётность"},
        {counts.Overrun, "переполнение приёмника"},
        {counts.InputOverflow, "переполнение буфера"},
    }};
    QStringList seen;
    for (const auto& [count, name] : kinds) {
        if (count > 0)
            seen << QStringLiteral("%1 %2").arg(QString::fromUtf8(name)).arg(count);
    }
    return QStringLiteral("Ошибки приёма: ") + seen.join(QStringLiteral(", "));
}

}  // namespace dln7w
