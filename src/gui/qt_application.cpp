#include "gui/qt_application.h"

#include <QApplication>

namespace kvx::gui {

struct QtApplication::Impl {
    explicit Impl(char* programName) : argv{programName, nullptr}, application(argc, argv) {}

    int argc = 1;
    char* argv[2];
    QApplication application;
};

QtApplication::QtApplication(char* programName) : impl_(std::make_unique<Impl>(programName)) {}

QtApplication::~QtApplication() = default;

}  // namespace kvx::gui
