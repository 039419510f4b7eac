#include "console/QtOwnerQueue.h"

#include <QMetaObject>

namespace dln7w {

void QtOwnerQueue::Post(std::function<void()> fn) {
    QMetaObject::invokeMethod(context_, std::move(fn), Qt::QueuedConnection);
}

}  // namespace dln7w
