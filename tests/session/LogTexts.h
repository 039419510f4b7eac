#pragma once
// Log lines the suites look for, as the console writes them; the virtual port is COM241.

#include <QString>

namespace dln7w::test {

inline const QString SentPrefix = QStringLiteral("Отправлена команда: ");
inline const QString ReplyPrefix = QStringLiteral("Ответ устройства: ");
inline const QString ConnectedLine = QStringLiteral("Подключено к COM241");
inline const QString DisconnectedLine = QStringLiteral("Отключено COM241: ");
inline const QString LinkLostLine = QStringLiteral("Потеряна связь с COM241");

}  // namespace dln7w::test
