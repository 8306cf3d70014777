// Entry point of the Focuvia desktop program.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Focuvia");
    QMainWindow window;
    window.setWindowTitle("Focuvia");
    window.setCentralWidget(new QLabel("Legea 226/2021 - Energie electrica"));
    window.resize(800, 120);
    window.show();
    return app.exec();
}
