// The one error type of the storage layer: its message is Romanian, names the table file
// and is shown to the operator as it stands.
#pragma once

#include <QString>
#include <stdexcept>

namespace focuvia {

class StorageError : public std::runtime_error {
public:
    explicit StorageError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

}  // namespace focuvia
