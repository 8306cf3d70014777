// One copy of the program per user and desktop: the first copy listens on a local
// socket; a second copy asks it to come to the front and ends.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace focuvia::startup {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // name: the socket's name; the default is per user, "focuvia-" + the user's numeric
    // identity (FOCUVIA_INSTANCE overrides it).
    explicit SingleInstance(QString name = defaultName(), QObject* parent = nullptr);
    static QString defaultName();

    enum class Start {
        First,        // this is the first copy, now listening
        OtherCopy,    // another copy runs and has been asked to come to the front
        Unavailable,  // the name could be neither reached nor taken: errorString() says why
    };
    Start start(int timeoutMs = 1000);
    QString errorString() const { return error_; }

signals:
    // Another copy was started: bring the main window to the front.
    void raiseRequested();

private:
    QString name_;
    QString error_;
    QLocalServer server_;
};

}  // namespace focuvia::startup
