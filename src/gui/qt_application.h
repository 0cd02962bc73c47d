#pragma once

#include <memory>

namespace kvx::gui {

// The Qt application object of a program, created before any QtHost. Qt sees only the program's
// name: the configurator's own options are none of its business.
class QtApplication {
  public:
    explicit QtApplication(char* programName);
    ~QtApplication();
    QtApplication(const QtApplication&) = delete;
    QtApplication& operator=(const QtApplication&) = delete;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kvx::gui
