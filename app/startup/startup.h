#pragma once
// The start-up sequence, the two window steps it registers and the application frame
// (all in main.cpp).

#include <QMap>
#include <QStackedWidget>
#include <functional>
#include <qcoro/qcorotask.h>

// The application frame: the login window as home screen, and the named routes.
class MyApp : public QStackedWidget {
    Q_OBJECT
public:
    using RouteBuilder = std::function<QWidget *()>;

    explicit MyApp(QWidget *parent = nullptr);

    static const QMap<QString, RouteBuilder> &routes();
    QWidget *home() const { return widget(0); }
    // Opens the screen of a named route above the current one; false for an unknown name.
    bool pushNamed(const QString &route);
    // Goes back to the screen below; false on the home screen.
    bool pop();
};

namespace startup {

// Brings the system up; the registry must be current.
QCoro::Task<> main();
// Fixed size, title bar, place and limits; shows the window and leaves the task bar.
QCoro::Task<> windowSetUp();
// Signs in with the stored values once the first frame is drawn.
QCoro::Task<> startupSignIn();

} // namespace startup
